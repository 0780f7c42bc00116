// Kestrane window: construction.
#include "KestraneWindowControls.h"

#include "BinaryData.h"
#include "SK_EmbeddedResources.h"
#include "SK_ProductTexts.h"
#include "SK_Typefaces.h"

namespace
{
    // Pairs the two parallel BinaryData name tables with the lookup function, so pictures can be
    // requested by their file names. Both loaders below go through this one object.
    const SK_EmbeddedResources embedded { BinaryData::originalFilenames, BinaryData::namedResourceList,
                                          BinaryData::namedResourceListSize, BinaryData::getNamedResource };
}

using namespace KestraneWindow;
namespace L = KestraneWindowLayout;

// Deleting needs the complete type, which is available in this source file, where the constructor
// also allocates the object.
void SK_ProductWindowControlsDeleter::operator() (SK_ProductWindowControls* c) const noexcept  { delete c; }

//==============================================================================
juce::Image KestraneWindow::loadImage (const char* fileName)
{
    return embedded.image (fileName);
}

std::unique_ptr<juce::Drawable> KestraneWindow::loadDrawable (const char* fileName)
{
    return embedded.drawable (fileName);
}

namespace
{
    juce::String versionText()     { return SK_Product::name() + " - v" + SK_Product::version(); }

    // Joins description, credits and support text with a blank line between them. The first piece
    // is wrapped in a juce::String so that + concatenates text instead of trying to add character
    // pointers.
    juce::String aboutContentText()
    {
        const juce::String gap ("\r\n\r\n");
        return juce::String (SK_ProductWindow::aboutDescription) + gap + SK_ProductWindow::aboutCredits + gap
             + SK_ProductWindow::aboutSupport;
    }

    // Must stay in step with stripFrames: a knob gets its picture from here and its frame count
    // from there, and a mismatch would cut the strip at the wrong places. Both send an unlisted
    // strip value to the small knob.
    const char* stripName (L::Strip strip)
    {
        switch (strip)
        {
            case L::Strip::large:  return "kestrane_knob_large.png";
            case L::Strip::input:  return "kestrane_knob_input.png";
            case L::Strip::small:
            default:               return "kestrane_knob_small.png";
        }
    }

    int stripFrames (L::Strip strip)
    {
        return strip == L::Strip::large ? L::largeFrames : strip == L::Strip::input ? L::inputFrames : L::smallFrames;
    }

    // Appearance of one image button. A null picture name means nothing is drawn, and a null
    // tooltip means none is set. There is no separate hover picture, only a hover opacity, because
    // JUCE falls back to the normal image.
    struct ButtonLook
    {
        const char* normal;  float normalOpacity;
        float overOpacity;
        const char* down;    float downOpacity;
        bool rescale, toggles;
        const char* tooltip;
    };

    constexpr ButtonLook tabLook          { nullptr, 0.8f, 0.8f, nullptr, 0.8f, false, true, nullptr };
    constexpr ButtonLook modRateLook      { "kestrane_mod_rate_hz.png", 1.0f, 1.0f, "kestrane_mod_rate_sync.png", 1.0f, true, true, nullptr };
    // Both states use the same picture, so opacity alone tells them apart: 0.5 when off, 0.8 under
    // the mouse, 1.0 when pressed or toggled on.
    constexpr ButtonLook modBoostLook     { "kestrane_mod_boost.png", 0.5f, 0.8f, "kestrane_mod_boost.png", 1.0f, true, true, nullptr };
    constexpr ButtonLook tapMuteLook      { "kestrane_tap_a.png", 1.0f, 0.8f, "kestrane_tap_b.png", 1.0f, true, true, "Mute Tap" };

    // A momentary button without pictures. The opacities have no visible effect here.
    constexpr ButtonLook clickArea (const char* tooltip)  { return { nullptr, 0.8f, 0.8f, nullptr, 0.8f, false, false, tooltip }; }
}

