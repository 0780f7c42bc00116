#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>

class SK_PluginSettings;

// Members and bodies every product processor shares: preset name, the state
// chunk reader, the bypass path, the play-head record, the host check and the
// version reader. A product derives from it and supplies its state reader.
class SK_PluginProcessor : public juce::AudioProcessor
{
public:
    explicit SK_PluginProcessor (const BusesProperties& buses);
    ~SK_PluginProcessor() override = default;

    juce::String getCurrentPresetName() const           { return currentPresetName; }
    void setCurrentPresetName (const juce::String& n)   { currentPresetName = n; }

    // Applies a state or preset element. `fromHostState` is true only for an
    // element that came through setStateInformation (editor size, page, HQ).
    // Returns false when the element was not applied (wrong tag).
    virtual bool readPresetXml (const juce::XmlElement& element, bool fromHostState) = 0;

    void setStateInformation (const void* data, int sizeInBytes) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlockBypassed;

    void updatePlayHeadInfo (juce::AudioPlayHead* head);

    // Safe on the audio thread: JUCE's setLatencySamples tells the host through
    // locked listeners, so the change is stored here and applied by a message-
    // thread timer (or at once by applyRequestedLatency, e.g. from prepareToPlay).
    void requestLatencySamples (int samples) noexcept   { requestedLatency.store (samples, std::memory_order_release); }
    void applyRequestedLatency();
    juce::uint32 getMillisecondsSinceCreation() const noexcept;

    // Shared helpers.
    static float crossfadeLinear (float a, float b, float t) noexcept  { return (1.0f - t) * a + t * b; }
    static bool isRunningInReason (const juce::String& hostExecutablePath);
    static bool isRunningInReason();
    static juce::String toBackslashPath (const juce::String& path)     { return path.replaceCharacter ('/', '\\'); }
    static int getPluginVersionPart (const juce::String& versionLiteral, int index);
    static int getPluginVersionPart (int index);
    static void showWarningMessage (const juce::String& text);

    // Tells the user about a failure (a settings file, preset or impulse that
    // could not be read or saved) at most once per cause while the plug-in is
    // loaded: the record is shared by every instance, so ten instances
    // reading one broken file bring one box. `cause` names the failure
    // ("settings-save", "impulse:<path>"), `text` is what the user reads.
    // Any thread but the audio thread; the box comes asynchronously on the
    // message thread. Returns true when this call raised the warning.
    static bool warnOnce (const juce::String& cause, const juce::String& text);

    // A settings file that could not be read, or a save that stored nothing.
    static void reportSettingsProblems (const SK_PluginSettings& settings);

    // Seams: the causes raised so far (oldest first), a replacement for the
    // message box (called on the message thread), and a fresh record.
    static juce::StringArray getRaisedWarnings();
    static void setWarningPresenter (std::function<void (const juce::String& text)> presenter);
    static void forgetRaisedWarnings();

    // Parses a host state chunk ("VC2!", length, XML text). Returns nullptr for
    // anything short, mislabelled or unparsable.
    static std::unique_ptr<juce::XmlElement> parseStateChunk (const void* data, int sizeInBytes);

    // Shared isBusesLayoutSupported bodies.
    static bool busesStereoOutput (const BusesLayout& layout);
    static bool busesSameInAndOut (const BusesLayout& layout);
    static bool busesMonoOrStereo (const BusesLayout& layout);

    // Raised by every parameter change; the next block maps parameters once.
    std::atomic<bool> parametersChanged { true };

    juce::String currentPresetName;
    std::atomic<juce::uint32> lastHostStateTime { 0 };
    const juce::uint32 creationTime;
    const bool runningInReason;

    juce::AudioPlayHead::CurrentPositionInfo positionInfo;
    int tempo = 120;
    int timeSigNumerator = 4;
    int timeSigDenominator = 4;
    double lastTempo = 120.0;

private:
    struct LatencyTimer : juce::Timer
    {
        explicit LatencyTimer (SK_PluginProcessor& p) : owner (p) {}
        void timerCallback() override   { owner.applyRequestedLatency(); }
        SK_PluginProcessor& owner;
    };

    std::atomic<int> requestedLatency { 0 };
    LatencyTimer latencyTimer { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SK_PluginProcessor)
};
