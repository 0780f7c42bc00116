// Shared window bodies: preset bar, preset menu and logo menu.
#include "SK_Plugin_Window.h"

#include "SK_GuardedReader.h"
#include "SK_Product.h"
#include "SK_StateXml.h"
#include "SK_WindowHelpers.h"

namespace
{
    // These ids share one number space, submenus included, because the chosen id alone tells
    // comboBoxChanged what to do. None may be 0, which a ComboBox reserves for "nothing selected".
    // The three size ids must stay consecutive and in this order, since they are turned into an
    // array index by subtraction.
    enum LogoMenuIds
    {
        websiteId = 1, manualId = 2, aboutId = 4, settingsId = 5,
        videoId = 100, socialPageId = 101, userGroupId = 102, userAreaId = 103,
        smallSizeId = 203, defaultSizeId = 204, bigSizeId = 205,
        layoutEditId = 999
    };

    struct WebItem { int id; const char* url; };

    // Ids in this table open a page and need no case of their own in comboBoxChanged. An entry
    // whose address is empty is skipped there.
    constexpr WebItem webItems[] = {
        { websiteId,    SK_ProductWindow::websiteUrl },
        { manualId,     SK_ProductWindow::manualUrl },
        { videoId,      SK_ProductWindow::videoUrl },
        { socialPageId, SK_ProductWindow::socialPageUrl },
        { userGroupId,  SK_ProductWindow::userGroupUrl },
        { userAreaId,   SK_ProductWindow::userAreaUrl },
    };

    const juce::String initPresetName { "00 - INIT" };
}

//==============================================================================
void SK_Plugin_Window::populateLogoMenu()
{
    auto& menu = *logoMenu;
    // Clearing without notification keeps a rebuild from reaching comboBoxChanged as if the user
    // had picked something.
    menu.clear (juce::dontSendNotification);
    menu.addItem ("Visit Sonderik Website", websiteId);
    menu.addItem ("Open Online Manual", manualId);
    menu.addSeparator();

    juce::PopupMenu online;
    online.addItem (videoId, "Sonderik YouTube");
    online.addItem (socialPageId, "Facebook Page");
    online.addItem (userGroupId, "Facebook User Group");
    online.addItem (userAreaId, "Sonderik User Area");
    // Submenus go into the combo box's root menu, and their items report through the same selected
    // id as the top-level ones.
    menu.getRootMenu()->addSubMenu ("Sonderik Online", online);
    menu.addSeparator();

    menu.addItem ("About", aboutId);
    menu.addSeparator();
    menu.addItem ("Settings", settingsId);
    menu.addSeparator();

    juce::PopupMenu sizes;
    sizes.addItem (smallSizeId, "Small");
    sizes.addItem (defaultSizeId, "Default");
    sizes.addItem (bigSizeId, "Big");
    menu.getRootMenu()->addSubMenu ("Size", sizes);

    // The flag is read while the menu is built, so a later change shows up after the next call of
    // this method.
    if (layoutEditingOffered)
    {
        menu.addSeparator();
        menu.addItem ("Edit", layoutEditId);
    }
}

void SK_Plugin_Window::setLayoutEditMode (bool editing)
{
    // The mode is stored because the "Edit" item works as a toggle and flips this value on each
    // choice.
    layoutEditMode = editing;
    const float alpha = editing ? 0.5f : 1.0f;

    for (auto* k : knobList)       { k->setLayoutEditable (editing); k->setAlpha (alpha); }
    for (auto* b : buttonList)     { b->setLayoutEditable (editing); b->setAlpha (alpha); }
    for (auto* a : animationList)  { a->setLayoutEditable (editing); a->setAlpha (alpha); }

    repaint();
}

void SK_Plugin_Window::showSettingsWindow()
{
    if (settingsWindow != nullptr)
        settingsWindow->show();
}

//==============================================================================
void SK_Plugin_Window::comboBoxChanged (juce::ComboBox* box)
{
    // The null test comes first so that a null box cannot match a menu pointer that is still
    // empty.
    if (box != nullptr && box == logoMenu.get())
    {
        const int id = box->getSelectedId();

        // This pass runs ahead of the switch; web ids then fall through to its default case.
        // Without an openWebPage callback, choosing them does nothing.
        for (const auto& item : webItems)
            if (item.id == id && openWebPage && *item.url != 0)
                openWebPage (juce::URL (item.url));

        switch (id)
        {
            case aboutId:
                if (aboutComponent != nullptr)
                {
                    aboutComponent->setVisible (true);
                    aboutComponent->toFront (false);
                }
                break;

            case settingsId:
                showSettingsWindow();
                break;

            case smallSizeId:
            case defaultSizeId:
            case bigSizeId:
                if (auto* editor = getParentComponent())
                {
                    // The id becomes an index into editorSizes: defaultSizeId gives 204 - 203 = 1.
                    // The array therefore needs its entries in the order small, default, big. The
                    // editor keeps its top-left corner and changes only its size.
                    const auto size = SK_ProductWindow::editorSizes[id - smallSizeId];
                    editor->setBounds (editor->getX(), editor->getY(), size.width, size.height);
                }
                break;

            case layoutEditId:
                setLayoutEditMode (! layoutEditMode);
                break;

            default:
                break;
        }

        // Cleared so the same item can be chosen again.
        box->setSelectedId (0, juce::sendNotificationAsync);
        // The reset above calls this method once more with id 0, which matches no web item and no
        // case. Setting 0 a second time changes nothing, so the notifications end there.
        return;
    }

    // A notification for the preset already in use stops here, so it is not loaded again. After a
    // deletion the processor's index is -1, so a menu index such as 3 differs and the load goes
    // ahead.
    if (box != nullptr && box == presetMenu.get()
        && (float) presetMenu->currentIndex != processor.currentPresetIndex)
        choosePresetFromMenu();
}

