#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "KestraneParameters.h"
#include "SK_KestraneEngine.h"
#include "SK_SmoothedGain.h"
#include "SK_WholeSampleDelay.h"
#include "SK_NewFloatParameter.h"
#include "SK_NewsfeedProcessor.h"
#include "SK_PluginProcessor.h"
#include "SK_PluginSettings.h"
#include "SK_TempoNoteTables.h"

#include <array>
#include <atomic>
#include <memory>

// Kestrane: an echo and reverb after the early digital reverberators. The
// engine runs one stereo frame at a time, at twice the host rate in HQ.
//
// Every parameter value enters through the parameter's setValue, which stores
// it and routes it (routeParameter) into the plain copies and the engine, on
// whatever thread set it. The audio thread re-routes values itself after an
// engine set-up (HQ), an echo-mode change and a tempo change; nothing it does
// reaches the host.
class KestraneAudioProcessor : public SK_PluginProcessor
{
public:
    KestraneAudioProcessor();
    ~KestraneAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override                     { return "Kestrane"; }
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    void reset() override;
    juce::AudioProcessorEditor* createEditor() override;
    void getStateInformation (juce::MemoryBlock& destination) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    juce::int32 getAAXPluginIDForMainBusConfig (const juce::AudioChannelSet& mainInput,
                                                const juce::AudioChannelSet& mainOutput,
                                                bool idForAudioSuite) const override;

    //==============================================================================
    // State and presets.
    void writePresetXml (juce::XmlElement& element) const;
    bool readPresetXml (const juce::XmlElement& element, bool fromHostState) override;
    bool savePresetFile (const juce::File& file);
    // False when the file is unreadable or not a Kestrane preset.
    bool loadPresetFile (const juce::File& file);

    // Window operations (message thread): the reset buttons of the taps.
    void resetErTaps();
    void resetDiffusionTaps();
    void setParametersChanged (float changed) noexcept              { parametersChanged.store (changed != 0.0f); }

    bool isNewsfeedReady() const noexcept                            { return newsfeed.isReady(); }
    int getUnreadNewsCount() const noexcept                          { return newsfeed.getUnreadCount(); }
    bool getShowNewsfeed() const noexcept                            { return newsfeedEnabled; }
    bool isNewsfeedEnabled() const noexcept                          { return newsfeedEnabled; }
    void markAllNewsRead()                                           { newsfeed.markAllRead(); }
    juce::Array<SK_NewsCacheEntry> getNewsCache() const              { return newsfeed.getNewsCache(); }
    juce::Array<SK_NewsItem> getFetchedNews() const                  { return newsfeed.getFetchedNews(); }

    //==============================================================================
    // The parameter bodies' door into the processor: routes the parameter's
    // current value (any thread; no lock, no allocation).
    void routeParameter (const SK_NewFloatParameter& parameter) noexcept;

    // The table row of a parameter: by host index, or by exact name before
    // it has one. Null for a parameter that is not Kestrane's.
    const KestraneParameters::Row* rowOf (const SK_NewFloatParameter& parameter) const noexcept;

    SK_NewFloatParameter* getParameterAt (int row) const noexcept     { return params[(size_t) row]; }
    SK_PluginSettings& getSettings() noexcept                        { return *settings; }
    const SK_KestraneEngine& getEngine() const noexcept              { return engine; }
    const SK_TempoNoteTables& getTables() const noexcept             { return tables; }
    bool isUsingLegacyOrder() const noexcept                         { return legacyOrder; }
    bool isHqActive() const noexcept                                 { return hqActive; }
    double getLastSampleRate() const noexcept                        { return lastSampleRate; }
    int getHostTempo() const noexcept                                { return hostTempo.load (std::memory_order_relaxed); }

    // The AAX identifier of a main bus pair ("jcaa" or, for AudioSuite, "jyaa",
    // plus 2 for stereo to stereo and 1 for mono to stereo).
    static juce::int32 aaxPluginId (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out, bool audioSuite) noexcept;

    //==============================================================================
    static constexpr int numLockSlots = 100;
    static constexpr float maximumDelayMs = 5010.0f;
    // Tempi outside this range (a host's 0, NaN or nonsense) keep the last one.
    static constexpr double minimumTempo = 1.0, maximumTempo = 1000.0;

