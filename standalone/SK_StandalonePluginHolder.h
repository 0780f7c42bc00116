#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

#include "SK_AudioDeviceSelectorComponent.h"
#include "SK_StandaloneDialogs.h"

#include <atomic>
#include <vector>

namespace sonderik
{

// Runs one product processor on the computer's own audio and MIDI devices:
// device manager, processor player, block-size limiter, input muting, the
// settings dialog and state files. The processor comes from the product's
// createPluginFilter().
class SK_StandalonePluginHolder : private juce::AudioIODeviceCallback,
                                  private juce::Timer,
                                  private juce::Value::Listener
{
public:
    struct PluginInOuts { short numIns, numOuts; };

    SK_StandalonePluginHolder (juce::PropertySet* settingsToUse,
                               bool takeOwnershipOfSettings = true,
                               const juce::String& preferredDefaultDeviceName = {},
                               const juce::AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions = nullptr,
                               const juce::Array<PluginInOuts>& channels = {},
                               bool shouldAutoOpenMidiDevices = false);
    ~SK_StandalonePluginHolder() override;

    void init (bool enableAudioInput, const juce::String& preferredDefaultDeviceName);

    virtual void createPlugin();
    virtual void deletePlugin();

    void startPlaying();
    void stopPlaying();

    void reloadPluginState();
    void savePluginState();

    void askUserToSaveState (const juce::String& fileSuffix = {});
    void askUserToLoadState (const juce::String& fileSuffix = {});

    // What the choosers do with the file they return.
    void saveStateToFile (const juce::File& file);
    void loadStateFromFile (const juce::File& file);

    juce::File getLastFile() const;
    void setLastFile (const juce::File& file);
    static juce::String getFilePatterns (const juce::String& fileSuffix);

    void showAudioSettingsDialog();

    // Why the audio device could not be opened at start, or empty; the user
    // was told once through `dialogs`.
    const juce::String& getAudioDeviceError() const noexcept  { return audioDeviceError; }

    int getNumInputChannels() const;
    int getNumOutputChannels() const;

    juce::Value& getMuteInputValue()                          { return shouldMuteInput; }
    bool getProcessorHasPotentialFeedbackLoop() const         { return processorHasPotentialFeedbackLoop; }
    bool isInputMutedOnAudioThread() const noexcept           { return muteInput.load(); }

    // The callback the device manager calls: the block-size limiter in front
    // of the holder.
    juce::AudioIODeviceCallback& getDeviceCallback()          { return maxSizeEnforcer; }

    // The holder of the running standalone main window, or nullptr.
    static SK_StandalonePluginHolder* getInstance();

    // Splits device blocks so the processor never sees more samples than the
    // device's buffer size at start.
    class CallbackMaxSizeEnforcer : public juce::AudioIODeviceCallback
    {
    public:
        explicit CallbackMaxSizeEnforcer (juce::AudioIODeviceCallback& c) : inner (c) {}

        void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                               float* const* outputChannelData, int numOutputChannels,
                                               int numSamples, const juce::AudioIODeviceCallbackContext& context) override;
        void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
        void audioDeviceStopped() override;

        // For tests that drive the enforcer without a device.
        void prepare (int maximumBlockSize, int numInputs, int numOutputs);

    private:
        juce::AudioIODeviceCallback& inner;
        int maximumSize = 0;
        std::vector<const float*> storedInputChannels;
        std::vector<float*> storedOutputChannels;
    };

    // The content of the "Audio/MIDI Settings" dialog.
    class SettingsComponent : public juce::Component
    {
    public:
        SettingsComponent (SK_StandalonePluginHolder& pluginHolder, juce::AudioDeviceManager& deviceManagerToUse,
                           int maxAudioInputChannels, int maxAudioOutputChannels);

        void paint (juce::Graphics& g) override;
        void resized() override;
        void childBoundsChanged (Component* childComp) override;
        void setToRecommendedSize();

        SK_AudioDeviceSelectorComponent& getDeviceSelector()   { return deviceSelector; }
        juce::ToggleButton& getMuteButton()                    { return shouldMuteButton; }

    private:
        SK_StandalonePluginHolder& owner;
        SK_AudioDeviceSelectorComponent deviceSelector;
        juce::Label shouldMuteLabel;
        juce::ToggleButton shouldMuteButton;
        bool isResizing = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsComponent)
    };

    juce::OptionalScopedPointer<juce::PropertySet> settings;
    std::unique_ptr<juce::AudioProcessor> processor;
    juce::AudioDeviceManager deviceManager;
    juce::AudioProcessorPlayer player;
    juce::Array<PluginInOuts> channelConfiguration;

    bool processorHasPotentialFeedbackLoop = true;
    std::atomic<bool> muteInput { true };
    juce::Value shouldMuteInput;
    juce::AudioBuffer<float> emptyBuffer;
    bool autoOpenMidiDevices = false;

    std::unique_ptr<juce::AudioDeviceManager::AudioDeviceSetup> options;

    std::unique_ptr<juce::FileChooser> stateFileChooser;
    SK_StandaloneDialogs dialogs;

private:
    void setupAudioDevices (bool enableAudioInput, const juce::String& preferredDefaultDeviceName,
                            const juce::AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions);
    void shutDownAudioDevices();
    void saveAudioDeviceState();
    void launchFileRequest (const SK_StandaloneDialogs::FileRequest& request, int flags,
                            SK_StandaloneDialogs::FileResult onResult);

    void valueChanged (juce::Value& value) override;
    void timerCallback() override;

    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels,
                                           int numSamples, const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;

    CallbackMaxSizeEnforcer maxSizeEnforcer { *this };
    juce::Array<juce::MidiDeviceInfo> lastMidiDevices;
    juce::String audioDeviceError;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SK_StandalonePluginHolder)
};

} // namespace sonderik