void SK_Plugin_Window::choosePresetFromMenu()
{
    const int index = presetMenu->currentIndex;
    const juce::File file (presetMenu->presetPaths[index]);

    // Only a file that parses as one of our presets counts as loaded; anything
    // else leaves the current preset, its name and index as they were.
    const auto xml = SK_GuardedReader::parseXmlFile (file);

    if (xml == nullptr || ! SK_StateXml::hasStateTag (*xml))
    {
        // The menu keeps its place on the failed entry, so previous and next
        // step past it, but shows the preset that is really in use.
        const auto& settings = processor.getSettings();
        presetMenu->setText (processor.getCurrentPresetName() + (settings.presetModified ? "*" : ""),
                             juce::dontSendNotification);

        if (showMessage)
            showMessage ("Load preset", "The preset \"" + file.getFileNameWithoutExtension()
                                            + "\" could not be loaded.");
        return;
    }

    // The processor loads first, because the name read back two lines below must be that of the
    // new preset. Storing the index makes a repeated notification for this entry compare equal in
    // comboBoxChanged.
    processor.loadPresetFile (file);
    processor.getSettings().lastPresetFile = file;
    displayedPresetName = processor.getCurrentPresetName();
    processor.currentPresetIndex = (float) index;
}

//==============================================================================
void SK_Plugin_Window::syncPresetMenu()
{
    syncPresetMenuTo (*presetMenu, displayedPresetName, processor.currentPresetIndex,
                      processor.getCurrentPresetName(), initPresetName, processor.getSettings());
}

//==============================================================================
void SK_Plugin_Window::savePresetWithDialog()
{
    // The dialog's answer may come after the window is gone. A SafePointer turns null when its
    // component is deleted, so the callback then does nothing.
    juce::Component::SafePointer<SK_Plugin_Window> safeThis (this);

    launchSavePresetDialog (chooseSaveFile, saveChooser, processor.getSettings().lastPresetFile,
                            [safeThis] (const juce::File& file)
                            {
                                if (safeThis != nullptr)
                                    safeThis->writePresetFile (file);
                            });
}

void SK_Plugin_Window::writePresetFile (const juce::File& file)
{
    const auto name = file.getFileNameWithoutExtension();

    juce::XmlElement element (SK_Product::stateTag());
    // The flag is raised just around writePresetXml, so the processor can tell a preset file from
    // other uses of the same call.
    processor.savingPresetFile = true;
    processor.writePresetXml (element);
    processor.savingPresetFile = false;
    // Set after the processor has written its state, so the file's own name replaces any
    // presetName attribute already there.
    element.setAttribute ("presetName", name);

    // Name, menu and mark change only once the file is really there.
    if (! SK_StateXml::writeToFile (element, file))
    {
        if (showMessage)
            showMessage ("Save preset", "The preset could not be saved to " + file.getFullPathName() + ".");
        return;
    }

    auto& settings = processor.getSettings();
    settings.lastPresetFile = file;
    processor.setCurrentPresetName (name);
    settings.presetModified = false;

    // The folder is scanned before the lookup because a newly saved file is not in the list until
    // then. A negative index means the name was not found; no entry is selected and just the
    // modified mark is cleared.
    presetMenu->scanFolder (settings.getPresetsPath());
    const int index = presetMenu->indexOfPreset (name);

    if (index >= 0)
        presetMenu->selectPreset (index);
    else
        presetMenu->setModified (false);
}

//==============================================================================
bool SK_Plugin_Window::handlePresetBarButton (juce::Button* button)
{
    // Returns true when the button belongs to the preset bar, even if nothing came of the click,
    // and false so that the caller can try its other buttons.
    if (button == prevButton.get())   { presetMenu->selectPrevious(); return true; }
    if (button == nextButton.get())   { presetMenu->selectNext(); return true; }
    if (button == saveButton.get())   { savePresetWithDialog(); return true; }

    if (button == delButton.get())
    {
        // An index of -1 or one past the list is ignored: with 10 paths, 0 to 9 pass.
        if (juce::isPositiveAndBelow (presetMenu->currentIndex, presetMenu->presetPaths.size()))
            deleteCurrentPreset (presetMenu->presetPaths[presetMenu->currentIndex]);
        return true;
    }

    return false;
}

void SK_Plugin_Window::deleteCurrentPreset (const juce::String& presetFilePath)
{
    const juce::File file (presetFilePath);
    const auto name = file.getFileNameWithoutExtension();

    juce::Component::SafePointer<SK_Plugin_Window> safeThis (this);

    // The file is captured by value, since the path parameter is a reference that need not live
    // until the user answers.
    auto whenAnswered = [safeThis, file] (bool ok)
    {
        // Tested before the file is touched, so nothing is deleted once the window has gone.
        if (safeThis == nullptr || ! ok)
            return;

        // A file that has already vanished counts as deleted and the list is still refreshed. If
        // deletion fails, menu and index stay as they are.
        if (file.exists() && ! file.deleteFile())
            return;

        auto& window = *safeThis;
        window.presetMenu->scanFolder (window.processor.getSettings().getPresetsPath());

        // The deleted preset is no longer in the list, so whichever neighbour
        // the menu lands on is a new choice and gets loaded.
        window.processor.currentPresetIndex = -1.0f;
        window.presetMenu->selectPrevious();
    };

    const juce::String title ("Delete preset");
    const auto message = "Do you want to permanently delete " + name + "?";

    askOkCancel (confirm, juce::MessageBoxIconType::NoIcon, title, message, this, whenAnswered);
}