//==============================================================================
SK_Plugin_Window::SK_Plugin_Window (Processor& p)
    : processor (p)
{
    currentPage = L::mainPage;

    aboutComponent = std::make_unique<sonderik::SK_NewAboutComponent>();
    settingsWindow = std::make_unique<sonderik::SK_SettingsWindow> (this, &processor.getSettings());
    displayedPresetName = processor.getCurrentPresetName();

    // Settings: the presets folder and the legacy-parameters switch only.
    auto& settingsPanel = settingsWindow->panel;
    settingsPanel.showLegacySwitch = true;
    settingsPanel.showSettingsRow = false;
    settingsPanel.showPresetsRow = true;
    settingsPanel.showSamplesRow = false;
    settingsPanel.showIrRow = false;
    settingsPanel.applyRowVisibility();

    aboutComponent->setVersionText ("v" + SK_Product::version() + "\r\n("
                                    + SK_ProductTexts::productBuildId() + ")");
    aboutComponent->setContentText (aboutContentText());

    lookAndFeel = std::make_unique<pluginLookAndFeel>();
    // JUCE does not take ownership of a look-and-feel. The window, the version label, the knobs
    // and the echo selector all refer to this object, so they must be detached or destroyed before
    // it is.
    setLookAndFeel (lookAndFeel.get());
    lookAndFeel->setColourScheme (theme, text, 0.85f);
    randomGenerator.setSeed ((juce::int64) juce::Time::getMillisecondCounter());

    // Has to exist before the pictures and body controls are set up, since everything below stores
    // into it through c.
    productControls.reset (new SK_ProductWindowControls);
    auto& c = *productControls;

    // ---- header: the vector logo lies under the logo menu
    logo = loadDrawable ("kestrane_logo.svg");

    // A drawable that could not be loaded is simply left out. Otherwise its black parts take the
    // theme colour, and it ignores the mouse so that clicks reach the menu.
    if (logo != nullptr)
    {
        logo->replaceColour (juce::Colours::black, theme);
        logo->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (*logo);
    }

    createLogoMenu (theme);
    createPresetMenu (text, theme, false);
    presetMenu->selectPreset (0);
    syncPresetMenu();

    createPresetBarButtons (theme, theme, text);

    hqButton = std::make_unique<SK_TextButton> (theme, theme);
    hqButton->setName ("hqButton");
    hqButton->setButtonText ("HQ");
    hqButton->setFont (makeFont (getTypefaceBold(), 15.0f));
    hqButton->setTextColours (theme.withAlpha (0.5f), theme);
    hqButton->addListener (this);
    hqButton->setClickingTogglesState (true);
    hqButton->setHelpText ("Oversampling");
    hqButton->setHelpPopupColours (theme, text, 0.85f);
    hqButton->setHelpPopupParent (true, this);
    addAndMakeVisible (*hqButton);

    pluginVersion = std::make_unique<juce::Label> ("pluginVersion", versionText());
    pluginVersion->setJustificationType (juce::Justification::right);
    pluginVersion->setLookAndFeel (lookAndFeel.get());
    pluginVersion->setColour (juce::Label::textColourId, theme);
    addAndMakeVisible (*pluginVersion);

    newsBell = std::make_unique<sonderik::SK_NewsFeedComponent> (text);
    newsBell->setName ("newsBell");
    newsBell->enableHelpPopup (this);
    newsBell->setHelpText ("News");
    newsBell->useLargeIcon();
    addChildComponent (*newsBell);
    // The bell was added hidden and appears only if the processor has the news feed enabled.
    newsBell->setVisible (processor.isNewsfeedEnabled());

    // ---- pictures
    c.headerStrip = loadImage ("kestrane_header.png");

    for (int page = 0; page < L::numPages; ++page)
        c.pageImages[(size_t) page] = loadImage (L::pages[(size_t) page].background);

    // The loop is bounded by the image array, so echoModeCaptions needs at least as many entries,
    // in the same order.
    for (size_t m = 0; m < c.echoModeImages.size(); ++m)
        c.echoModeImages[m] = loadImage (L::echoModeCaptions[m]);

    // ---- body, in front-to-back order
    auto addKnob = [this, &c] (const L::Knob& row)
    {
        // The row must name an existing parameter, because its default may be read through this
        // pointer below.
        auto* parameter = processor.getParameterAt (row.parameter);
        auto* knob = addOwned<sonderik::FilmStripKnob> (loadImage (stripName (row.strip)), stripFrames (row.strip), false, parameter);
        knob->setName (row.id);
        knob->setSliderStyle (juce::Slider::RotaryVerticalDrag);
        knob->setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        knob->enableValuePopup (true, false, this);
        knob->setTextValueSuffix ({});
        knob->addListener (this);
        knob->setRange (0.0, 1.0, row.step);
        // The knob works in the normalised 0 to 1 range, the same scale getDefaultValue uses, so
        // the default needs no conversion. A row can give its own reset value instead of the
        // sentinel. An Alt-click resets as well as a double-click.
        knob->setDoubleClickReturnValue (true, row.doubleClickValue == L::useParameterDefault
                                                   ? (double) parameter->getDefaultValue()
                                                   : (double) row.doubleClickValue,
                                         juce::ModifierKeys::altModifier);
        knob->setLookAndFeel (lookAndFeel.get());

        if (row.greyTextBox)
            knob->setColour (juce::Slider::textBoxBackgroundColourId, juce::Colour (0xffaaaaaa));

        // Only main knobs enter knobList, and only they start visible; the rest stay hidden until
        // they are shown explicitly.
        if (row.main)
            knobList.add (knob);

        addChildComponent (*knob);
        knob->setVisible (row.main);
        // Controls are registered under their id, so ids must be unique across knobs, buttons and
        // the selector: a repeated one would replace the earlier entry.
        c.body[row.id] = knob;
        c.knobParameters[knob] = parameter;
    };

    auto addButton = [this, &c] (const juce::String& name, const ButtonLook& look)
    {
        auto* button = addOwned<sonderik::SK_ImageButton> (nullptr);
        button->setName (name);
        // The final 0.0 alpha threshold makes the whole rectangle clickable. Without it, the tabs
        // and click areas, which have no picture, could not be hit.
        button->setImages (true, look.rescale, true,
                           look.normal != nullptr ? loadImage (look.normal) : juce::Image(), look.normalOpacity, transparent,
                           {}, look.overOpacity, transparent,
                           look.down != nullptr ? loadImage (look.down) : juce::Image(), look.downOpacity, transparent,
                           0.0f);
        button->setClickingTogglesState (look.toggles);
        button->addListener (this);

        if (look.tooltip != nullptr)
            button->setTooltip (look.tooltip);

        addAndMakeVisible (*button);
        c.body[name.toStdString()] = button;
        return button;
    };

    // JUCE puts each new child in front of its earlier siblings, so the sequence of these calls is
    // also the stacking order. That is why the main knobs are split: 0 to 14, two tabs, knob 15,
    // the echo tab, then 16 onwards.
    for (size_t k = 0; k < 15; ++k)
        addKnob (L::mainKnobs[k]);

    c.erPageTab = addButton ("erPageTab", tabLook);
    c.diffusionPageTab = addButton ("diffusionPageTab", tabLook);
    addKnob (L::mainKnobs[15]);
    c.echoPageTab = addButton ("echoPageTab", tabLook);

    for (size_t k = 16; k < L::mainKnobs.size(); ++k)
        addKnob (L::mainKnobs[k]);

    c.echoTimeModeBg.setName ("echoTimeModeBg");
    c.echoTimeModeBg.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (c.echoTimeModeBg);
    c.body["echoTimeModeBg"] = &c.echoTimeModeBg;

    auto& selector = c.echoTimeMode;
    selector.setName ("echoTimeMode");
    selector.setEditableText (false);
    selector.setLookAndFeel (lookAndFeel.get());
    // Even the text is transparent, so the caption has to come from a picture rather than from the
    // box.
    for (auto id : { juce::ComboBox::backgroundColourId, juce::ComboBox::outlineColourId, juce::ComboBox::buttonColourId,
                     juce::ComboBox::arrowColourId, juce::ComboBox::textColourId })
        selector.setColour (id, transparent);
    // Ids start at 1 because JUCE reserves 0 for "nothing selected".
    for (int i = 0; i < (int) std::size (L::echoModeItems); ++i)
        selector.addItem (L::echoModeItems[i], i + 1);

    // "EMODE" follows the selector quietly: no gesture, no host edit, no mark.
    selector.onChange = [this, &selector]
    {
        // This runs long after the constructor has returned. The captured reference stays valid
        // because the selector belongs to productControls, not to this scope.
        const int id = selector.getSelectedId();

        if (id < 1)
            return;

        // Maps the id to a fraction of the item count. With four items, ids 1 to 4 would give
        // 0.25, 0.5, 0.75 and 1.0, never 0. Adding or removing items therefore shifts the value of
        // the existing ones.
        processor.getParameterAt (KestraneParameters::echoMode)->setValue ((float) id / (float) selector.getNumItems());
        updateEchoModeImage (*this);
        repaint();
    };
    addAndMakeVisible (selector);
    c.body["echoTimeMode"] = &selector;

    c.modRateSyncButton = addButton ("modRateSyncButton", modRateLook);
    c.modBoostButton = addButton ("modBoostButton", modBoostLook);

    for (int n = 0; n < KestraneParameters::numErTaps; ++n)
        addKnob (L::erTimeKnob (n));

    c.resetERTapsButton = addButton ("resetERTapsButton", clickArea ("Reset ER Taps"));
    c.randomizeERTapsButton = addButton ("randomizeERTapsButton", clickArea ("Randomize ER Taps"));

    for (int n = 0; n < KestraneParameters::numDiffusers; ++n)
        addKnob (L::diffuserTimeKnob (n));

    // The array index is zero-based but the name is one-based: tapMuteButtons[0] is registered as
    // "tapMuteButton1".
    for (int n = 0; n < KestraneParameters::numDiffusers; ++n)
        c.tapMuteButtons[(size_t) n] = addButton ("tapMuteButton" + juce::String (n + 1), tapMuteLook);

    c.resetDiffusionTapsButton = addButton ("resetDiffusionTapsButton", clickArea ("Reset Diffusion Taps"));
    c.randomizeDiffusionTapsButton = addButton ("randomizeDiffusionTapsButton", clickArea ("Randomize Diffusion Taps"));

    for (const auto& row : L::eqKnobs)
        addKnob (row);

    // Counts down from the last knob; with three knobs it visits 2, 1, 0, and with none it does
    // nothing. It must follow every addKnob call, or later main knobs would miss their context
    // menu.
    for (int i = knobList.size(); --i >= 0;)
    {
        knobList[i]->enableValuePopup (true, false, this);
        knobList[i]->enableContextMenu();
    }

    // Called once the knobs, buttons and selector above exist and are registered.
    syncControlLocks();

    // The about panel fits the short window.
    addChildComponent (*aboutComponent);
    // Added last, the panel lies in front of the body controls, and it starts hidden. Its height
    // follows the design height, leaving 10 units spare.
    aboutComponent->panelWidth = 285;
    aboutComponent->panelHeight = SK_ProductWindow::designHeight - 10;
}
