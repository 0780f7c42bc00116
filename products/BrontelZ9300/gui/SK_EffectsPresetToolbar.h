#pragma once

#include "SK_PresetMenu.h"
#include "SK_TextButton.h"
#include "Z9300SectionPresets.h"

#include <functional>
#include <memory>

namespace sonderik
{
// The small preset bar of an equaliser section: its own preset menu with
// previous, next, save and delete buttons. Choosing a file applies it to the
// section's parameters only.
class SK_EffectsPresetToolbar : public juce::Component,
                                public juce::ComboBox::Listener,
                                public juce::Button::Listener
{
public:
    explicit SK_EffectsPresetToolbar (SK_EffectsPresetSection& section);
    ~SK_EffectsPresetToolbar() override;

    void initialise (const juce::String& folder, const juce::String& menuName, juce::Component* target);
    void syncMenu();
    void showModifiedMark()                             { menu.setModified (section.modified); }
    void savePresetAs();

    // Gives the component the design rectangle (390, 438, 250, 20) scaled.
    static void placeScaled (juce::Component& component, float xScale, float yScale);

    void resized() override;
    void comboBoxChanged (juce::ComboBox*) override;
    void buttonClicked (juce::Button*) override;

    // Which parameters a section preset must leave alone; the window adds the
    // processor's lock table to the parameters' own flags.
    Z9300SectionPresets::LockQuery isLocked = Z9300SectionPresets::isParameterLocked;

    // Replaceable so tests need not open system dialogs.
    std::function<void (const juce::File& start, std::function<void (const juce::File&)>)> chooseSaveFile;
    std::function<void (const juce::String& title, const juce::String& message)> showMessage =
        [] (const juce::String& title, const juce::String& message)
        { juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, message); };

    juce::String presetFolder;
    juce::String displayedPresetName;
    juce::File currentFile;
    SK_EffectsPresetSection& section;
    SK_PresetMenu menu;
    std::unique_ptr<SK_TextButton> fxprevButton, fxnextButton, fxsaveButton, fxdelButton;

private:
    void writePresetFile (const juce::File& file);

    std::unique_ptr<juce::FileChooser> saveChooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SK_EffectsPresetToolbar)
};
} // namespace sonderik