    float currentPresetIndex = 0.0f;
    int CurrentWidth = 980, CurrentHeight = 296;
    std::array<bool, numLockSlots> parameterLocks {};
    bool savingPresetFile = false;
    int presetMajorVersion = 0, presetMinorVersion = 0, presetRevisionVersion = 0;

    // Plain copies the routing writes (any thread) and the texts and updates read.
    std::atomic<int> echoMode { 0 };            // 0 Ms, 1 Sync, 2 Tuned, 3 Long
    std::atomic<int> lfoRateMode { 0 };         // 0 Hz, 1 Sync
    std::atomic<int> lfoWave { 0 };             // 0 Sin, 1 Tri, 2 Rnd
    std::atomic<float> modRate { 3.0f };        // Hz, or a tempo division index
    std::atomic<bool> modBoost { false };
    std::atomic<int> decimationIndex { 0 };
    std::atomic<float> swellGain { 1.0f };
    std::atomic<float> lfCutDb { 0.0f }, hfCutDb { 0.0f };
    std::atomic<float> preDelayMs { 0.0f };
    std::array<std::atomic<float>, KestraneParameters::numErTaps> erTimesMs {};
    std::array<std::atomic<float>, KestraneParameters::numDiffusers> diffuserTimesMs {};
    std::array<std::atomic<int>, KestraneParameters::numDiffusers> diffuserActive {};
    std::atomic<float> eqLowFreq { 515.0f }, eqLowGain { 0.0f }, eqMidFreq { 4040.0f }, eqMidQ { 1.0f },
                       eqMidGain { 0.0f }, eqHighFreq { 8500.0f }, eqHighGain { 0.0f }, eqOutputGain { 1.0f };

    // What the window's reset buttons restore: each tap parameter's default.
    std::array<float, KestraneParameters::numErTaps> erTimeResetValues {};
    std::array<float, KestraneParameters::numDiffusers> diffuserTimeResetValues {};
    std::array<int, KestraneParameters::numDiffusers> diffuserSwitchResetValues {};

private:
    friend class KestraneProcessorTestAccess;

    void createParameters();

    // Audio thread.
    void updatePlayHead (juce::AudioPlayHead* head) noexcept;
    void updateParameters() noexcept;
    void processEngine (juce::dsp::AudioBlock<float> block) noexcept;
    void delayDry (juce::dsp::AudioBlock<float> block) noexcept;
    void setEngineSampleRate (double rate);
    void routeAll() noexcept;

    // Section updates of the routing.
    void updateEchoTime (int value) noexcept;
    void updateModulation() noexcept;
    void updateCutFilters() noexcept;
    void updateDecimation() noexcept;
    void updateSwell() noexcept;
    void updateEqualiser() noexcept;

    // Rows by their Index only: a plain copy of the same name (modRate, an
    // atomic float) must never pass for a row number.
    SK_NewFloatParameter* row (KestraneParameters::Index r) const noexcept  { return params[(size_t) r]; }
    float normalised (KestraneParameters::Index r) const noexcept           { return params[(size_t) r]->getValue(); }

    std::unique_ptr<SK_PluginSettings> settings;
    SK_TempoNoteTables tables;
    SK_KestraneEngine engine;
    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler;

    // With HQ on the dry share never passes the oversampler: the input is
    // delayed by the reported latency in whole samples (written, then read)
    // and mixed at the host rate with its own level glide.
    std::array<SK_WholeSampleDelay, 2> dryDelays;
    juce::AudioBuffer<float> dryScratch;
    SK_SmoothedGain hostRateDry;
    int dryLatency = 0;
    std::array<SK_NewFloatParameter*, KestraneParameters::count> params {};
    std::array<int, KestraneParameters::count> rowAtIndex {};

    bool legacyOrder = false;
    bool firstPreparePending = true;
    bool hqActive = false;
    bool newsfeedEnabled = true;
    double lastSampleRate = 44100.0;
    double engineCapacityRate = 0.0;   // the rate the engine's memory was sized for
    int preparedBlockSize = 0;
    int lastEchoMode = -1;

    std::atomic<int> hostTempo { 120 };
    double lastTempoActedOn = 0.0;
    int timeSignatureNumerator = 4, timeSignatureDenominator = 4;

    // Destroyed first: its thread stops before anything else goes.
    sonderik::SK_NewsfeedProcessor newsfeed;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KestraneAudioProcessor)
};
