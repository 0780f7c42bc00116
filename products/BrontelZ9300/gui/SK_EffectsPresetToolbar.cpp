/*
 * Runs a section's preset bar: it lists a folder of preset files, applies the chosen one to the
 * section and saves the section's present state as a new file. The section holds the name, index
 * and modified mark that outlast the bar, while the bar keeps the menu, buttons and last file.
 * initialise builds the contents and must run before the bar is usable; syncMenu then brings the
 * menu in line with the section. A menu change reaches the section through comboBoxChanged, and
 * saving ends in writePresetFile.
 */
#include "SK_EffectsPresetToolbar.h"

#include "SK_GuardedReader.h"
#include "SK_StateXml.h"
#include "SK_Typefaces.h"
#include "SK_WindowHelpers.h"

namespace sonderik
{
namespace
{
    const juce::Colour light { 0xffdcdcdc }, arrow { 0xffececec };
    const juce::String initPresetName { "00 - INIT" };

    // Points at a button member of the toolbar, so initialise can create the buttons in one loop.
    // A button added to the table also needs a place in resized.
    struct ButtonSpec { std::unique_ptr<SK_TextButton> SK_EffectsPresetToolbar::* member; juce::juce_wchar glyph; float size; };

    const ButtonSpec buttonSpecs[] = {
        { &SK_EffectsPresetToolbar::fxprevButton, 0xf0d9, 30.0f },
        { &SK_EffectsPresetToolbar::fxnextButton, 0xf0da, 30.0f },
        { &SK_EffectsPresetToolbar::fxsaveButton, 0xf0c7, 24.0f },
        { &SK_EffectsPresetToolbar::fxdelButton,  0xf00d, 24.0f },
    };
}

SK_EffectsPresetToolbar::SK_EffectsPresetToolbar (SK_EffectsPresetSection& s)
    : section (s)
{
}

SK_EffectsPresetToolbar::~SK_EffectsPresetToolbar()
{
    menu.removeListener (this);
}

// Set the bar's look-and-feel and isLocked first: the menu is given the look in force at this
// moment, and a preset applied from here on asks isLocked.
void SK_EffectsPresetToolbar::initialise (const juce::String& folder, const juce::String& menuName, juce::Component* target)
{
    presetFolder = folder;
    currentFile = juce::File (folder);

    menu.scanFolder (folder);
    addAndMakeVisible (menu);
    menu.setName (menuName);
    menu.addListener (this);
    menu.popupUpwards = true;

    if (target != nullptr)
        menu.targetComponent = target;

    menu.setEditableText (false);
    menu.setJustificationType (juce::Justification::centred);
    menu.setLookAndFeel (&getLookAndFeel());

    menu.setColour (juce::ComboBox::backgroundColourId, juce::Colours::transparentBlack);
    menu.setColour (juce::ComboBox::outlineColourId, light);
    menu.setColour (juce::ComboBox::buttonColourId, juce::Colours::transparentBlack);
    menu.setColour (juce::ComboBox::arrowColourId, arrow);
    menu.setColour (juce::ComboBox::textColourId, light);
    menu.setTextWhenNothingSelected ("Default");

    menu.selectPreset (0);

    syncMenu();

    for (const auto& spec : buttonSpecs)
    {
        auto& button = this->*(spec.member);
        button = std::make_unique<SK_TextButton> (light, light);
        button->setButtonText (juce::String::charToString (spec.glyph));
        button->setFont (makeFont (getTypefaceIcons(), spec.size));
        button->addListener (this);
        addAndMakeVisible (*button);
    }

    // Any earlier layout ran without the buttons, which exist only from the loop above.
    resized();
}

// Index 0 with an empty name is the untouched state and shows the init preset. Otherwise the name
// decides and the index is looked up afresh, because positions shift when the folder's files
// change. A negative index means the name is not listed: it is still displayed, but the menu's
// selection stays.
void SK_EffectsPresetToolbar::syncMenu()
{
    if (section.presetIndex != 0 || section.currentPresetName.isNotEmpty())
    {
        displayedPresetName = section.currentPresetName;
        // Stored before selectPreset, so a change message for this index stops at the test in
        // comboBoxChanged and does not load the file over the section's present values.
        section.presetIndex = menu.indexOfPreset (displayedPresetName);

        if (section.presetIndex >= 0)
        {
            menu.selectPreset (section.presetIndex);
            menu.setModified (section.modified);
        }
    }
    else
    {
        displayedPresetName = initPresetName;
        section.presetIndex = menu.indexOfPreset (initPresetName);

        if (section.presetIndex >= 0)
            menu.selectPreset (section.presetIndex);
    }

    repaint();
}

void SK_EffectsPresetToolbar::comboBoxChanged (juce::ComboBox* box)
{
    if (box != &menu || menu.currentIndex == section.presetIndex)
        return;

    const juce::File file (menu.presetPaths[menu.currentIndex]);

    // Another section's file, or no preset at all, is listed but applies nothing.
    if (auto xml = SK_GuardedReader::parseXmlFile (file))
        Z9300SectionPresets::readPresetXml (section, *xml, isLocked);

    // Index and file follow the menu even when nothing was applied; the name shown is still the
    // section's own.
    section.presetIndex = menu.currentIndex;
    currentFile = file;
    displayedPresetName = section.currentPresetName.isNotEmpty() ? section.currentPresetName : initPresetName;
}

void SK_EffectsPresetToolbar::buttonClicked (juce::Button* button)
{
    if (button == fxprevButton.get())       menu.selectPrevious();
    else if (button == fxnextButton.get())  menu.selectNext();
    else if (button == fxsaveButton.get())  savePresetAs();
}

void SK_EffectsPresetToolbar::savePresetAs()
{
    // The dialog answers later, perhaps after the bar is gone; the safe pointer is then null and
    // the answer is dropped. A cancelled dialog gives an empty File, which is dropped too.
    juce::Component::SafePointer<SK_EffectsPresetToolbar> safeThis (this);

    auto whenChosen = [safeThis] (const juce::File& file)
    {
        if (safeThis != nullptr && file != juce::File())
            safeThis->writePresetFile (file);
    };

    if (chooseSaveFile)
    {
        chooseSaveFile (currentFile, whenChosen);
        return;
    }

    // Kept as a member because the chooser must live as long as its asynchronous dialog is open.
    saveChooser = makeSavePresetChooser (currentFile.getFullPathName());
    saveChooser->launchAsync (juce::FileBrowserComponent::saveMode
                                  | juce::FileBrowserComponent::canSelectFiles
                                  | juce::FileBrowserComponent::warnAboutOverwriting,
                              [whenChosen] (const juce::FileChooser& chooser) { whenChosen (chooser.getResult()); });
}

void SK_EffectsPresetToolbar::writePresetFile (const juce::File& file)
{
    const auto name = file.getFileNameWithoutExtension();

    juce::XmlElement element (section.presetTag);
    Z9300SectionPresets::writePresetXml (section, element);
    // writePresetXml has just written the section's old name, so this must come after it to
    // replace it.
    element.setAttribute ("presetName", name);

    // Name, menu and mark change only once the file is really there.
    if (! SK_StateXml::writeToFile (element, file))
    {
        if (showMessage)
            showMessage ("Save preset", "The preset could not be saved to " + file.getFullPathName() + ".");
        return;
    }

    currentFile = file;
    displayedPresetName = name;
    section.currentPresetName = name;
    section.modified = false;

    // The new file has no index until the folder is scanned again. One saved outside presetFolder
    // may not be listed, and then the selection is left as it is.
    menu.scanFolder (presetFolder);
    const int index = menu.indexOfPreset (name);

    if (index >= 0)
        menu.selectPreset (index);
}

void SK_EffectsPresetToolbar::placeScaled (juce::Component& component, float xScale, float yScale)
{
    // The casts drop fractions: scales of 0.75 give 292, 328, 187 and 15.
    component.setBounds ((int) (390.0f * xScale), (int) (438.0f * yScale), (int) (250.0f * xScale), (int) (20.0f * yScale));
}

void SK_EffectsPresetToolbar::resized()
{
    const int w = getWidth(), h = getHeight();
    // Each width is capped by what is left, so x never passes w. At 400 by 20 the previous button
    // takes 0 to 20, the menu 20 to 320, and the other three 20 each up to 380.
    const int side = juce::jmin (w, h);
    int x = 0;

    auto place = [&] (juce::Component* c, int width)
    {
        if (c != nullptr)
            c->setBounds (x, 0, width, h);
        // Advances for a missing button too, so the others keep their places.
        x += width;
    };

    place (fxprevButton.get(), side);
    place (&menu, juce::jmin (w - x, 300));
    place (fxnextButton.get(), juce::jmin (w - x, h));
    place (fxsaveButton.get(), juce::jmin (w - x, h));
    place (fxdelButton.get(), juce::jmin (w - x, h));
}

} // namespace sonderik
