#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "SK_ClapExtensions.h"
#include "SK_NewsfeedProcessor.h"
#include "SK_PluginProcessor.h"
#include "SK_PluginSettings.h"

#include "SK_CrossfadeEqualPower.h"
#include "SK_WholeSampleDelay.h"
#include "UlmaroomEngineSet.h"
#include "UlmaroomEngineValues.h"
#include "UlmaroomParameter.h"
#include "UlmaroomParameters.h"

#include <array>
#include <atomic>
#include <memory>

// The Ulmaroom reverb: pre-delay, input diffuser, one of eleven reverb
// engines, limiter or soft clip and DC blocking (2x oversampled in HQ), with
// an equal-power dry/wet blend. Mono or stereo in, stereo out.
class UlmaroomAudioProcessor : public SK_PluginProcessor,
                               public clap_juce_extensions::clap_juce_audio_processor_capabilities,
                               public clap_juce_extensions::clap_properties
{
public:
    UlmaroomAudioProcessor();
    ~UlmaroomAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override                     { return "Ulmaroom"; }
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlockBypassed;
    double getTailLengthSeconds() const override                     { return std::numeric_limits<double>::infinity(); }
    bool acceptsMidi() const override                                { return false; }
    bool producesMidi() const override                               { return false; }
    bool isMidiEffect() const override                               { return false; }
    void reset() override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override                                  { return true; }
    int getNumPrograms() override                                    { return 1; }
    int getCurrentProgram() override                                 { return 0; }
    void setCurrentProgram (int) override                            {}
    const juce::String getProgramName (int) override                 { return {}; }
    void changeProgramName (int, const juce::String&) override       {}
    void getStateInformation (juce::MemoryBlock& destination) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    // State and presets (message thread).
    void writePresetXml (juce::XmlElement& element) const;
    bool readPresetXml (const juce::XmlElement& element, bool fromHostState) override;
    bool savePresetFile (const juce::File& file);
    // False when the file is unreadable or not one of this product's presets.
    bool loadPresetFile (const juce::File& file);

    //==============================================================================
    // Algorithm: Type's plain value rounded (0 Room ... 10 Room B).
    int getAlgorithmIndex() const noexcept                           { return params[UlmaroomParameters::ALGO]->getPlainIntValue(); }
    // The algorithm whose Param 1 / Param 2 layout is in force (numAlgorithms before the first).
    int getLayoutAlgorithm() const noexcept                          { return layoutAlgorithm.load (std::memory_order_acquire); }
    // Decay time of the selected engine in ms, as the audio thread last set it up.
    float getDecayTimeMs() const noexcept                            { return displayedDecayMs.load (std::memory_order_relaxed); }
    // Time text parsing for the algorithms whose Time is a loop gain.
    float timeToNormalised (float timeMs) const noexcept;

    UlmaroomParameter* getParameterAt (int index) const noexcept     { return params[(size_t) index]; }
    SK_PluginSettings& getSettings() noexcept                        { return *settings; }
    bool isHqActive() const noexcept                                 { return hqActive; }
    double getCurrentSampleRate() const noexcept                     { return currentSampleRate; }
    int getLoadedVersion (int part) const noexcept                   { return loadedVersion[(size_t) juce::jlimit (0, 2, part)]; }

    bool isNewsfeedEnabled() const noexcept                          { return newsfeedEnabled; }
    int getUnreadNewsCount() const noexcept                          { return newsfeed.getUnreadCount(); }
    bool hasUnreadNews() const noexcept                              { return newsfeed.getHasUnread(); }
    void markAllNewsRead()                                           { newsfeed.markAllRead(); }
    juce::Array<SK_NewsItem> getNewsItems() const                    { return newsfeed.getFetchedNews(); }
    juce::Array<SK_NewsCacheEntry> getNewsCacheEntries() const       { return newsfeed.getNewsCache(); }

    //==============================================================================
    static constexpr int numLockSlots = 100;
    static constexpr int defaultWidth = 650, defaultHeight = 448;

    float currentPresetIndex = 0.0f;
    int currentWidth = defaultWidth, currentHeight = defaultHeight;
    std::array<bool, numLockSlots> lockFlags {};
    bool savingPresetFile = false;
    std::atomic<bool> algorithmLayoutChanged { false };
    std::atomic<int> lastChangedParameterIndex { -1 };
    juce::Random random;

private:
    friend class UlmaroomProcessorTestAccess;

    void createParameters();

    // Audio path.
    void updateParameters() noexcept;
    void setupAlgorithmParameters (int algorithm) noexcept;
    void prepareAlgorithm() noexcept;
    void resetEngines() noexcept;
    void processChunk (float* left, float* right, int n) noexcept;
    void processMain (int n, bool fadeApplied) noexcept;
    int hqLatency() const noexcept;
    UlmaroomEngineSet& engines() noexcept                            { return engineSets[hqActive ? 1 : 0]; }
    float normalised (int index) const noexcept                      { return params[(size_t) index]->getValue(); }

    std::unique_ptr<SK_PluginSettings> settings;
    bool firstPreparePending = true;
    std::array<UlmaroomParameter*, UlmaroomParameters::count> params {};
    UlmaroomEngineValues engineValues;
    std::array<int, 3> loadedVersion {};

    juce::AudioBuffer<float> workBuffer;
    double currentSampleRate = 44100.0;
    double preparedRate = 0.0;
    int preparedBlockSize = 0;
    int chunkLength = 0;
    bool monoToStereo = false;
    // the equal-power gains of the settled mix, and the mix they are for
    float blendGainsTarget = -1.0f;
    SK_EqualPowerGains blendGains { 1.0f, 0.0f };
    juce::int64 blockCounter = 0;

    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler;
    bool hqActive = false;
    // The dry share, delayed by the latency HQ reports; off only for renders
    // that compare with output made before it was.
    std::array<SK_WholeSampleDelay, 2> dryDelays;
    bool dryFollowsLatency = true;
    // [0] at the host rate, [1] at twice it (HQ).
    UlmaroomEngineSet engineSets[2];

    bool isActive = true;
    int currentAlgorithm = -1;
    std::atomic<int> layoutAlgorithm { UlmaroomParameters::noLayout };
    std::atomic<float> displayedDecayMs { 0.0f };
    float decayShownForTime = -1.0f;
    bool wasPlaying = false;
    bool switchingOff = false, wetIsQuiet = false;
    bool newsfeedEnabled = true;

    // Destroyed first: its thread stops before anything else goes.
    sonderik::SK_NewsfeedProcessor newsfeed;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UlmaroomAudioProcessor)
};
