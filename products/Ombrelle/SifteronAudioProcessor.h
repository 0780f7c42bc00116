/*
 * Connects the host callbacks and the parameters to the DSP objects, which are members here.
 * Parameter setters store their value in `current` and pass it on to the grain engine, chords or
 * plate, so it can be sent again after a rate change. updateParameters follows the HQ and legacy
 * switches, and updatePlayHead turns the host's transport into LFO restarts, freeze steps and
 * tempo. The grain engine runs at the host rate or twice that, while the smear, plate, chords and
 * mix glides stay at the host rate. The oversampler must exist before an HQ change is handled.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "SK_ClapAudioProcessorCapabilities.h"
#include "SK_ClapProperties.h"
#include "SK_WholeSampleDelay.h"
#include "SK_NewsfeedProcessor.h"
#include "SK_PluginProcessor.h"
#include "SK_PluginSettings.h"
#include "SK_SmoothedGain.h"
#include "SK_TempoNoteTables.h"

#include "OmbrelleParameter.h"
#include "OmbrelleParameters.h"
#include "SK_ChordResonator.h"
#include "SK_GrainEngine.h"
#include "SK_PlateReverb.h"
#include "SK_StereoDiffuser.h"

#include <array>
#include <atomic>
#include <memory>

// Ombrelle: records its input (stereo, mid or side) with feedback and
// freeze, plays up to 32 grains per channel from it and passes the result
// through chord resonators, a smear diffuser and a plate reverb.
class SifteronAudioProcessor : public SK_PluginProcessor,
                               public clap_juce_extensions::clap_juce_audio_processor_capabilities,
                               public clap_juce_extensions::clap_properties
{
public:
    SifteronAudioProcessor();
    ~SifteronAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override                     { return "Ombrelle"; }
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    void reset() override;
    juce::AudioProcessorEditor* createEditor() override;
    void getStateInformation (juce::MemoryBlock& destination) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    // State and presets. Host state carries the editor size and HQ; preset
    // files never do.
    void writePresetXml (juce::XmlElement& element) const;
    bool readPresetXml (const juce::XmlElement& element, bool fromHostState) override;
    bool savePresetFile (const juce::File& file);
    bool loadPresetFile (const juce::File& file);

    // Any thread: both record buffers are emptied by the audio thread at the
    // start of its next block (or by the next prepareToPlay).
    void requestRecordClear() noexcept              { recordClearPending.store (true, std::memory_order_release); }
    bool isRecordClearPending() const noexcept      { return recordClearPending.load (std::memory_order_acquire); }

    //==============================================================================
    // Engine driver.
    void updateParameters() noexcept;
    // With hqSwitch true the recordings are cleared in steps and the host-rate stages keep
    // running. With false those stages are set up again too. The engine falls back to its own
    // set-up values, so an HQ switch is followed by reapplyCurrentValues.
    void setEngineSampleRate (double rate, bool hqSwitch = false) noexcept;
    // Compares the step at the block's position with the last one to drive rhythmic freeze. With a
    // multiplier of 0.5 a step is 480 ticks, so position 1.25 gives 1200 / 480, step 2. A stopped
    // transport turns freeze off in these modes.
    void updatePlayHead (juce::AudioPlayHead* head) noexcept;
    // Takes the pending offset from each parameter and applies it on top of the unchanged base
    // value. Runs last in updateParameters, so an HQ switch in the same block has already put the
    // base values back.
    void applyPendingModulation() noexcept;     // the CLAP pass
    // Sends each parameter to the engine again with no modulation offset and with the legacy flag
    // it was last applied with.
    void reapplyCurrentValues() noexcept;

    // Setters the parameter application calls.
    void setChordType (int type) noexcept;
    void setChordNote (int midiNote) noexcept;
    // Keeps the converted gain in `current`, not the decibels.
    void setChordGain (float decibels) noexcept;
    // Sets the mix inside both resonators and the chord mix glide here to the same target, so they
    // must be changed together.
    void setChordMix (float normalised) noexcept;
    // Stored inverted as a damping base: a decay of 0.75 gives 0.25, so a longer decay means less
    // damping.
    void setChordDecay (float normalised) noexcept;
    // The value is kept because setUpHostRateStages has to give it to the plate again after
    // setting its rate and voicing.
    void applyReverbDecay (float tankGain) noexcept;
    // Frequency is time signature x beats per second / rate multiplier: 3/4 at 120 with a
    // multiplier of 0.5 gives 0.75 x 2 / 0.5 = 3. Without a valid tempo or time signature only the
    // amount is updated and the old frequency stays.
    void updateLfoTiming (int lfo) noexcept;
    void setFilterResonance (float normalised) noexcept;
    void setFilterFrequency (float hz) noexcept;
    void setGrainScale (int index) noexcept;
    // Grain size and distance go to the engine as a pair, so both must be in `current` before the
    // call.
    void updateGrainTiming() noexcept;
    void applyFreezeFlags() noexcept;

    // The grain scale and the LFO and random destinations draw a fresh random index and ignore
    // both `value` and the lock tables. Other parameters take `value` only when unlocked and
    // marked randomisable. Null is ignored.
    void randomizeParameter (OmbrelleParameter* parameter, float value);

    //==============================================================================
    // Window operations.
    float getFreezeState() const noexcept                            { return engine.getFreeze() ? 1.0f : 0.0f; }
    static int getNumScales() noexcept                               { return SK_ScaleTable::numScales; }
    juce::String getScaleName (int index) const                      { return engine.pools[0].getScale().getName (index); }
    bool isNewsfeedEnabled() const noexcept                          { return newsfeedEnabled; }
    int getUnreadNewsCount() const noexcept                          { return newsfeed.getUnreadCount(); }
    juce::Array<SK_NewsItem> getNewsItems() const                    { return newsfeed.getFetchedNews(); }
    juce::Array<SK_NewsCacheEntry> getNewsCacheEntries() const       { return newsfeed.getNewsCache(); }
    bool isNewsFetched() const noexcept                              { return newsfeed.isReady(); }
    void markAllNewsRead()                                           { newsfeed.markAllRead(); }

    // The index is not range-checked, so it must lie in 0 to count - 1.
    OmbrelleParameter* getParameterAt (int index) const noexcept     { return params[(size_t) index]; }
    SK_PluginSettings& getSettings() noexcept                        { return *settings; }
    SK_GrainEngine& getEngine() noexcept                             { return engine; }
    const SK_GrainEngine& getEngine() const noexcept                 { return engine; }
    const SK_TempoNoteTables& getMusicTables() const noexcept        { return musicTables; }
    double getHostSampleRate() const noexcept                        { return hostSampleRate; }
    double getEngineSampleRate() const noexcept                      { return engine.getSampleRate(); }
    bool isHqOn() const noexcept                                     { return hqOn; }
    bool isLegacyOn() const noexcept                                 { return legacyOn; }
    float getInputGain() const noexcept                              { return inputGain; }
    float getOutputGain() const noexcept                             { return outputGain; }
    // The whole-number tempo from updatePlayHead: 127.9 reads as 127, and a tempo below 1, from
    // 100000 up or not finite reads as 0, meaning no usable tempo.
    int getLfoFrameTempo() const noexcept                            { return tempo; }

    //==============================================================================
    static constexpr int numLockSlots = 100;
    // An exclusive bound for the random draw, which gives destinations 0 to 17.
    static constexpr int numModDestinations = 18;
    static constexpr int defaultWidth = 1056, defaultHeight = 466;
    // Replaces the engine's default record length in legacy mode: 88200 samples at 44.1 kHz, twice
    // that with HQ on.
    static constexpr float legacyRecordMs = 2000.0f;

    // What the parameter application last wrote, in the units the engine
    // keeps. Plain fields: written on the caller's thread, read per block.
    struct LfoSettings
    {
        int wave = 0;
        int destination = 0;
        // Index into the rate multipliers, clamped to the table where it is read.
        int rateIndex = 5;
        bool unipolar = false;
        float amount = 0.0f;
    };

    struct RandomSettings
    {
        int destination = 0;
        float amount = 0.0f;
    };

    struct EngineSettings
    {
        int stereoMode = 0;
        float grainSizeMs = 10.0f;
        float distance = 1.0f;
        float position = 0.0f;
        float pitchSteps = 0.0f;
        float stretch = 0.0f;
        float feedback = 0.0f;
        float grainGain = 1.0f;
        // Tank gain as the plate takes it, with the 0.95 scaling already applied.
        float reverbDecay = 0.0f;
        std::array<LfoSettings, 2> lfo {};
        std::array<RandomSettings, 2> random {};
        // 0 is off, 1 is held, and from 2 up the mode less 2 picks the rhythmic division: mode 5
        // uses division 3.
        int freezeMode = 0;
        int filterType = 0;
        int chordType = 0;
        int scaleIndex = 0;
        int chordNote = 0;
        // One minus the chord decay, so the default of 1 is the shortest decay.
        float chordDampingBase = 1.0f;
        float chordGain = 1.0f;
        float filterRandomness = 0.0f;
    };

    // Writing a field here does not reach the DSP objects by itself; the setters do both.
    EngineSettings current;

    float currentPresetIndex = 0.0f;
    int CurrentWidth = defaultWidth, CurrentHeight = defaultHeight;
    // Indexed by parameter; 0 leaves the parameter free to be randomised.
    std::array<juce::uint8, numLockSlots> lockTable {};
    std::array<juce::uint8, numLockSlots> randomisable {};
    bool writingPresetFile = false;
    bool stateRestored = false;
    int majorVersion = 0, minorVersion = 0, revisionVersion = 0;
    juce::Random random;

private:
    friend class OmbrelleProcessorTestAccess;

    void createParameters();
    void sizeForTwiceTheRate (double hostRate, int maximumBlockSize);
    // Needs the memory reserved in prepareToPlay. The scheduler and both the rate and legacy flag
    // of the pools are set again after the length changes.
    void setUpRecordBuffers (bool inSteps) noexcept;
    // Drops the glide values to zero but keeps their targets, so the mixes rise again from
    // silence. The plate's rate is set before its voicing and decay.
    void setUpHostRateStages() noexcept;
    void clearRecordBuffersIfRequested() noexcept;
    void runEngineStage (juce::dsp::AudioBlock<float> block) noexcept;
    void runBlockModulation (float* left, float* right, int n) noexcept;
    void runOutputChain (float* left, float* right, const float* dryLeft, const float* dryRight, int n) noexcept;

    // reset(), every prepareToPlay and the host's transport starting: the
    // grain engine with its modulators, the chords, the smear and the plate
    // start again from fixed phases, seeds and positions, so a bounce never
    // depends on how long the instance ran or idled before it.
    void restartSound (bool inSteps) noexcept;

    // What the host compensates: the oversampler's latency in whole samples.
    int reportedLatency() const noexcept    { return hqOn ? juce::roundToInt (oversampler->getLatencyInSamples()) : 0; }

    float normalised (int index) const noexcept                      { return params[(size_t) index]->getValue(); }
    float plain (int index) const noexcept                           { return params[(size_t) index]->getRawValue(); }

    std::unique_ptr<SK_PluginSettings> settings;
    std::array<OmbrelleParameter*, OmbrelleParameters::count> params {};
    SK_TempoNoteTables musicTables;

    bool firstPrepare = true;
    // The state the engine is running in, not the parameter: updateParameters compares the two to
    // notice a switch.
    bool hqOn = false;
    bool legacyOn = false;
    bool newsfeedEnabled = true;
    double hostSampleRate = 44100.0;
    // Starts at 0, so the first usable tempo times both LFOs.
    double lastIntegerTempo = 0.0;
    int lastFreezeStep = 0;
    // Lets updatePlayHead see the moment of starting, so restartSound is not repeated in each
    // playing block.
    bool transportWasPlaying = false;
    bool smearResting = false, chordsResting = false, plateResting = false;
    int preparedBlockSize = 0;
    // Linear factors: -20 dB gives 0.1, and -100 dB or less gives exactly 0.
    float inputGain = 1.0f, outputGain = 1.0f;
    std::atomic<bool> recordClearPending { false };

    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler;
    juce::AudioBuffer<float> dryCopy;   // the incoming block, two channels
    juce::AudioBuffer<float> work;      // the engine's two channels when the block has one
    std::array<SK_WholeSampleDelay, 2> dryDelays;   // the host-rate input, by the reported latency

    SK_GrainEngine engine;
    SK_StereoDiffuser smear;
    SK_PlateReverb plate;
    std::array<SK_ChordResonator, 2> chords;
    SK_SmoothedGain blendSmoother, chordMixSmoother, reverbMixSmoother, mixSmoother;

    sonderik::SK_NewsfeedProcessor newsfeed;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SifteronAudioProcessor)
};
