// Dravik Morrel window: construction.
#include "MorrelWindowControls.h"

#include "BinaryData.h"
#include "SK_Product.h"
#include "SK_StandaloneServices.h"
#include "SK_ProductTexts.h"
#include "SK_Typefaces.h"
#include "SK_WindowHelpers.h"

#include <cstring>

using namespace MorrelWindow;
namespace L = MorrelWindowLayout;

// Builds the whole plugin window: header, preset bar, four pages, section buttons, gain knobs and
// meters. The page widgets come from the rows of L::controls, and each is stored under its row
// number in the SK_ProductWindowControls record, so that rowOf can later trace a widget back to
// its row and parameter. That record must exist before the pages are filled, and the look-and-feel
// before the widgets that are handed a pointer to it. Pictures are found by file name among the
// embedded resources, and a missing one yields an empty result instead of stopping construction.
void SK_ProductWindowControlsDeleter::operator() (SK_ProductWindowControls* c) const noexcept  { delete c; }

// Exact, case-sensitive search of the table; `name` must not be null because strcmp reads it. The
// result also indexes the record's `rows`, and -1 for an unknown name can go straight into rowAs,
// which turns it into null.
int SK_ProductWindowControls::rowNamed (const char* name) noexcept
{
    for (int i = 0; i < L::numControls; ++i)
        if (std::strcmp (L::controls[i].name, name) == 0)
            return i;

    return -1;
}

//==============================================================================
namespace
{
    // BinaryData looks data up by a mangled identifier, while the layout holds real file names.
    // The two lists run in parallel, so the index found in originalFilenames picks the identifier:
    // "morrel_page_eq.png" leads to morrel_page_eq_png.
    const char* findResource (const char* fileName, int& size)
    {
        for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
            if (std::strcmp (BinaryData::originalFilenames[i], fileName) == 0)
                return BinaryData::getNamedResource (BinaryData::namedResourceList[i], size);

        // Sets the size on failure too, so that it never disagrees with the null pointer.
        size = 0;
        return nullptr;
    }
}

// Accepts a null name, which findResource could not, since it compares with strcmp. A null or
// unknown name gives an invalid Image.
juce::Image MorrelWindow::loadImage (const char* fileName)
{
    int size = 0;
    auto* data = fileName != nullptr ? findResource (fileName, size) : nullptr;

    // The cache shares one decoded strip between the knobs that use it.
    return data != nullptr ? juce::ImageCache::getFromMemory (data, size) : juce::Image();
}

// Unlike loadImage, this needs a non-null name. The caller owns the result, which is null when the
// resource is missing or cannot be parsed as a drawing.
std::unique_ptr<juce::Drawable> MorrelWindow::loadDrawable (const char* fileName)
{
    int size = 0;
    auto* data = findResource (fileName, size);
    return data != nullptr ? juce::Drawable::createFromImageData (data, (size_t) size) : nullptr;
}

namespace
{
    juce::String versionText()     { return " - v" + SK_Product::version(); }
    const juce::String lineBreak ("\r\n");

    juce::String aboutVersionText()
    {
        return "v" + SK_Product::version() + lineBreak + "(" + SK_ProductTexts::productBuildId() + ")";
    }

    juce::String aboutContentText()
    {
        juce::String text ("Analog modeled brutal preamplifier pedal.");

        // Each non-empty part is set off by a blank line, and an empty one adds nothing, so no
        // stray gap appears. The explicit UTF-8 pointer is needed because juce::String takes a
        // plain char pointer as ASCII.
        for (auto* part : { SK_ProductWindow::aboutCreditLines, SK_ProductWindow::aboutSupportLine })
            if (*part != 0)
                text << lineBreak << lineBreak << juce::String (juce::CharPointer_UTF8 (part));

        return text;
    }

    juce::String glyph (juce::juce_wchar c)    { return juce::String::charToString (c); }

    bool isStandaloneApplication (const juce::AudioProcessor& p)
    {
        return p.wrapperType == juce::AudioProcessor::wrapperType_Standalone;
    }

