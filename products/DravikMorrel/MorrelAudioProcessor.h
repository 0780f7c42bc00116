#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "LevelMeterSource.h"
#include "SK_DelayLine.h"
#include "SK_NewFloatParameter.h"
#include "SK_NewsfeedProcessor.h"
#include "SK_PluginProcessor.h"
#include "SK_PluginSettings.h"
#include "SK_SmoothedGain.h"

#include "MorrelAmpChain.h"
#include "MorrelCabinet.h"
#include "MorrelGateUnit.h"
#include "MorrelOversampler.h"
#include "MorrelParameters.h"
#include "MorrelPostEq.h"

#include <array>
#include <memory>

// The Dravik Morrel preamplifier pedal: input gain, the pedal circuit (4x
// oversampled in HQ) with an FX-loop return from the sidechain bus, soft power
// switch, gate with clean boost, post EQ, built-in cabinet and output gain.
class MorrelAudioProcessor : public SK_PluginProcessor
{
public:
    MorrelAudioProcessor();
    ~MorrelAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override                     { return "Dravik Morrel"; }
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    // A host re-reads the latency after deactivating: bring it up to date.
    void releaseResources() override                                 { applyRequestedLatency(); }
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override                     { return 0.0; }
    void reset() override;
    juce::AudioProcessorEditor* createEditor() override;
    void getStateInformation (juce::MemoryBlock& destination) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // The accepted layouts for a wrapper type (the standalone one or a plug-in).
    static bool isLayoutSupportedFor (WrapperType wrapper, const BusesLayout& layouts);

    //==============================================================================
    // State and presets (message thread).
    void writePresetXml (juce::XmlElement& element) const;
    bool readPresetXml (const juce::XmlElement& element, bool fromHostState) override;
    bool savePresetFile (const juce::File& file);
    // False when the file is unreadable or not one of this product's presets.
    bool loadPresetFile (const juce::File& file);

    // Window operations (message thread).
    void randomiseParameter (SK_NewFloatParameter* parameter, float value);
    int markPage (int index) noexcept;
    void setCurrentPage (int index) noexcept                         { currentPage = markPage (index); }
    int getCabinetIndex() const noexcept                             { return (int) params[MorrelParameters::CABSEL]->getRawValue(); }
    bool isNewsfeedEnabled() const noexcept                          { return newsfeedEnabled; }
    int getUnreadNewsCount() const noexcept                          { return newsfeed.getUnreadCount(); }
    bool hasUnreadNews() const noexcept                              { return newsfeed.getHasUnread(); }
    void markAllNewsRead()                                           { newsfeed.markAllRead(); }
    juce::Array<SK_NewsItem> getFetchedNews() const                  { return newsfeed.getFetchedNews(); }
    juce::Array<SK_NewsCacheEntry> getNewsCache() const              { return newsfeed.getNewsCache(); }
    void setParametersChanged (bool changed) noexcept                { parametersChanged.store (changed); }

    SK_NewFloatParameter* getParameterAt (int index) const noexcept  { return params[(size_t) index]; }
    SK_PluginSettings& getSettings() noexcept                        { return *settings; }
    MorrelCabinet& getCabinet() noexcept                             { return cabinet; }
    bool isHqActive() const noexcept                                 { return hqActive; }
    double getCurrentSampleRate() const noexcept                     { return currentSampleRate; }

    //==============================================================================
    static constexpr int numLockSlots = 100;
    static constexpr int numPages = 7;

    float currentPresetIndex = 0.0f;
    int currentWidth = 700, currentHeight = 615;
    std::array<bool, numLockSlots> lockFlags {};
    int currentPage = 1;
    std::array<bool, numPages> pageFlags {};
    bool savingPresetFile = false;

    LevelMeterSource inputMeter, outputMeter;

private:
    friend class MorrelProcessorTestAccess;

    void createParameters();

    // Audio path.
    void processChunk (juce::AudioBuffer<float>& buffer, int numIns, int numOuts, bool stereo, bool monoToStereo) noexcept;
    void updateParameters() noexcept;
    void prepareDsp();
    void restartDsp() noexcept;
    bool isFxLoopActive (int loopChannels) const noexcept;
    int currentLatency (bool loopActive) const noexcept;
    float normalised (int index) const noexcept                      { return params[(size_t) index]->getValue(); }
    float plain (int index) const noexcept                           { return params[(size_t) index]->getRawValue(); }

    std::unique_ptr<SK_PluginSettings> settings;
    std::array<SK_NewFloatParameter*, MorrelParameters::count> params {};

    float inputGain = 1.0f, outputGain = 1.0f;
    SK_SmoothedGain powerSmoother;
    juce::AudioBuffer<float> dryBuffer, meterBuffer;
    SK_DelayLine dryDelay[2];
    double currentSampleRate = 44100.0;
    int preparedBlockSize = 0;
    bool firstPreparePending = true;

    // The circuit for the host rate [0] and the HQ rate [1], per channel, with
    // a freshly prepared copy of each: an HQ switch on the audio thread
    // restarts the circuit by copying, never by rebuilding its tables.
    MorrelAmpChain ampChain[2][2];
    MorrelAmpChain freshAmpChain[2];
    int ampSet = 0;
    MorrelGateUnit gateUnit[2];
    MorrelGateUnit freshGateUnit;
    bool fxLoopEnabled = false;
    int cabinetIndex = 0;
    MorrelPostEq postEq[2];

    // The JUCE oversamplers give the latency; the lane versions run their
    // filters.
    std::unique_ptr<juce::dsp::Oversampling<float>> mainOversampler, loopOversampler;
    MorrelOversampler mainLanes, loopLanes;
    bool hqActive = false;
    MorrelCabinet cabinet;
    bool newsfeedEnabled = true;

    // Destroyed first: its thread stops before anything else goes.
    sonderik::SK_NewsfeedProcessor newsfeed;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorrelAudioProcessor)
};
