// The per-product window bodies of the test product: a small window with the
// shared bars, one knob page and one switch page.
#include "WindowTestControls.h"

// Defined here because the struct is complete at this point, so delete also destroys the widgets
// it owns.
void SK_ProductWindowControlsDeleter::operator() (SK_ProductWindowControls* c) const noexcept  { delete c; }

namespace
{
    const juce::Colour dark { 0xff353535 }, light { 0xffdcdcdc };
    const char* const sectionNames[] = { "GATE", "OD", "EQ/BOOST", "AMP", "OUT EQ", "CAB" };
}

// Builds the controls and fills the page lists before the closing calls, since showPage uses
// productControls and pageComponents without checking them.
SK_Plugin_Window::SK_Plugin_Window (Processor& p)
    : processor (p)
{
    aboutComponent = std::make_unique<sonderik::SK_NewAboutComponent>();
    settingsWindow = std::make_unique<sonderik::SK_SettingsWindow> (this, &processor.getSettings());

    lookAndFeel = std::make_unique<pluginLookAndFeel>();
    // A component keeps just a pointer to its look and feel, so the window owns the object in a
    // member.
    setLookAndFeel (lookAndFeel.get());

    logoMenu = std::make_unique<sonderik::SK_ComboBox> ("logoMenu");
    logoMenu->addListener (this);
    addAndMakeVisible (*logoMenu);
    populateLogoMenu();

    presetMenu = std::make_unique<sonderik::SK_PresetMenu>();
    presetMenu->setName ("presetMenu");
    // The folder is scanned before the window becomes a listener, so filling the list cannot call
    // back into a half-built window.
    presetMenu->scanFolder (processor.getSettings().getPresetsPath());
    presetMenu->addListener (this);
    addAndMakeVisible (*presetMenu);

    // The loop takes the addresses of the members, so each button is created in place and gets the
    // same listener.
    for (auto* b : { &prevButton, &nextButton, &saveButton, &delButton, &randButton, &resetButton, &hqButton })
    {
        *b = std::make_unique<SK_TextButton> (light, light);
        (*b)->addListener (this);
        addAndMakeVisible (**b);
    }

    prevButton->setName ("prevButton");
    nextButton->setName ("nextButton");
    saveButton->setName ("saveButton");
    delButton->setName ("delButton");

    pluginVersion = std::make_unique<juce::Label> ("pluginVersion", "v1.3");
    addAndMakeVisible (*pluginVersion);

    // Page 0 holds the knob and the free slider, page 1 the switch.
    pageComponents.resize (2);
    productControls.reset (new SK_ProductWindowControls);
    auto& c = *productControls;

    juce::Image strip (juce::Image::ARGB, 10, 40, true);
    c.driveKnob = std::make_unique<sonderik::FilmStripKnob> (strip, 4, false, processor.drive);
    c.driveKnob->setName ("driveSlider");
    c.driveKnob->setRange (0.0, 1.0, 0.0);
    c.driveKnob->addListener (this);
    c.driveKnob->enableContextMenu();
    // Added hidden, as are the other page widgets, because showPage decides which of them can be
    // seen.
    addChildComponent (*c.driveKnob);
    knobList.add (c.driveKnob.get());
    pageComponents[0].add (c.driveKnob.get());

    // Left out of knobList, and getParameterForComponent returns null for it.
    c.freeSlider = std::make_unique<juce::Slider> ("freeSlider");
    c.freeSlider->addListener (this);
    addChildComponent (*c.freeSlider);
    pageComponents[0].add (c.freeSlider.get());

    c.hqSwitch = std::make_unique<sonderik::SK_ImageButton> (processor.hq);
    c.hqSwitch->setName ("hqSwitch");
    c.hqSwitch->setClickingTogglesState (true);
    c.hqSwitch->addListener (this);
    addChildComponent (*c.hqSwitch);
    buttonList.add (c.hqSwitch.get());
    pageComponents[1].add (c.hqSwitch.get());

    for (auto* name : sectionNames)
    {
        auto* button = addOwned<juce::TextButton> (name);
        addAndMakeVisible (*button);
        sectionButtons.add (button);

        auto* caption = addOwned<juce::Label> ("", name);
        addAndMakeVisible (*caption);
        sectionCaptions.add (caption);
    }

    inCaption = addOwned<juce::Label> ("", "IN");
    addAndMakeVisible (*inCaption);
    inKnob = std::make_unique<sonderik::SK_ColorKnob> (dark, light, processor.gain);
    inKnob->setRange (0.0, 1.0, 0.0);
    inKnob->addListener (this);
    addAndMakeVisible (*inKnob);
    colorKnobList.add (inKnob.get());

    outCaption = addOwned<juce::Label> ("", "OUT");
    addAndMakeVisible (*outCaption);
    // Bound to the same parameter as driveKnob, so a refresh has to update both.
    outKnob = std::make_unique<sonderik::SK_ColorKnob> (dark, light, processor.drive);
    outKnob->setRange (0.0, 1.0, 0.0);
    outKnob->addListener (this);
    addAndMakeVisible (*outKnob);
    colorKnobList.add (outKnob.get());

    audioSettingsButton = std::make_unique<SK_TextButton> (light, light);
    addChildComponent (*audioSettingsButton);

    // The first entry is selected as a starting point. The sync must follow, so that a preset the
    // processor already has takes its place.
    presetMenu->selectPreset (0);
    syncPresetMenu();
    showPage (currentPage);
    syncControlLocks();
    // Added last so that it lies in front of the other children once it is made visible.
    addChildComponent (*aboutComponent);
}

