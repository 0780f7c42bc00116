/*
 * Declares a panel whose controls are created on demand and held in unique_ptrs, where null means
 * the control does not apply to the present device or type. The constructor only registers with
 * the device manager; updateAllControls does the building and runs again on every change message.
 * Channel choices go through the nested list box, which writes to the same manager, so both
 * classes stay in step through it and not through each other.
 */
#pragma once

#include "SK_AudioDeviceSelectorComponent.h"
#include "SK_SimpleDeviceManagerInputLevelMeter.h"

namespace sonderik
{

// The part of the settings dialog for one audio device type: devices, Test,
// input level, active channels, sample rate, buffer size and the device's
// own control panel. Every change goes to the device manager at once.
class AudioDeviceSettingsPanel : public juce::Component,
                                 private juce::ChangeListener
{
public:
    // The type is kept by reference and must outlive the panel. The setup details are copied, but
    // the manager they point to is shared and must outlive it too.
    AudioDeviceSettingsPanel (juce::AudioIODeviceType& t, const AudioDeviceSetupDetails& setupDetails,
                              bool hideAdvancedOptionsWithButton);
    ~AudioDeviceSettingsPanel() override;

    void resized() override;
    // Call this once after the panel has been added to its parent; until then it has no controls,
    // and without the parent it cannot lay them out.
    void updateAllControls();

    // Buffer sizes the box offers; every other size a device reports is left out.
    static constexpr int listedBufferSizes[] = { 16, 32, 64, 128, 256, 512, 1024, 2048, 4096 };
    static bool isListedBufferSize (int size) noexcept;
    static juce::String bufferSizeText (int size, double sampleRate);

    class ChannelSelectorListBox : public SK_AudioDeviceSelectorComponent::TickListBox
    {
    public:
        // Selects which names are listed and which channel mask and limits a click works on.
        enum BoxType { audioInputType, audioOutputType };

        ChannelSelectorListBox (const AudioDeviceSetupDetails& setupDetails, BoxType boxType, const juce::String& noItemsText);

        void refresh();
        void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected) override;
        void flipEnablement (int row) override;
        // Expects a row height above zero, as it divides by it. The result may exceed maxHeight,
        // because two rows are always allowed for.
        int getBestHeight (int maxHeight);

        // Sets or clears bit `index` keeping between minNumber and maxNumber bits set.
        static void flipBit (juce::BigInteger& chans, int index, int minNumber, int maxNumber);

    private:
        const AudioDeviceSetupDetails setup;
        const BoxType type;
    };

    // These getters lend the controls without giving up ownership. Each may return null, and an
    // update can delete the control, so fetch it anew instead of storing it.
    juce::ComboBox* getOutputDeviceBox() const           { return outputDeviceDropDown.get(); }
    juce::ComboBox* getInputDeviceBox() const            { return inputDeviceDropDown.get(); }
    juce::ComboBox* getSampleRateBox() const             { return sampleRateDropDown.get(); }
    juce::ComboBox* getBufferSizeBox() const             { return bufferSizeDropDown.get(); }
    ChannelSelectorListBox* getInputChanList() const     { return inputChanList.get(); }
    ChannelSelectorListBox* getOutputChanList() const    { return outputChanList.get(); }
    juce::Label* getInputChanLabel() const               { return inputChanLabel.get(); }
    juce::Label* getOutputChanLabel() const              { return outputChanLabel.get(); }
    juce::TextButton* getTestButton() const              { return testButton.get(); }
    juce::Component* getInputLevelMeter() const          { return inputLevelMeter.get(); }

private:
    // Whatever changed, everything is read again; the message does not say which setting it was.
    void changeListenerCallback (juce::ChangeBroadcaster*) override   { updateAllControls(); }

    void updateConfig (bool updateOutputDevice, bool updateInputDevice, bool updateSampleRate, bool updateBufferSize);
    void updateOutputsComboBox();
    void updateInputsComboBox();
    void updateControlPanelButton();
    void updateResetButton();
    void updateSampleRateComboBox (juce::AudioIODevice* currentDevice);
    void updateBufferSizeComboBox (juce::AudioIODevice* currentDevice);
    void addNamesToDeviceBox (juce::ComboBox& combo, bool isInputs);
    // Accepts a null box. For the output side it also enables or disables the Test button.
    void showCorrectDeviceName (juce::ComboBox* box, bool isInput);
    void showDeviceUIPanel();
    void resetDevice();
    int getLowestY() const;

    juce::AudioIODeviceType& type;
    const AudioDeviceSetupDetails setup;

    std::unique_ptr<juce::ComboBox> outputDeviceDropDown, inputDeviceDropDown, sampleRateDropDown, bufferSizeDropDown;
    std::unique_ptr<juce::Label> outputDeviceLabel, inputDeviceLabel, sampleRateLabel, bufferSizeLabel,
                                 inputChanLabel, outputChanLabel;
    std::unique_ptr<juce::TextButton> testButton;
    std::unique_ptr<SK_SimpleDeviceManagerInputLevelMeter> inputLevelMeter;
    std::unique_ptr<juce::TextButton> showUIButton, showAdvancedSettingsButton, resetDeviceButton;
    std::unique_ptr<ChannelSelectorListBox> inputChanList, outputChanList;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioDeviceSettingsPanel)
};

} // namespace sonderik
