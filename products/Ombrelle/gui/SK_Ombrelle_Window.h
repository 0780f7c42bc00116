#pragma once

// Ombrelle's product window: one panel of nine sections over a footer, laid out
// once at its design size (2112 x 932) and scaled as a whole by the editor.
#include "SK_ProductWindow.h"

#include "FilmStripKnob.h"
#include "SK_ColorKnob.h"
#include "SK_ComboBox.h"
#include "SK_ImageButton.h"
#include "SK_NewAboutComponent.h"
#include "SK_NewsFeedComponent.h"
#include "SK_PresetMenu.h"
#include "SK_ResizableLabel.h"
#include "SK_ScaledImage.h"
#include "SK_SettingsWindow.h"
#include "SK_TextButton.h"
#include "pluginLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace sonderik
{
class SK_Ombrelle_Window : public juce::Component,
                           public juce::Slider::Listener,
                           public juce::ComboBox::Listener,
                           public juce::Button::Listener
{
public:
    explicit SK_Ombrelle_Window (SifteronAudioProcessor& processor);
    ~SK_Ombrelle_Window() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;
    void comboBoxChanged (juce::ComboBox*) override;
    void buttonClicked (juce::Button*) override;

    // A section menu's choice: one gesture, then the modified mark.
    void setChoiceParameter (OmbrelleParameter* parameter, int index);

    juce::AudioProcessorParameter* getParameterForComponent (juce::Component* component) const;
    void syncPresetMenu();
    void unlockAllControls();
    void syncControlLocks();
    void refreshFromProcessor();      // the editor's 50 ms tick

    // Presets: the save chooser, the delete question, the reset question.
    void savePresetWithDialog();
    void deleteCurrentPreset (const juce::String& presetFilePath);
    void resetPreset();

    juce::Component* findChild (const juce::String& name) const;

    //==============================================================================
    // Replaceable so tests and other hosts need not open system windows.
    std::function<void (const juce::URL&)> openWebPage = [] (const juce::URL& url) { url.launchInDefaultBrowser(); };
    std::function<void (const juce::File& start, std::function<void (const juce::File&)>)> chooseSaveFile;
    std::function<void (const juce::String& title, const juce::String& message, std::function<void (bool)>)> confirm;
    std::function<void (const juce::String& title, const juce::String& message)> showMessage =
        [] (const juce::String& title, const juce::String& message)
        { juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, message); };

    //==============================================================================
    SifteronAudioProcessor* processor;

    // Declared before every widget: destroyed after all of them.
    std::unique_ptr<pluginLookAndFeel> lookAndFeel;

    static constexpr int footerHeight = SK_ProductWindow::footerHeight;
    static constexpr int designWidth = SK_ProductWindow::designWidth;
    static constexpr int designHeight = SK_ProductWindow::designHeight;

    const juce::Colour themeColour { 0xff464948 };
    const juce::Colour textColour { 0xffececec };
    const juce::Colour footerColour { 0xff171819 };

    bool processorJustCreated = false;
    juce::String currentPresetName;
    bool newsRead = false, newsTaken = false;
    juce::Random randomGenerator;

    juce::Array<FilmStripKnob*> filmStripKnobs;
    juce::Array<SK_ImageButton*> imageSwitches;
    juce::Array<SK_ColorKnob*> colourKnobs;

    SK_ScaledImage backgroundImage;
    juce::Image background;

    SK_ComboBox logoMenu { "" };
    SK_PresetMenu presetMenu;
    std::unique_ptr<SK_TextButton> prevButton, nextButton, saveButton, delButton, randButton, resetButton, hqButton;
    juce::Label pluginVersion;
    std::unique_ptr<SK_NewsFeedComponent> newsBell;

    juce::OwnedArray<FilmStripKnob> knobs;              // layout table order
    juce::OwnedArray<SK_ComboBox> menus;                // layout table order
    std::unique_ptr<SK_ImageButton> freezeSwitch, lfo1UnipolarSwitch, lfo2UnipolarSwitch;

    std::unique_ptr<SK_ColorKnob> inputGainKnob, outputGainKnob, mixKnob;
    SK_ResizableLabel inputLabel { "inputLabel", "INPUT" }, outputLabel { "outputLabel", "OUTPUT" },
                      mixLabel { "mixLabel", "MIX" }, pitchScaleLabel { "pitchScaleLabel", "PITCH SCALE" };
    std::unique_ptr<SK_TextButton> stretchModeButton, legacyModeButton;

    SK_NewAboutComponent aboutOverlay;
    SK_SettingsWindow settingsWindow;

private:
    OmbrelleParameter& parameter (int index) const   { return *processor->getParameterAt (index); }
    void markModified();
    void clearModified();
    void writePresetFile (const juce::File& file);
    void choosePresetFromMenu();
    void handleLogoMenu();
    void randomise();
    void toggleExactZero (int parameterIndex);
    int processorChoice (int parameterIndex) const;
    void showValueOrCaption (juce::Label& label, SK_ColorKnob& knob, int parameterIndex, const char* caption);

    std::unique_ptr<juce::FileChooser> saveChooser;

    // The preset menu's change notifications that the constructor itself
    // causes arrive after it; they show a preset, they do not choose one.
    bool ignoringOwnPresetDisplay = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SK_Ombrelle_Window)
};
} // namespace sonderik
