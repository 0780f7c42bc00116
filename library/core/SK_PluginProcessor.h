#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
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

    // Every product is an effect without MIDI, with its own editor and one
    // unnamed program.
    bool acceptsMidi() const override                                { return false; }
    bool producesMidi() const override                               { return false; }
    bool isMidiEffect() const override                               { return false; }
    bool hasEditor() const override                                  { return true; }
    int getNumPrograms() override                                    { return 1; }
    int getCurrentProgram() override                                 { return 0; }
    void setCurrentProgram (int) override                            {}
    const juce::String getProgramName (int) override                 { return {}; }
    void changeProgramName (int, const juce::String&) override       {}

    // Preset files. The product's writer fills the state element, which is
    // written as the file; a file is read through readPresetXml as no host
    // state. Reading fails for a file that cannot be read or holds another
    // state tag (compared ignoring case unless exactTag).
    static bool writePresetFile (const juce::File& file, const std::function<void (juce::XmlElement&)>& write);
    bool readPresetFile (const juce::File& file, bool exactTag = false);

    // The head of a state element: false for another tag (compared as
    // readPresetFile does); otherwise takes the preset name and gives the
    // version triple it was written with (0 where absent).
    bool readStateHead (const juce::XmlElement& element, int& major, int& minor, int& revision, bool exactTag = false);

    // From a product's constructor, after the settings are read: the
    // settings' "00 - INIT" preset, if there is one, loaded by `load` as no
    // edit. A file that does not load leaves no preset name and warns once.
    void loadStartupPreset (SK_PluginSettings& settings, const std::function<bool (const juce::File&)>& load);

    // Reads the chunk with values set quietly: the host's own state is no edit.
    void setStateInformation (const void* data, int sizeInBytes) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlockBypassed;

    void updatePlayHeadInfo (juce::AudioPlayHead* head);

    // Fills positionInfo from the head (defaults where it tells nothing);
    // false when there is no head or it gives no position. Sets
    // transportStarted for the block in which the host's transport went from
    // stopped to playing, where free-running modulation restarts.
    bool readPlayHeadPosition (juce::AudioPlayHead* head);

    // How a value set by the processor reaches the host. What the user does in
    // the window is an edit (setValueNotifyingHost, inside its gesture). Values
    // the processor sets on its own (construction, a host state, a start-up
    // preset) are no edit: inside a ScopedQuietValues on the calling thread they
    // are only stored. A VST3 host reads them back itself, after a state and
    // when it connects to the plug-in. Construction, prepareToPlay,
    // setStateInformation and the audio thread never notify the host.
    void setParameterValue (juce::AudioProcessorParameter& parameter, float value);

    class ScopedQuietValues
    {
    public:
        explicit ScopedQuietValues (SK_PluginProcessor& p)
            : owner (p), previous (p.quietThread.exchange (juce::Thread::getCurrentThreadId())) {}
        ~ScopedQuietValues()    { owner.quietThread.store (previous); }

    private:
        SK_PluginProcessor& owner;
        const juce::Thread::ThreadID previous;

        JUCE_DECLARE_NON_COPYABLE (ScopedQuietValues)
    };

    bool isSettingValuesQuietly() const noexcept
    {
        return quietThread.load() == juce::Thread::getCurrentThreadId();
    }

    // True while any thread applies values quietly (a state being restored).
    bool isApplyingQuietValues() const noexcept     { return quietThread.load() != nullptr; }

    // A value the processor changes because another parameter changed (a new
    // algorithm switching Freeze off): part of the action that changed the
    // other one, which may have been the user or host automation. Any thread,
    // the audio thread included, allocation- and lock-free. The value is
    // stored at once; when it differs from what was there and no state or
    // preset is being applied quietly (whose own values already say what it
    // is), the message thread's next timer tick reports it to the host as an
    // edit of that parameter, inside a gesture.
    void setDependentValue (juce::AudioProcessorParameter& parameter, float value) noexcept;

    // Safe on the audio thread: JUCE's setLatencySamples tells the host through
    // locked listeners, so the change is stored here and applied by a message-
    // thread timer (or at once by applyRequestedLatency, e.g. from prepareToPlay).
    void requestLatencySamples (int samples) noexcept   { requestedLatency.store (samples, std::memory_order_release); }
    void applyRequestedLatency();

    // What the message-thread timer does: the latency and the dependent
    // values waiting to be reported.
    void applyHostUpdates();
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

    // Stereo input and output, the buses a product starts from.
    static BusesProperties stereoBuses();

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
    bool transportStarted = false;
    bool transportWasPlaying = false;
    int tempo = 120;
    int timeSigNumerator = 4;
    int timeSigDenominator = 4;
    double lastTempo = 120.0;

private:
    struct HostUpdateTimer : juce::Timer
    {
        explicit HostUpdateTimer (SK_PluginProcessor& p) : owner (p) {}
        void timerCallback() override   { owner.applyHostUpdates(); }
        SK_PluginProcessor& owner;
    };

    std::atomic<int> requestedLatency { 0 };
    // One bit per parameter index whose dependent value waits to be reported.
    static constexpr int maxReportedParameters = 512;
    std::array<std::atomic<juce::uint64>, maxReportedParameters / 64> pendingReports {};
    std::atomic<juce::Thread::ThreadID> quietThread { nullptr };
    HostUpdateTimer hostUpdateTimer { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SK_PluginProcessor)
};