    // The window owns the label through addOwned; the returned pointer is only for later access
    // and must not be deleted.
    SK_ResizableLabel* makeCaption (SK_Plugin_Window& window, const char* text)
    {
        auto* caption = window.addOwned<SK_ResizableLabel> (juce::String(), juce::String());
        caption->setText (text, juce::dontSendNotification);
        caption->setJustificationType (juce::Justification::centred);
        caption->setColour (juce::Label::textColourId, light);
        window.addAndMakeVisible (*caption);
        return caption;
    }
}

//==============================================================================
SK_Plugin_Window::SK_Plugin_Window (Processor& p)
    : processor (p)
{
    // Set before the pages are built because showPage reads it at the end of the page setup.
    currentPage = L::preampPage;

    aboutComponent = std::make_unique<sonderik::SK_NewAboutComponent>();
    settingsWindow = std::make_unique<sonderik::SK_SettingsWindow> (this, &processor.getSettings());
    // Created ahead of the page loop, which writes images, backgrounds and widget pointers into it
    // through `c`.
    productControls.reset (new SK_ProductWindowControls);
    auto& c = *productControls;

    // True only if the window opens within half a second of the processor's creation: 499 ms sets
    // it, 500 ms does not.
    presetResyncPending = processor.getMillisecondsSinceCreation() < 500;
    displayedPresetName = processor.getCurrentPresetName();

    aboutComponent->setContentText (aboutContentText());
    aboutComponent->setVersionText (aboutVersionText());
    settingsWindow->showPresetsOnlyLayout();

    // The window keeps ownership; the setLookAndFeel calls below pass on a bare pointer, so this
    // object has to outlive the widgets that use it.
    lookAndFeel = std::make_unique<pluginLookAndFeel>();
    setLookAndFeel (lookAndFeel.get());
    lookAndFeel->setColourScheme (dark, light, 0.95f);
    // Seeds the generator that the random button draws from, so separate windows do not repeat one
    // sequence.
    randomGenerator.setSeed ((juce::int64) juce::Time::getMillisecondCounter());

    // ---- header
    logo = loadDrawable (L::logoImage);

    // The logo is optional: without it the rest of the window is still built.
    if (logo != nullptr)
    {
        addAndMakeVisible (*logo);
        logo->replaceColour (juce::Colours::black, light);
    }

    logoMenu = std::make_unique<sonderik::SK_ComboBox> ("logoMenu");
    addAndMakeVisible (*logoMenu);
    logoMenu->addListener (this);
    logoMenu->setEditableText (false);
    logoMenu->setLookAndFeel (lookAndFeel.get());
    // Hides the box, its outline, button and arrow, so that of these parts only the text keeps a
    // visible colour.
    for (auto id : { juce::ComboBox::backgroundColourId, juce::ComboBox::outlineColourId,
                     juce::ComboBox::buttonColourId, juce::ComboBox::arrowColourId })
        logoMenu->setColour (id, transparent);
    logoMenu->setColour (juce::ComboBox::textColourId, logoMenuText);
    logoMenu->bubbleParent = this;
    logoMenu->bubbleEnabled = true;
    logoMenu->helpText = "Options";
    populateLogoMenu();

    presetMenu = std::make_unique<sonderik::SK_PresetMenu>();
    presetMenu->scanFolder (processor.getSettings().getPresetsPath());
    addAndMakeVisible (*presetMenu);
    presetMenu->setName ("presetMenu");
    presetMenu->addListener (this);
    presetMenu->setEditableText (false);
    presetMenu->setJustificationType (juce::Justification::centred);
    presetMenu->setLookAndFeel (lookAndFeel.get());
    for (auto id : { juce::ComboBox::backgroundColourId, juce::ComboBox::outlineColourId, juce::ComboBox::buttonColourId })
        presetMenu->setColour (id, transparent);
    presetMenu->setColour (juce::ComboBox::arrowColourId, light);
    presetMenu->setColour (juce::ComboBox::textColourId, light);
    presetMenu->setTextWhenNothingSelected ("Default");
    presetMenu->selectPreset (0);
    syncPresetMenu();

    createPresetBarButtons (light, dark, light);

    hqButton = std::make_unique<SK_TextButton> (light, light);
    addAndMakeVisible (*hqButton);
    hqButton->setName ("hqButton");
    hqButton->setButtonText ("HQ");
    hqButton->setFont (makeFont (getTypefaceBold(), 15.0f));
    // JUCE flips the toggle state before it calls the listeners, so buttonClicked reads the new
    // state, not the old one.
    hqButton->setClickingTogglesState (true);
    hqButton->setTextColours (light.withAlpha (0.5f), light);
    hqButton->addListener (this);
    hqButton->setHelpText ("Oversampling");
    hqButton->setHelpPopupColours (dark, light, 0.85f);
    hqButton->setHelpPopupParent (true, this);

    pluginVersion = std::make_unique<juce::Label> ("pluginVersion", versionText());
    addAndMakeVisible (*pluginVersion);
    pluginVersion->setJustificationType (juce::Justification::centred);
    pluginVersion->setLookAndFeel (lookAndFeel.get());
    pluginVersion->setColour (juce::Label::textColourId, light);

    newsBell = std::make_unique<sonderik::SK_NewsFeedComponent> (light);
    newsBell->setName ("newsBell");
    // Added hidden, then shown only if the processor has the news feed enabled.
    addChildComponent (*newsBell);
    newsBell->setVisible (processor.isNewsfeedEnabled());
    newsBell->enableHelpPopup (this);
    newsBell->setHelpText ("News");
    newsBell->useLargeIcon();

    // ---- pages
    backgroundImage = loadImage (L::backgroundImage);
    // One empty list per page, needed before the loop indexes into it.
    pageComponents.assign ((size_t) L::numPages, {});

    // Both preamp pictures stay in the record, so a change of the FX loop can swap them without a
    // new lookup.
    c.preampImage = loadImage (L::pages[(size_t) L::preampPage].image);
    c.preampFxLoopImage = loadImage (L::preampFxLoopImage);

    for (int page = 0; page < L::numPages; ++page)
    {
        const auto& pageRow = L::pages[(size_t) page];
        c.pageImages[(size_t) page] = loadImage (pageRow.image);

        if (page == L::preampPage)
        {
            // Picks the picture that matches the parameter at opening; exactly 0.5 counts as on.
            // fxLoopShown remembers the choice, so a later change can be detected.
            c.fxLoopShown = processor.getParameterAt (MorrelParameters::MRFX)->getValue() >= 0.5f;
            c.pageImages[(size_t) page] = c.fxLoopShown ? c.preampFxLoopImage : c.preampImage;
        }

        auto& background = c.pageBackgrounds[(size_t) page];
        // Added before the page's controls so that it lies behind them. The record holds it by
        // value, and the page list keeps only its address.
        addChildComponent (background);
        background.setName (pageRow.backgroundName);
        background.lockPosition();
        pageComponents[(size_t) page].add (&background);

        // Walks the whole table for each page, so `i` remains the table-wide row number that
        // `c.rows` is indexed by, not a position within the page.
        for (int i = 0; i < L::numControls; ++i)
        {
            const auto& row = L::controls[i];

            if (row.page != page)
                continue;

            auto* parameter = row.parameter != L::noParameter ? processor.getParameterAt (row.parameter) : nullptr;
            juce::Component* control = nullptr;

            switch (row.kind)
            {
                case L::Kind::knob:
                {
                    auto* knob = addOwned<sonderik::FilmStripKnob> (loadImage (row.image), row.frames, false, parameter);
                    knob->setSliderStyle (juce::Slider::RotaryVerticalDrag);
                    knob->setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
                    knob->setTextValueSuffix ({});
                    knob->setLookAndFeel (lookAndFeel.get());
                    knob->addListener (this);
                    // A short strip gets one step per frame: the 7-frame cabinet selector moves in
                    // steps of 1/6. A 128-frame strip gets interval 0, which means continuous. A
                    // strip needs at least two frames, or the division has a zero divisor.
                    knob->setRange (0.0, 1.0, row.frames < 128 ? 1.0 / (double) (row.frames - 1) : 0.0);
                    // The parameter is used without a null check, so each knob row must name a
                    // real one. A double-click or an Alt-click returns to the default.
                    knob->setDoubleClickReturnValue (true, parameter->getDefaultValue(), juce::ModifierKeys::altModifier);

                    // Leaves out the stepped cabinet selector, whose strip has 7 frames.
                    if (row.frames == 128)
                        knob->enableValuePopup (true, true, this);

                    if (row.parameterMenu)
                        knob->enableContextMenu();

                    knobList.add (knob);
                    control = knob;
                    break;
                }

                case L::Kind::light:
                {
                    // Lights get neither a parameter nor a listener, so they only display and
                    // cannot write a value back.
                    auto* lamp = addOwned<SK_Animation> (loadImage (row.image), row.frames);
                    lamp->setSliderStyle (juce::Slider::RotaryVerticalDrag);
                    lamp->setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
                    lamp->setTextValueSuffix ({});
                    // A step of 0.5 leaves three positions, 0, 0.5 and 1; the other lights have a
                    // continuous range.
                    lamp->setRange (0.0, 1.0, row.shows == L::Shows::onWhenNonZero ? 0.5 : 0.0);
                    animationList.add (lamp);
                    control = lamp;
                    break;
                }

                case L::Kind::button:
                {
                    // No bound parameter, so no parameter menu on a switch.
                    auto* button = addOwned<sonderik::SK_ImageButton> (nullptr);

                    // The seven cabinet select rows have no picture. They share their bounds with
                    // the cabinet lights and come later in the table, so they lie on top and take
                    // the clicks.
                    if (row.image != nullptr)
                        button->setImages (true, true, true,
                                           loadImage (row.image), 1.0f, transparent,
                                           {}, 1.0f, transparent,
                                           loadImage (row.downImage), 1.0f, transparent, 0.0f);

                    button->addListener (this);
                    // Only toggle rows change state on a click. For flip rows the handler works
                    // from the parameter's value instead.
                    button->setClickingTogglesState (row.click == L::Click::toggle);

                    if (row.click == L::Click::cabinetSelect)
                        button->setRadioGroupId (L::cabinetRadioGroup, juce::dontSendNotification);

                    buttonList.add (button);
                    control = button;
                    break;
                }
            }

            // Each Kind must have a case above that sets `control`; a new Kind without one would
            // arrive here as null.
            control->setName (row.name);
            control->setAlpha (1.0f);
            addChildComponent (*control);
            pageComponents[(size_t) page].add (control);
            // This entry is what lets rowOf find the row, and through it the parameter, when the
            // widget is used.
            c.rows[(size_t) i] = control;
        }
    }

    // ---- bottom row: section buttons
    for (size_t s = 0; s < L::sections.size(); ++s)
    {
        const auto& section = L::sections[s];
        auto* button = addOwned<sonderik::SK_EffectsCircleButton> (dark, light, red);
        button->setName (juce::String (section.caption) + " section");
        button->setParameter (processor.getParameterAt (section.powerParameter));
        button->updateLitState (L::sectionLitThresholdAtStart);
        button->setClickingTogglesState (true);
        button->setRadioGroupId (L::sectionRadioGroup);
        // Copies the page number into the callback, because `section` is a reference local to this
        // loop.
        button->onClick = [this, page = section.page] { showPage (page); };
        addAndMakeVisible (*button);
        sectionButtons.add (button);
        // Stored by display order but read by page number just below. This works because the
        // sections are listed in page order, 0 to 3; reordering them would select the wrong
        // button.
        c.sectionButtons[s] = button;
        sectionCaptions.add (makeCaption (*this, section.caption));
    }

    // The window always opens on the preamp.
    c.sectionButtons[(size_t) L::preampPage]->setToggleState (true, juce::dontSendNotification);
    // The toggle above sends no notification, so onClick does not run and the page has to be shown
    // explicitly, after all pages are filled.
    showPage (currentPage);

    // ---- IN and OUT
    auto makeGainKnob = [this] (int parameterIndex, const char* name)
    {
        // These two knobs stand outside the control table and are held by their own members, so
        // getParameterForComponent checks for them by pointer.
        auto knob = std::make_unique<sonderik::SK_ColorKnob> (dark, light, processor.getParameterAt (parameterIndex));
        knob->setName (name);
        knob->addListener (this);
        knob->setRange (0.0, 1.0, 0.0);
        // Returns to the middle of the range, not to the parameter's own default as the page knobs
        // do.
        knob->setDoubleClickReturnValue (true, 0.5, juce::ModifierKeys::altModifier);
        knob->enableContextMenu();
        knob->useDarkCapStyle();
        return knob;
    };

    inCaption = makeCaption (*this, "IN");
    inKnob = makeGainKnob (MorrelParameters::IGAIN, "inputGainKnob");
    addAndMakeVisible (*inKnob);
    colorKnobList.add (inKnob.get());

    outCaption = makeCaption (*this, "OUT");
    outKnob = makeGainKnob (MorrelParameters::OGAIN, "outputGainKnob");
    addAndMakeVisible (*outKnob);
    colorKnobList.add (outKnob.get());

    audioSettingsButton = std::make_unique<SK_TextButton> (light, light);
    addChildComponent (*audioSettingsButton);
    audioSettingsButton->setName ("audioSettingsButton");
    audioSettingsButton->setButtonText (glyph (0xf013));
    audioSettingsButton->setFont (makeFont (getTypefaceIcons(), 30.0f));
    audioSettingsButton->addListener (this);
    // The work is done here; the listener call also reaches buttonClicked, which finds no table
    // row for this button.
    audioSettingsButton->onClick = [] { SK_StandaloneServices::showAudioSettings(); };
    audioSettingsButton->setVisible (isStandaloneApplication (processor));

    // ---- meters
    for (auto id : { LevelMeterLookAndFeel::lmBackgroundColour, LevelMeterLookAndFeel::lmTextColour,
                     LevelMeterLookAndFeel::lmTicksColour, LevelMeterLookAndFeel::lmMeterBackgroundColour,
                     LevelMeterLookAndFeel::lmMeterOutlineColour, LevelMeterLookAndFeel::lmBackgroundClipColour })
        c.meterLookAndFeel.setColour (id, transparent);
    // The bar runs from green through yellow to red as the level rises.
    c.meterLookAndFeel.setColour (LevelMeterLookAndFeel::lmMeterGradientLowColour, juce::Colour (0xff25a82c));
    c.meterLookAndFeel.setColour (LevelMeterLookAndFeel::lmMeterGradientMidColour, juce::Colour (0xffd5b841));
    c.meterLookAndFeel.setColour (LevelMeterLookAndFeel::lmMeterGradientMaxColour, juce::Colour (0xffa82825));

    c.inputLevelMeter.setName ("inputLevelMeter");
    c.inputLevelMeter.setLookAndFeel (&c.meterLookAndFeel);
    // The meter keeps a pointer into the processor, which outlives its editor.
    c.inputLevelMeter.setMeterSource (&processor.inputMeter);
    addAndMakeVisible (c.inputLevelMeter);

    c.outputLevelMeter.setName ("outputLevelMeter");
    c.outputLevelMeter.setLookAndFeel (&c.meterLookAndFeel);
    c.outputLevelMeter.setMeterSource (&processor.outputMeter);
    addAndMakeVisible (c.outputLevelMeter);

    // Runs last among the control setup, once the page and gain knobs exist.
    syncControlLocks();
    // Added after everything else so that it covers the window when shown; it starts hidden.
    addChildComponent (*aboutComponent);
}
