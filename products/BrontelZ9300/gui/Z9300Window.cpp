// Brontel Z9300 window: construction.
#include "Z9300WindowControls.h"

#include "BinaryData.h"
#include "SK_EmbeddedResources.h"
#include "SK_Product.h"
#include "SK_ProductTexts.h"
#include "SK_Typefaces.h"

namespace
{
    // Looks embedded files up by their original file names, as used in the layout tables.
    const SK_EmbeddedResources embedded { BinaryData::originalFilenames, BinaryData::namedResourceList,
                                          BinaryData::namedResourceListSize, BinaryData::getNamedResource };
}

using namespace Z9300Window;
namespace L = Z9300WindowLayout;

// Defined where the type is complete, so code that only knows its forward declaration can still
// own one.
void SK_ProductWindowControlsDeleter::operator() (SK_ProductWindowControls* c) const noexcept  { delete c; }

// The result indexes both L::controls and the window's rows, which are filled in the same order;
// -1 means no such name, so test it before indexing.
int SK_ProductWindowControls::rowNamed (const char* name) noexcept
{
    for (int i = 0; i < L::numControls; ++i)
        if (std::strcmp (L::controls[i].name, name) == 0)
            return i;

    return -1;
}

//==============================================================================
juce::Image Z9300Window::loadImage (const char* fileName)
{
    return embedded.image (fileName);
}

std::unique_ptr<juce::Drawable> Z9300Window::loadDrawable (const char* fileName)
{
    return embedded.drawable (fileName);
}

namespace
{
    juce::String versionText()     { return "v" + SK_Product::version(); }

    juce::String aboutVersionText()
    {
        return versionText() + "\r\n(" + SK_ProductTexts::productBuildId() + ")";
    }

    juce::String aboutContentText()
    {
        const juce::String gap ("\r\n\r\n");
        return "Analog modeled vintage solid state guitar amplifier." + gap
             + "Circuit modelling, DSP and design: the Sonderik team." + gap
             + "Cabinet impulse responses: captured and prepared by Sonderik." + gap
             + "Licence terms, updates and support: www.sonderik.com";
    }

    juce::String glyph (juce::juce_wchar c)    { return juce::String::charToString (c); }

    bool isStandaloneApplication (const juce::AudioProcessor& p)
    {
        return p.wrapperType == juce::AudioProcessor::wrapperType_Standalone;
    }
}

