// Ombrelle window: buttons, menus, knob gestures, presets and the 50 ms refresh.
#include "SK_Ombrelle_Window.h"
#include "OmbrelleWindowLayout.h"

#include "SK_Product.h"
#include "SK_WindowHelpers.h"

namespace sonderik
{
namespace L = OmbrelleWindowLayout;
namespace P = OmbrelleParameters;

namespace
{
    // Turns clicks, menu choices and knob drags into parameter changes and preset file operations,
    // and brings the processor's state back to the controls. User input arrives through the
    // listener methods, which find the parameter by the control's index in the layout tables.
    // Preset loads started from the bar pass through the preset menu, whose change notification
    // does the loading. In the other direction refreshFromProcessor() polls the processor and sets
    // the controls without notifications, so the two paths do not feed each other. Questions and
    // file dialogs answer later, through callbacks that first check that the window still exists.
    enum LogoMenuIds
    {
        websiteId = 1, manualId = 2, aboutId = 4, settingsId = 5,
        videoId = 100, socialPageId = 101, userGroupId = 102, userAreaId = 103,
        smallSizeId = 203, defaultSizeId = 204, bigSizeId = 205
    };

    // Shown when the processor has no preset name yet. syncPresetMenu() looks it up in the menu,
    // so it has to match the entry's name there.
    const juce::String initPresetName { "00 - INIT" };
}

//==============================================================================
juce::AudioProcessorParameter* SK_Ombrelle_Window::getParameterForComponent (juce::Component* component) const
{
    // The arrays were filled in table order, so the index of the matching knob is also its table
    // row.
    for (int i = 0; i < knobs.size(); ++i)
        if (component == knobs[i])
            return processor->getParameterAt (L::knobs[i].parameter);

    for (int i = 0; i < colourKnobs.size(); ++i)
        if (component == colourKnobs[i])
            return processor->getParameterAt (L::footerKnobParameters[i]);

    // Menus, buttons and switches end here too; they find their parameters in their own handlers.
    return nullptr;
}

void SK_Ombrelle_Window::sliderDragStarted (juce::Slider* slider)
{
    auto* param = getParameterForComponent (slider);

    if (param == nullptr)
        return;

    // Tells the host that an edit begins. sliderDragEnded() must close it for the same parameter,
    // or the host would see the gesture as still open.
    param->beginChangeGesture();

    // Only the footer knobs are of this type; for a film strip knob the cast gives null and the
    // step is skipped.
    if (auto* colourKnob = dynamic_cast<SK_ColorKnob*> (slider))
        colourKnob->showValueBriefly();

    markModified();
}

void SK_Ombrelle_Window::sliderValueChanged (juce::Slider* slider)
{
    auto* param = getParameterForComponent (slider);

    if (param == nullptr)
        return;

    // Knob range and normalised parameter range are both 0 to 1, so the value passes unconverted.
    // The refresh sets knobs without notification and therefore does not come back through here.
    param->setValueNotifyingHost ((float) slider->getValue());

    if (auto* colourKnob = dynamic_cast<SK_ColorKnob*> (slider))
        colourKnob->showValueBriefly();
}

void SK_Ombrelle_Window::sliderDragEnded (juce::Slider* slider)
{
    // Closes the gesture opened in sliderDragStarted(), using the same lookup so that both reach
    // the same parameter.
    if (auto* param = getParameterForComponent (slider))
        param->endChangeGesture();
}

//==============================================================================
void SK_Ombrelle_Window::buttonClicked (juce::Button* button)
{
    // Writes a value without gesture brackets, unlike setParameterAsGesture() used for the
    // unipolar switches.
    auto set = [] (OmbrelleParameter& param, float value) { param.setValueNotifyingHost (value); };

    // Previous and next only move the menu's selection. The file is loaded when the menu reports
    // the change and choosePresetFromMenu() runs.
    if (button == prevButton.get())
        presetMenu.selectPrevious();
    else if (button == nextButton.get())
        presetMenu.selectNext();
    else if (button == saveButton.get())
        savePresetWithDialog();
    else if (button == delButton.get())
        deleteCurrentPreset (presetMenu.presetPaths[presetMenu.currentIndex]);
    else if (button == randButton.get())
    {
        randomise();
        markModified();
    }
    else if (button == resetButton.get())
        resetPreset();
    else if (button == hqButton.get())
        set (parameter (P::HQ), hqButton->getToggleState() ? 1.0f : 0.0f);
    else if (button == freezeSwitch.get())
    {
        // The click has already flipped the button, so its state is the wanted one. Both freeze
        // parameters are written together because the refresh reads both: with GFRZ at 0 it shows
        // GFRZSW, otherwise the processor's own freeze state.
        const bool on = freezeSwitch->getToggleState();
        set (parameter (P::GFRZSW), on ? 1.0f : 0.0f);
        set (parameter (P::GFRZ), on ? L::freezeOnNormalised : 0.0f);
        markModified();
    }
    else if (button == lfo1UnipolarSwitch.get() || button == lfo2UnipolarSwitch.get())
    {
        // One branch serves both switches; the button only decides which of the two parameters is
        // written.
        const int index = button == lfo1UnipolarSwitch.get() ? P::LFOU : P::LFO2U;
        setParameterAsGesture (parameter (index), button->getToggleState() ? 1.0f : 0.0f);
        markModified();
    }
    else if (button == stretchModeButton.get())
        toggleExactZero (P::GSMP);
    else if (button == legacyModeButton.get())
        toggleExactZero (P::LEGMODE);
}

void SK_Ombrelle_Window::toggleExactZero (int index)
{
    // Decides by the parameter and not by the button's own toggle state: exactly 0 becomes 1, and
    // any other value, such as 0.3, becomes 0. The next refresh sets the button to match.
    auto& param = parameter (index);
    param.setValueNotifyingHost (param.getValue() == 0.0f ? 1.0f : 0.0f);
    markModified();
}

void SK_Ombrelle_Window::randomise()
{
    // Goes through the parameters by index and hands each new value to the processor's
    // randomizeParameter() instead of writing it directly.
    for (int i = 0; i < P::count; ++i)
    {
        const bool isSwitch = i == P::GFRZSW || i == P::LFOU || i == P::LFO2U;
        // The three switches get exactly 0 or 1, since a fraction would count as on wherever they
        // are tested against zero. The rest get an even spread from 0 up to, but not including, 1.
        const float v = isSwitch ? (randomGenerator.nextBool() ? 1.0f : 0.0f) : randomGenerator.nextFloat();
        processor->randomizeParameter (processor->getParameterAt (i), v);
    }
}

void SK_Ombrelle_Window::resetPreset()
{
    // The file is fixed when the question is asked, so a menu change before the answer cannot
    // redirect the reload to another preset.
    const juce::File file (presetMenu.presetPaths[presetMenu.currentIndex]);
    juce::Component::SafePointer<SK_Ombrelle_Window> safeThis (this);

    auto whenAnswered = [safeThis, file] (bool ok)
    {
        // The null check comes first because the window may have closed while the question was
        // open. Cancel changes nothing.
        if (safeThis == nullptr || ! ok)
            return;

        // The mark says the sound differs from the file: it goes only when the file was reloaded.
        if (safeThis->processor->loadPresetFile (file))
        {
            safeThis->clearModified();
            return;
        }

        if (safeThis->showMessage)
            safeThis->showMessage ("Reset preset", "The preset file could not be loaded, so your changes are kept:\n"
                                                       + file.getFullPathName());
    };

    const juce::String title ("Reset preset");
    const juce::String message ("Reload the preset and discard your changes?");

    askOkCancel (confirm, juce::MessageBoxIconType::QuestionIcon, title, message, this, whenAnswered);
}

//==============================================================================
void SK_Ombrelle_Window::comboBoxChanged (juce::ComboBox* box)
{
    // The logo and preset menus have their own handlers; the loop below deals with the menus built
    // from the layout table.
    if (box == &logoMenu)
    {
        handleLogoMenu();
        return;
    }

    if (box == &presetMenu)
    {
        choosePresetFromMenu();
        return;
    }

    for (int i = 0; i < menus.size(); ++i)
        if (box == menus[i])
        {
            // Undoes the plus one used when the menus were filled: id 1 is choice 0. The array
            // index again gives the table row and so the parameter.
            setChoiceParameter (processor->getParameterAt (L::menus[i].parameter), box->getSelectedId() - 1);
            return;
        }
}

void SK_Ombrelle_Window::handleLogoMenu()
{
    const int id = logoMenu.getSelectedId();
    // Calling an empty std::function throws, so a host that clears the hook simply gets no page.
    auto open = [this] (const char* url) { if (openWebPage) openWebPage (juce::URL (url)); };

    switch (id)
    {
        case websiteId:    open (SK_ProductWindow::websiteUrl); break;
        case manualId:     open (SK_ProductWindow::manualUrl); break;
        case videoId:      open (SK_ProductWindow::videoUrl); break;
        case socialPageId: open (SK_ProductWindow::socialPageUrl); break;
        case userGroupId:  open (SK_ProductWindow::userGroupUrl); break;
        case userAreaId:   open (SK_ProductWindow::userAreaUrl); break;
        case aboutId:      aboutOverlay.setVisible (true); aboutOverlay.toFront (false); break;
        case settingsId:   settingsWindow.show(); break;
        case smallSizeId:
        case defaultSizeId:
        case bigSizeId:
            // The parent component is the editor frame. Without a parent there is nothing to
            // resize and the choice has no effect.
            if (auto* editor = getParentComponent())
            {
                // The ids are consecutive, so the subtraction gives the array index: 203 is entry
                // 0, 204 entry 1 and 205 entry 2.
                const auto size = SK_ProductWindow::editorSizes[id - smallSizeId];
                editor->setBounds (editor->getX(), editor->getY(), size.width, size.height);
            }
            break;
        default: break;
    }

    // Clears the selection so that choosing the same entry again counts as a change. This reset is
    // itself reported and comes back here with id 0, which matches no case and stops at this test
    // instead of looping.
    if (id != 0)
        logoMenu.setSelectedId (0, juce::sendNotificationAsync);
}

void SK_Ombrelle_Window::choosePresetFromMenu()
{
    // A session whose preset is not in the menu keeps its sound when the
    // editor opens: the menu showing its first entry is no choice.
    if (ignoringOwnPresetDisplay)
        return;

    const int index = presetMenu.currentIndex;

    // Ends the call when the menu only shows what the processor already has. syncPresetMenu() and
    // writePresetFile() store the index before they select the entry, so their own notifications
    // stop here and do not reload the file.
    if ((float) index == processor->currentPresetIndex)
        return;

    processor->loadPresetFile (juce::File (presetMenu.presetPaths[index]));
    // Read after the load, when the processor holds the new preset's name. Storing the index next
    // makes a repeated notification for this entry stop at the test above.
    currentPresetName = processor->getCurrentPresetName();
    processor->currentPresetIndex = (float) index;
}

//==============================================================================
void SK_Ombrelle_Window::syncPresetMenu()
{
    // Index 0 together with an empty name is taken as the state before any preset was loaded or
    // named. An empty name with another index does not count.
    const bool unnamed = processor->currentPresetIndex == 0.0f && processor->getCurrentPresetName().isEmpty();
    currentPresetName = unnamed ? initPresetName : processor->getCurrentPresetName();

    // A negative result means that the name is not in the menu. It is stored as it is, so that any
    // entry the user then picks differs from it and is loaded.
    const int index = presetMenu.indexOfPreset (currentPresetName);
    processor->currentPresetIndex = (float) index;

    if (index >= 0)
        presetMenu.selectPreset (index);

    // For an unnamed state the menu's mark is left as it was; otherwise it follows the flag kept
    // in the processor's settings.
    if (! unnamed)
        presetMenu.setModified (processor->getSettings().presetModified);
}

void SK_Ombrelle_Window::savePresetWithDialog()
{
    juce::Component::SafePointer<SK_Ombrelle_Window> safeThis (this);

    // The chooser lives in a member because an asynchronous file dialog needs its object until the
    // user answers. The callback checks the window again, as it may have closed by then.
    launchSavePresetDialog (chooseSaveFile, saveChooser, processor->getSettings().lastPresetFile,
                            [safeThis] (const juce::File& file)
                            {
                                if (safeThis != nullptr)
                                    safeThis->writePresetFile (file);
                            });
}

void SK_Ombrelle_Window::writePresetFile (const juce::File& file)
{
    const auto name = file.getFileNameWithoutExtension();
    // Kept for the failure path: savePresetFile() runs with the new name already set, and the old
    // one is put back if it returns false.
    const auto previousName = processor->getCurrentPresetName();
    processor->setCurrentPresetName (name);

    // Name, menu and mark change only once the file is really there.
    if (! processor->savePresetFile (file))
    {
        processor->setCurrentPresetName (previousName);

        if (showMessage)
            showMessage ("Save preset", "The preset could not be saved to " + file.getFullPathName() + ".");
        return;
    }

    auto& settings = processor->getSettings();
    // The next save dialog is given this file as its starting point.
    settings.lastPresetFile = file;
    settings.presetModified = false;
    currentPresetName = name;

    // The new file has no menu entry until the folder is scanned again, and the scan can shift the
    // other entries, so the index is looked up afterwards. If the name is not found, for example
    // after a save outside the presets folder, the selection is left alone.
    presetMenu.scanFolder (settings.getPresetsPath());
    const int index = presetMenu.indexOfPreset (name);
    processor->currentPresetIndex = (float) index;

    if (index >= 0)
        presetMenu.selectPreset (index);

    presetMenu.setModified (false);
}

void SK_Ombrelle_Window::deleteCurrentPreset (const juce::String& presetFilePath)
{
    // The path is copied into a File now, so the answer applies to the preset named in the
    // question even if the selection has moved since.
    const juce::File file (presetFilePath);
    const auto name = file.getFileNameWithoutExtension();
    juce::Component::SafePointer<SK_Ombrelle_Window> safeThis (this);

    auto whenAnswered = [safeThis, file] (bool ok)
    {
        if (safeThis == nullptr || ! ok)
            return;

        // A file that is already gone counts as deleted, and the menu is still brought up to date.
        // A file that exists but cannot be removed leaves menu and selection unchanged.
        if (file.exists() && ! file.deleteFile())
            return;

        auto& window = *safeThis;
        window.presetMenu.scanFolder (window.processor->getSettings().getPresetsPath());
        // No menu entry has index -1, so the selection made next is treated as a new choice and
        // loaded. With the old number kept, an entry that moved into the deleted one's place could
        // pass for the preset already loaded.
        window.processor->currentPresetIndex = -1.0f;
        window.presetMenu.selectPrevious();
    };

    const juce::String title ("Delete preset");
    const auto message = "Do you want to permanently delete " + name + "?";

    askOkCancel (confirm, juce::MessageBoxIconType::NoIcon, title, message, this, whenAnswered);
}

//==============================================================================
void SK_Ombrelle_Window::unlockAllControls()
{
    // Film strip knobs and switches keep the lock on their parameter, reached through the context
    // menu; controls without a menu are passed over. Footer knobs carry the flag themselves.
    for (int i = filmStripKnobs.size(); --i >= 0;)
        if (auto& menu = filmStripKnobs.getUnchecked (i)->contextMenu)
        {
            if (auto* param = menu->getParameter())
                param->locked = false;
            // The request has to be cleared with the lock. Left set, it would make each later
            // refresh unlock everything again, and no new lock would last.
            menu->unlockAllRequested = false;
        }

    for (int i = colourKnobs.size(); --i >= 0;)
    {
        colourKnobs.getUnchecked (i)->isLocked = false;
        colourKnobs.getUnchecked (i)->unlockAllRequested = false;
    }

    for (int i = imageSwitches.size(); --i >= 0;)
        if (auto& menu = imageSwitches.getUnchecked (i)->contextMenu)
        {
            if (auto* param = menu->getParameter())
                param->locked = false;
            menu->unlockAllRequested = false;
        }
}

void SK_Ombrelle_Window::syncControlLocks()
{
    // A non-zero table entry means locked. A control whose index lies outside the table counts as
    // unlocked, which also keeps a negative index from being converted to size_t.
    auto lockAt = [this] (int index) { return index >= 0 && index < SifteronAudioProcessor::numLockSlots
                                              && processor->lockTable[(size_t) index] != 0; };

    // Table to controls, the opposite direction to the refresh. The constructor calls this so that
    // the refresh starts from the stored locks.
    for (int i = filmStripKnobs.size(); --i >= 0;)
        if (auto* param = filmStripKnobs.getUnchecked (i)->parameter)
            param->locked = lockAt (filmStripKnobs.getUnchecked (i)->parameterIndex);

    for (int i = colourKnobs.size(); --i >= 0;)
        colourKnobs.getUnchecked (i)->isLocked = lockAt (colourKnobs.getUnchecked (i)->parameterIndex);

    for (int i = imageSwitches.size(); --i >= 0;)
        if (auto* param = imageSwitches.getUnchecked (i)->parameter)
            param->locked = lockAt (imageSwitches.getUnchecked (i)->parameterIndex);
}

//==============================================================================
void SK_Ombrelle_Window::refreshFromProcessor()
{
    auto& p = *processor;

    // Runs on the first tick only, for a window opened right after the processor was made, when
    // the preset name may have been set since the constructor read it.
    if (processorJustCreated)
    {
        syncPresetMenu();
        repaint();
        processorJustCreated = false;
    }

    // The controls' lock flags are the source of truth; the table follows them.
    auto writeLock = [&p] (int index, bool locked)
    {
        if (index >= 0 && index < SifteronAudioProcessor::numLockSlots)
            p.lockTable[(size_t) index] = locked ? 1 : 0;
    };

    for (int i = filmStripKnobs.size(); --i >= 0;)
    {
        auto* knob = filmStripKnobs.getUnchecked (i);
        // The request is handled before this control's flag is written, so its entry already goes
        // out unlocked. Entries written earlier in the same pass follow on the next tick.
        if (knob->contextMenu != nullptr && knob->contextMenu->unlockAllRequested)
            unlockAllControls();
        // A knob without a parameter is stored as unlocked.
        writeLock (knob->parameterIndex, knob->parameter != nullptr && knob->parameter->locked);
    }

    for (int i = colourKnobs.size(); --i >= 0;)
    {
        auto* knob = colourKnobs.getUnchecked (i);
        if (knob->unlockAllRequested)
            unlockAllControls();
        // Footer knobs carry their own lock flag, so no parameter is consulted here.
        writeLock (knob->parameterIndex, knob->isLocked);
    }

    for (int i = imageSwitches.size(); --i >= 0;)
    {
        auto* button = imageSwitches.getUnchecked (i);
        if (button->contextMenu != nullptr && button->contextMenu->unlockAllRequested)
            unlockAllControls();
        writeLock (button->parameterIndex, button->parameter != nullptr && button->parameter->locked);
    }

    if (p.isNewsfeedEnabled())
    {
        // News is taken over once per window, on the first tick after the fetch has finished;
        // newsTaken keeps later ticks from copying the same items again.
        if (p.isNewsFetched() && ! newsTaken)
        {
            newsBell->fetchedNews = p.getNewsItems();
            newsBell->repaint();
            newsBell->setUnreadCount (p.getUnreadNewsCount());
            newsTaken = true;
            newsBell->setNewsCache (p.getNewsCacheEntries());
        }

        // Opening the news menu marks everything read, once per window.
        if (newsBell->newsMenuOpened && ! newsRead)
        {
            p.markAllNewsRead();
            // Count and cache are read again after the marking, so that the bell shows the new
            // state and not the one from before.
            newsBell->setUnreadCount (p.getUnreadNewsCount());
            newsBell->setNewsCache (p.getNewsCacheEntries());
            newsRead = true;
            repaint();
        }
    }

    pluginVersion.setText (" - v" + SK_Product::version(), juce::dontSendNotification);

    // Without this, each tick would run the listeners and write the values just read back to the
    // host as if the user had changed them.
    const auto quiet = juce::dontSendNotification;
    auto value = [this] (int index) { return parameter (index).getValue(); };

    hqButton->setToggleState (value (P::HQ) >= 0.5f, quiet);

    for (int i = 0; i < knobs.size(); ++i)
        knobs[i]->setValue ((double) value (L::knobs[i].parameter), quiet);

    // With GFRZ at exactly 0 the switch parameter decides, so GFRZSW at 1 shows on. With GFRZ at
    // 0.4, GFRZSW is ignored and the switch shows whether the processor's freeze state is
    // non-zero.
    const bool freezeOn = value (P::GFRZ) == 0.0f ? value (P::GFRZSW) != 0.0f : p.getFreezeState() != 0.0f;
    freezeSwitch->setToggleState (freezeOn, quiet);
    lfo1UnipolarSwitch->setToggleState (value (P::LFOU) != 0.0f, quiet);
    lfo2UnipolarSwitch->setToggleState (value (P::LFO2U) != 0.0f, quiet);

    // Uses the processor's decoded choices, with the plus one that turns a zero-based choice into
    // a menu id.
    for (int i = 0; i < menus.size(); ++i)
        menus[i]->setSelectedId (processorChoice (L::menus[i].parameter) + 1, quiet);

    for (int i = 0; i < colourKnobs.size(); ++i)
        colourKnobs[i]->setValue ((double) value (L::footerKnobParameters[i]), quiet);

    stretchModeButton->setToggleState (value (P::GSMP) >= 0.5f, quiet);
    legacyModeButton->setToggleState (value (P::LEGMODE) >= 0.5f, quiet);

    showValueOrCaption (inputLabel, *inputGainKnob, P::IGAIN, "INPUT");
    showValueOrCaption (outputLabel, *outputGainKnob, P::OGAIN, "OUTPUT");
    showValueOrCaption (mixLabel, *mixKnob, P::MIX, "MIX");
}

void SK_Ombrelle_Window::showValueOrCaption (juce::Label& label, SK_ColorKnob& knob, int index, const char* caption)
{
    auto& param = parameter (index);
    // While the knob reports hover, its label shows the parameter's value as text. The caption
    // comes back on the first refresh after that ends, since the refresh is what calls this.
    label.setText (knob.isHoverActive() ? param.getText (param.getValue(), 2) : juce::String (caption),
                   juce::dontSendNotification);
}
} // namespace sonderik
