#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "SK_EffectsPresetSection.h"
#include "SK_LoaderThread.h"
#include "SK_NewsfeedProcessor.h"
#include "SK_NewFloatParameter.h"
#include "SK_PluginProcessor.h"
#include "SK_PluginSettings.h"
#include "Z9300Parameters.h"

#include "SK_NoiseGate.h"
#include "SK_RoomBReverb.h"
#include "SK_SmoothedGain.h"
#include "SK_WholeSampleDelay.h"

#include "Z9300BoostChannel.h"
#include "Z9300DualCab.h"
#include "Z9300HalfBandLanes.h"
#include "Z9300InputEq.h"
#include "Z9300NormalChannel.h"
#include "Z9300OutputEq.h"
#include "Z9300OverdrivePedal.h"

#include <array>
#include <memory>

// The Brontel Z9300 amp simulator: gate, pedal, ten-band EQ with boost, two
// amp channels (2x oversampled in HQ), soft power switch, reverb, five-band EQ
// and dual cabinet.
class Z9300AudioProcessor : public SK_PluginProcessor
{
public:
    Z9300AudioProcessor();
    ~Z9300AudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override                     { return "Brontel Z9300"; }
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    // A host re-reads the latency after deactivating: bring it up to date.
    void releaseResources() override                                 { applyRequestedLatency(); }
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    void reset() override;
    juce::AudioProcessorEditor* createEditor() override;
    void getStateInformation (juce::MemoryBlock& destination) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    // Window, editor and toolbar operations (message thread).
    bool isGateAttenuating() const;
    int getCurrentPage() const noexcept                              { return currentPage; }
    void setCurrentPage (int page) noexcept                          { currentPage = page; }
    void setParameterIfUnlocked (SK_NewFloatParameter* parameter, float value);
    void setParametersChanged (float changed) noexcept               { parametersChanged.store (changed != 0.0f); }

    bool isNewsfeedEnabled() const noexcept                          { return newsfeedEnabled; }
    bool isNewsfeedReady() const noexcept                            { return newsfeed.isReady(); }
    bool hasUnreadNews() const noexcept                              { return newsfeed.getHasUnread(); }
    int getUnreadNewsCount() const noexcept                          { return newsfeed.getUnreadCount(); }
    void markAllNewsRead()                                           { newsfeed.markAllRead(); }
    juce::Array<SK_NewsCacheEntry> getNewsCache() const    { return newsfeed.getNewsCache(); }
    juce::Array<SK_NewsItem> getFetchedNews() const        { return newsfeed.getFetchedNews(); }

    bool savePresetFile (const juce::File& file);
    // False when the file is unreadable or not one of this product's presets.
    bool loadPresetFile (const juce::File& file);

    // Host state carries the window attributes (size, page, dark mode, HQ);
    // preset files never do. The window's save dialog raises savingPresetFile
    // around its own call.
    void writePresetXml (juce::XmlElement& element) const;
    void writeStateXml (juce::XmlElement& element, bool forHostState) const;
    bool readPresetXml (const juce::XmlElement& element, bool fromHostState) override;

    // A stored cabinet path made absolute: relative paths (written with "\\"
    // on Windows or "/" elsewhere) are taken from the impulse-response folder.
    static juce::File resolveCabinetPath (const juce::String& storedPath, const juce::String& impulseFolder);

    // Cabinet side 0 (A) or 1 (B): the impulse file in use (or requested and
    // not yet tried), and loading one at once (false when it could not be
    // loaded; the previous response stays).
    juce::String getCabinetFile (int side) const;
    bool loadCabinetFile (int side, const juce::String& path);

    // Leaves a file to the cabinet loader thread; one that cannot be loaded
    // keeps the previous response and is reported once.
    void requestCabinetFile (int side, const juce::String& path);

    // Loads the requested files on the calling thread (prepareToPlay does
    // this, so that a restored state plays from its first block).
    void loadRequestedCabinets();

    SK_NewFloatParameter* getParameterAt (int index) const noexcept  { return params[(size_t) index]; }
    SK_PluginSettings& getSettings() noexcept                        { return *settings; }
    Z9300DualCab& getDualCab() noexcept                              { return dualCab; }
    double getLastSampleRate() const noexcept                        { return lastSampleRate; }
    bool isHqActive() const noexcept                                 { return hqActive; }
    bool isChannelBActive() const noexcept                           { return channelBActive; }
    bool isCabinetActive() const noexcept                            { return cabinetActive; }

    //==============================================================================
    static constexpr int numLockSlots = 100;
    static constexpr int numPages = 6;
    static constexpr float inputScale = -0.1f;
    static constexpr float cabinetMakeUp = 3.1622777f;

    float currentPresetIndex = 0.0f;
    int CurrentWidth = 960, CurrentHeight = 540;
    bool isDarkMode = false;
    int currentPage = 2;

    std::array<bool, numLockSlots> parameterLocks {};
    SK_EffectsPresetSection eqTenSection, eqFiveSection;

    bool savingPresetFile = false;
    int presetMajorVersion = 0, presetMinorVersion = 0, presetRevisionVersion = 0;

private:
    friend class Z9300ProcessorTestAccess;

    void createParameters();
    static void warnCabinetNotLoaded (const juce::String& name);

    // Audio path.
    void updateParameters() noexcept;
    void prepareDsp();
    void restartAmpPath() noexcept;
    void mapNormalChannel (Z9300NormalChannel& channel, bool crunch) noexcept;
    void mapBoostChannel (Z9300BoostChannel& channel, bool overdrive) noexcept;
    void processChunk (juce::AudioBuffer<float>& buffer) noexcept;
    void processAmpOversampled (juce::dsp::AudioBlock<float> block) noexcept;
    float normalised (int index) const noexcept                      { return params[(size_t) index]->getValue(); }
    float plain (int index) const noexcept                           { return params[(size_t) index]->getRawValue(); }

    std::unique_ptr<SK_PluginSettings> settings;
    Z9300DualCab dualCab;
    std::array<SK_NewFloatParameter*, Z9300Parameters::count> params {};

    bool firstPreparePending = true;
    bool hqActive = false;
    bool channelBActive = false;
    bool cabinetActive = false;
    bool newsfeedEnabled = true;
    double lastSampleRate = 44100.0;
    int preparedBlockSize = 0;
    int preparedChannels = 2;

    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler;
    Z9300HalfBandLanes halfBand;   // the oversampler's filters for the stereo path

    juce::AudioBuffer<float> dryCopyA, dryCopyB, reverbSend;
    SK_WholeSampleDelay dryDelay[2];   // with HQ, the dry signal by the reported latency
    SK_NoiseGate gate[2];
    Z9300OverdrivePedal pedal[2];
    Z9300NormalChannel channelA[2][2];   // [host rate, HQ rate][audio channel]
    Z9300BoostChannel channelB[2][2];
    int ampSet = 0;
    Z9300InputEq inputEq[2];
    Z9300OutputEq outputEq[2];
    SK_RoomBReverb reverb;
    bool reverbStale = false;   // it skipped blocks: cleared before it plays again
    SK_SmoothedGain powerBlend, reverbReturn, inputGain, outputGain;

    juce::CriticalSection cabinetRequestLock;   // the loader thread and prepareToPlay, never the audio thread

    // Destroyed first: their threads stop before anything else goes.
    SK_LoaderThread cabinetLoader;
    sonderik::SK_NewsfeedProcessor newsfeed;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Z9300AudioProcessor)
};