// Previous, next, save and delete pass to the preset functions, and the switch writes its toggle
// state as 1 or 0. Buttons without a branch, such as randButton, are ignored.
void SK_Plugin_Window::buttonClicked (juce::Button* button)
{
    if (button == prevButton.get())       presetMenu->selectPrevious();
    else if (button == nextButton.get())  presetMenu->selectNext();
    else if (button == saveButton.get())  savePresetWithDialog();
    else if (button == delButton.get())   deleteCurrentPreset (presetMenu->presetPaths[presetMenu->currentIndex]);
    else if (button == productControls->hqSwitch.get())
        setParameterFromUI (processor.hq, button->getToggleState() ? 1.0f : 0.0f);
}

void SK_Plugin_Window::showPage (int page)
{
    // Clamped to the existing pages: with two pages, 5 becomes 1 and -1 becomes 0.
    page = juce::jlimit (0, (int) pageComponents.size() - 1, page);

    // All pages are hidden before the chosen one is shown, so the result does not depend on which
    // page was up before.
    for (auto& list : pageComponents)
        for (auto* comp : list)
            comp->setVisible (false);

    for (auto* comp : pageComponents[(size_t) page])
        comp->setVisible (true);

    currentPage = page;
    // Bounds are set for hidden widgets too, so each is in place when its page appears.
    productControls->driveKnob->setBounds (100, 200, 200, 20);
    productControls->freeSlider->setBounds (200, 200, 100, 20);
    productControls->hqSwitch->setBounds (100, 200, 40, 40);
    repaint();
}

void SK_Plugin_Window::refreshFromProcessor()
{
    copyControlLocksToProcessor();
    // No notification is sent, so the window's listener does not treat the refresh as a user's
    // move and write the value back. The knobs run from 0 to 1, the same range as the normalised
    // parameter values.
    productControls->driveKnob->setValue (processor.drive->getValue(), juce::dontSendNotification);
    inKnob->setValue (processor.gain->getValue(), juce::dontSendNotification);
    outKnob->setValue (processor.drive->getValue(), juce::dontSendNotification);
}

// Two sliders may map to one parameter. An unknown slider gives null, so callers have to check.
juce::AudioProcessorParameter* SK_Plugin_Window::getParameterForComponent (juce::Slider* slider)
{
    if (slider == productControls->driveKnob.get())  return processor.drive;
    if (slider == inKnob.get())                      return processor.gain;
    if (slider == outKnob.get())                     return processor.drive;
    return nullptr;
}