//==============================================================================
SK_Plugin_Window::SK_Plugin_Window (Processor& p)
    : processor (p)
{
    currentPage = L::ampPage;

    aboutComponent = std::make_unique<sonderik::SK_NewAboutComponent>();
    settingsWindow = std::make_unique<sonderik::SK_SettingsWindow> (this, &processor.getSettings());
    settingsWindow->showIrPathLayout();

    // True only for a window opened in the processor's first half second: 499 ms gives true, 500
    // gives false.
    presetResyncPending = processor.getMillisecondsSinceCreation() < 500;
    displayedPresetName = processor.getCurrentPresetName();

    aboutComponent->setVersionText (aboutVersionText());
    aboutComponent->setContentText (aboutContentText());

    lookAndFeel = std::make_unique<pluginLookAndFeel>();
    // Set before the children are made, as several of them are handed this same look below.
    setLookAndFeel (lookAndFeel.get());
    lookAndFeel->setColourScheme (dark, light, 0.95f);
    randomGenerator.setSeed ((juce::int64) juce::Time::getMillisecondCounter());

    // ---- top bar
    logo = loadDrawable ("sonderik_logo.svg");

    // Without the drawable the window simply has no logo.
    if (logo != nullptr)
    {
        logo->replaceColour (juce::Colours::black, light);
        addAndMakeVisible (*logo);
    }

    createLogoMenu (light);
    createPresetMenu (arrow, light, true);

    createPresetBarButtons (light, dark, light);

    hqButton = std::make_unique<SK_TextButton> (light, light);
    hqButton->setName ("hqButton");
    hqButton->setButtonText ("HQ");
    hqButton->setFont (makeFont (getTypefaceBold(), 15.0f));
    hqButton->setClickingTogglesState (true);
    // Shows the parameter's state without reporting a click, so opening the window does not write
    // the parameter back.
    hqButton->setToggleState (processor.getParameterAt (Z9300Parameters::HQ)->getValue() > 0.5f, juce::dontSendNotification);
    hqButton->setTextColours (light.withAlpha (0.5f), light);
    hqButton->addListener (this);
    hqButton->setHelpText ("Oversampling");
    hqButton->setHelpPopupColours (dark, light, 0.85f);
    hqButton->setHelpPopupParent (true, this);
    addAndMakeVisible (*hqButton);

    pluginVersion = std::make_unique<juce::Label> ("pluginVersion", versionText());
    pluginVersion->setJustificationType (juce::Justification::centredRight);
    pluginVersion->setLookAndFeel (lookAndFeel.get());
    pluginVersion->setColour (juce::Label::textColourId, light);
    addAndMakeVisible (*pluginVersion);

    newsBell = std::make_unique<sonderik::SK_NewsFeedComponent> (light);
    newsBell->setName ("newsBell");
    newsBell->enableHelpPopup (this);
    newsBell->setHelpText ("News");
    newsBell->useLargeIcon();
    addChildComponent (*newsBell);
    newsBell->setVisible (processor.isNewsfeedEnabled());

    presetMenu->selectPreset (0);
    syncPresetMenu();

    // ---- pages
    backgroundImage = loadImage ("background_pedals_dark_hd_full.png");
    // One list per page, sized before anything is added, since the code below indexes it by page
    // number.
    pageComponents.assign ((size_t) L::numPages, {});
    productControls.reset (new SK_ProductWindowControls);
    auto& c = *productControls;

    // Makes one section's preset bar, hidden, and files it under its page. Look and lock query are
    // set before initialise, which hands the look on to the menu and selects a preset.
    auto makeSectionPresetBar = [this, &c] (SK_EffectsPresetSection& section, const char* folder, const char* menuName, int page)
    {
        auto* bar = addOwned<sonderik::SK_EffectsPresetToolbar> (section);
        bar->setName (juce::String (menuName).replace ("Menu", "Bar"));
        bar->setLookAndFeel (lookAndFeel.get());

        // A section preset leaves alone what is locked on the control or in the processor's table.
        bar->isLocked = [this] (const SK_NewFloatParameter& parameter)
        {
            // A parameter that belongs to no processor has index -1, and the table may be shorter
            // than the parameter list; both cases fall back to the parameter's own flag. The table
            // is read on each call, so later lock changes count.
            const int index = parameter.getParameterIndex();
            return parameter.locked
                || (juce::isPositiveAndBelow (index, (int) processor.parameterLocks.size())
                    && processor.parameterLocks[(size_t) index]);
        };

        bar->initialise (juce::File (processor.getSettings().presetsRoot).getChildFile (folder).getFullPathName(),
                         menuName, &c.pageBackgrounds[(size_t) page]);
        addChildComponent (*bar);
        pageComponents[(size_t) page].add (bar);
        return bar;
    };

    // Children added later lie in front, so the order within a page matters: background, cabinet
    // browsers, table controls, then the preset bar. All are added hidden.
    for (int page : L::pageCreationOrder)
    {
        const auto& pageRow = L::pages[(size_t) page];
        c.pageImages[(size_t) page] = loadImage (pageRow.image);

        auto& background = c.pageBackgrounds[(size_t) page];
        background.setName (pageRow.backgroundName);
        addChildComponent (background);
        pageComponents[(size_t) page].add (&background);

        if (page == L::cabinetPage)
        {
            auto& dualCab = processor.getDualCab();

            for (int side = 0; side < 2; ++side)
            {
                auto* browser = addOwned<sonderik::SK_CabLoaderList> (side == 0 ? dualCab.cabA : dualCab.cabB);
                browser->setName ("cabLoaderList" + juce::String (side));
                // This replaces the folder the browser opened in its constructor; if the channel's
                // impulseChanged flag is raised, syncToCurrentFile takes it back to the file in
                // use.
                browser->setRootFolder (processor.getSettings().irFilesPath);
                addChildComponent (*browser);
                pageComponents[(size_t) page].add (browser);
                c.cabinetBrowsers[(size_t) side] = browser;
            }
        }

        // The whole table is scanned for every page, so the rows of one page need not be adjacent;
        // their order in the table is their stacking order.
        for (int i = 0; i < L::numControls; ++i)
        {
            const auto& row = L::controls[i];

            if (row.page != page)
                continue;

            // Stays null for a row without a parameter, hence the null tests in the cases below.
            auto* parameter = row.parameter != L::noParameter ? processor.getParameterAt (row.parameter) : nullptr;
            juce::Component* control = nullptr;

            // Every case must set control, because it is used without a test after the switch.
            switch (row.kind)
            {
                case L::Kind::knob:
                {
                    auto* knob = addOwned<sonderik::FilmStripKnob> (loadImage (row.image), row.frames, row.horizontal, parameter);
                    knob->setSliderStyle (row.slider == L::Slider::bandSelector ? juce::Slider::LinearVertical
                                                                                : juce::Slider::RotaryVerticalDrag);
                    knob->setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
                    knob->setTextValueSuffix ({});
                    knob->addListener (this);

                    // Over the range 0 to 1, a step of 0.5 gives three positions (0, 0.5, 1), 1/7
                    // gives eight, and 0 leaves the knob continuous.
                    const double interval = row.slider == L::Slider::bandSelector ? 0.5
                                          : row.slider == L::Slider::eightSteps   ? 1.0 / 7.0
                                                                                  : 0.0;
                    knob->setRange (0.0, 1.0, interval);

                    // Double-click returns to the parameter's default, except on band selectors
                    // and on knobs that have no parameter.
                    if (row.slider != L::Slider::bandSelector && parameter != nullptr)
                        knob->setDoubleClickReturnValue (true, parameter->getDefaultValue());

                    knobList.add (knob);
                    control = knob;
                    break;
                }

                case L::Kind::animation:
                {
                    auto* lamp = addOwned<SK_Animation> (loadImage (row.image), row.frames);
                    lamp->setSliderStyle (juce::Slider::RotaryVerticalDrag);
                    lamp->setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
                    lamp->setTextValueSuffix ({});
                    // Three lamp states: 0, 0.5 and 1.
                    lamp->setRange (0.0, 1.0, 0.5);
                    animationList.add (lamp);
                    control = lamp;
                    break;
                }

                case L::Kind::button:
                {
                    auto* button = addOwned<sonderik::SK_ImageButton> (parameter);

                    // As in juce::ImageButton, the empty middle image makes a hovered button keep
                    // its normal picture, and the down image also shows while the button is
                    // toggled on.
                    if (row.image != nullptr)
                        button->setImages (true, true, true,
                                           loadImage (row.image), 1.0f, transparent,
                                           {}, 1.0f, transparent,
                                           loadImage (row.downImage), 1.0f, transparent);

                    button->setClickingTogglesState (true);
                    button->addListener (this);
                    button->contextMenuEnabled = parameter != nullptr;

                    if (row.click == L::Click::noiseBand)
                    {
                        // Indexed by row.side, so a noise band row must have side 0, 1 or 2: 0
                        // joins the button below, 1 both neighbours, 2 the one above.
                        static constexpr int edges[] = {
                            juce::Button::ConnectedOnBottom,
                            juce::Button::ConnectedOnTop | juce::Button::ConnectedOnBottom,
                            juce::Button::ConnectedOnTop
                        };
                        button->setRadioGroupId (L::noiseBandRadioGroup);
                        button->setConnectedEdges (edges[row.side]);

                        // Copied into the lambda, which runs long after this loop has ended.
                        const float bandValue = L::noiseBandValues[(size_t) row.side];
                        // The three buttons share one parameter: each click writes its own fixed
                        // value, then tells the listeners, which setValue does not do. The radio
                        // group releases the other two.
                        button->onClick = [this, bandValue]
                        {
                            auto* band = processor.getParameterAt (Z9300Parameters::NGBAND);
                            band->setValue (bandValue);
                            band->sendValueChangedMessageToListeners (bandValue);
                        };
                    }

                    buttonList.add (button);
                    control = button;
                    break;
                }
            }

            control->setName (row.name);
            control->setAlpha (layoutEditMode ? 0.5f : 1.0f);
            addChildComponent (*control);
            pageComponents[(size_t) page].add (control);
            // Stored under the table's own index, so what rowNamed returns finds the control here.
            c.rows[(size_t) i] = control;
        }

        // Only these two pages get a bar; the pointers are set once their page is built.
        if (page == L::tenBandPage)
            c.tenBandPresetBar = makeSectionPresetBar (processor.eqTenSection, "EQ Ten/", "eqBoostPresetMenu", page);
        else if (page == L::fiveBandPage)
            c.fiveBandPresetBar = makeSectionPresetBar (processor.eqFiveSection, "EQ Five/", "eqFivePresetMenu", page);
    }

    // Holds a reference into the object owned by productControls, so it must not be called once
    // that object is gone.
    showSectionModifiedMarks = [&c]
    {
        for (auto* bar : { c.tenBandPresetBar, c.fiveBandPresetBar })
            if (bar != nullptr)
                bar->showModifiedMark();
    };

    // ---- bottom bar: section buttons
    for (size_t s = 0; s < L::sections.size(); ++s)
    {
        const auto& section = L::sections[s];
        auto* button = addOwned<sonderik::SK_EffectsCircleButton> (dark, light, red);
        button->setName (juce::String (section.caption) + " section");
        button->setParameter (processor.getParameterAt (section.powerParameter));
        button->setClickingTogglesState (true);
        button->setRadioGroupId (L::sectionRadioGroup);
        // The page is copied into the lambda. The radio group keeps one section lit while onClick
        // shows its page.
        button->onClick = [this, page = section.page] { showPage (page); };
        addAndMakeVisible (*button);
        sectionButtons.add (button);
        c.sectionButtons[s] = button;

        // Amp is lit first as a fallback; the stored page's button takes over below.
        if (section.page == L::ampPage)
            button->setToggleState (true, juce::dontSendNotification);

        auto* caption = addOwned<SK_ResizableLabel> (juce::String(), juce::String());
        caption->setText (section.caption, juce::dontSendNotification);
        caption->setJustificationType (juce::Justification::centred);
        caption->setColour (juce::Label::textColourId, light);
        addAndMakeVisible (*caption);
        sectionCaptions.add (caption);
    }

    // A stored page outside the six shows the amp.
    const int storedPage = processor.getCurrentPage();
    const int firstPage = juce::isPositiveAndBelow (storedPage, L::numPages) ? storedPage : L::ampPage;

    // Buttons are found by page because their order in the bar need not be the page order.
    // Lighting one releases the others in its radio group.
    for (size_t s = 0; s < L::sections.size(); ++s)
        if (L::sections[s].page == firstPage)
            c.sectionButtons[s]->setToggleState (true, juce::dontSendNotification);

    // Needed because the toggles above send no notification and so never run onClick.
    showPage (firstPage);

    // ---- IN and OUT
    auto makeGainKnob = [this] (int parameterIndex, const char* name)
    {
        auto knob = std::make_unique<sonderik::SK_ColorKnob> (dark, light, processor.getParameterAt (parameterIndex));
        knob->setName (name);
        knob->addListener (this);
        knob->setRange (0.0, 1.0, 0.0);
        // Double-click goes to the middle of the range, whatever the parameter's own default is.
        knob->setDoubleClickReturnValue (true, 0.5);
        knob->enableContextMenu();
        knob->useDarkCapStyle();
        return knob;
    };

    // Captions and the two gain knobs are not entered in pageComponents, so they belong to no
    // page.
    auto makeCaption = [this] (const char* text)
    {
        auto* caption = addOwned<SK_ResizableLabel> (juce::String(), juce::String());
        caption->setText (text, juce::dontSendNotification);
        caption->setJustificationType (juce::Justification::centred);
        caption->setColour (juce::Label::textColourId, light);
        addAndMakeVisible (*caption);
        return caption;
    };

    inCaption = makeCaption ("IN");
    inKnob = makeGainKnob (Z9300Parameters::IGAIN, "inKnob");
    addAndMakeVisible (*inKnob);
    colorKnobList.add (inKnob.get());

    outCaption = makeCaption ("OUT");
    outKnob = makeGainKnob (Z9300Parameters::OGAIN, "outKnob");
    addAndMakeVisible (*outKnob);
    colorKnobList.add (outKnob.get());

    audioSettingsButton = std::make_unique<SK_TextButton> (light, light);
    audioSettingsButton->setName ("audioSettingsButton");
    audioSettingsButton->setButtonText (glyph (0xf013));
    audioSettingsButton->setFont (makeFont (getTypefaceIcons(), 30.0f));
    audioSettingsButton->addListener (this);
    audioSettingsButton->onClick = [] { openAudioSettings(); };
    addChildComponent (*audioSettingsButton);
    // Made in every build but shown only when the processor runs as a standalone application.
    audioSettingsButton->setVisible (isStandaloneApplication (processor));

    // Runs after all pages are built, so it reaches every film-strip knob; the IN and OUT knobs
    // are in a separate list and get their context menu in makeGainKnob.
    for (int i = knobList.size(); --i >= 0;)
    {
        knobList[i]->enableValuePopup (true, true, this);
        knobList[i]->enableContextMenu();
    }

    // Comes once the controls exist, so that they can take on their lock state.
    syncControlLocks();
    // Added last so that, when shown, it lies in front of the children added before it.
    addChildComponent (*aboutComponent);
}
