#pragma once

#include "SK_GrainFilter.h"
#include "SK_GrainPool.h"
#include "SK_GrainRecorder.h"
#include "SK_GrainScheduler.h"
#include "SK_ModulationMatrix.h"
#include "SK_QuadratureOsc.h"
#include "SK_RandGenerator.h"
#include "SK_SmoothedGain.h"

#include <array>

// Granular core: per channel the input is filtered and saturated, the bounded
// grain feedback is added, the result is recorded, a grain pool reads the
// record buffer and the grains are blended with the input. The modulation
// sources are evaluated every 16 samples. Stereo runs both channels; Mid and
// Side run the left chain on the mid or side signal.
class SK_GrainEngine
{
public:
    static constexpr int modulationInterval = 16;
    static constexpr int numBlockModulations = 9;   // destinations 9..17
    static constexpr float defaultBufferMs = 10000.0f;

    SK_GrainEngine();

    // The only operation that sizes buffers (record buffers, grain windows).
    // inSteps (the audio thread): the old recordings are cleared over the
    // next clearHoldMs while no grain starts, instead of all at once.
    void setSampleRate (double fs, bool inSteps = false);
    static constexpr double clearHoldMs = 25.0;

    // Sizes the record buffers and grain windows for rates up to maxRate, so
    // later rate changes up to it (HQ, Legacy Mode) allocate nothing.
    void reserve (double maxRate);

    // Record length in ms (10000, or 2000 in Legacy Mode): both buffers are
    // set up again at the engine rate, write position 0, content cleared
    // (inSteps: as setSampleRate's).
    void setRecordLength (float ms, bool inSteps = false);
    float getRecordLength() const noexcept { return bufferLengthMs; }

    void processStereo (float* left, float* right, float blend, int numSamples) noexcept;
    void processMid (float* left, float* right, float blend, int numSamples) noexcept;
    void processSide (float* left, float* right, float blend, int numSamples) noexcept;

    void updateModulation() noexcept;

    // Settings, as the parameter application hands them over.
    void setNumGrains (int n) noexcept;
    void setGrainTiming (float sizeMs, float newDistance) noexcept;
    void setFeedbackBase (float base) noexcept;    // normalised feedback x 0.95
    void setGrainVolume (float linearGain) noexcept;
    void setSaturation (float normalised) noexcept;
    void setFreeze (bool on) noexcept;
    void setPosition (float p) noexcept;
    void setStretch (float s) noexcept;
    void setPitch (float steps) noexcept;
    void setScale (int index) noexcept;
    void setPerGrainStretch (bool on) noexcept;
    void setFilterType (int t) noexcept;
    void setFilterFrequency (float hz) noexcept;
    void setFilterResonance (float normalised) noexcept;

    // LFO k (0, 1): frequency in Hz at the engine rate.
    void setLfoFrequency (int k, float hz) noexcept;

    // Fixes every random sequence (LFO random shapes, random sources,
    // scheduler), so grain renders repeat exactly.
    void setRandomSeeds (juce::int64 seed) noexcept;
    static constexpr juce::int64 restartSeed = 1234;

    // Back to what a fresh set-up holds, without allocating: record buffers
    // empty, no grain playing and the next one due, both LFOs at phase 0,
    // every random sequence from restartSeed and the modulation glides from
    // 0. The settings stay. inSteps (the audio thread): the buffers are
    // cleared over the next clearHoldMs and the first grain starts after it,
    // whatever there was to clear, so what follows is the same every time.
    void restart (bool inSteps = false) noexcept;

    bool getFreeze() const noexcept { return freeze; }
    float getFeedback() const noexcept { return feedback; }
    float getModulationValue (int destination) const noexcept;
    double getSampleRate() const noexcept { return rate; }

    // The feedback term last added to a channel's recording.
    float getFeedbackTerm (int channel) const noexcept { return lastFeedbackTerm[(size_t) (channel != 0)]; }

    // With grains at the write head in both channels, the one-poles' steps
    // run inside the feedback loop (off: one after the other, as a check of
    // the same bits).
    bool interleaveOnePoles = true;

    std::array<SK_GrainFilter, 2> filters;
    std::array<SK_GrainRecorder, 2> recorders;
    SK_GrainScheduler scheduler;
    std::array<SK_GrainPool, 2> pools;
    SK_ModulationMatrix modulation;
    sonderik::SK_QuadratureOsc lfo1, lfo2;
    SK_RandGenerator random1, random2;

private:
    struct Frame { float blend; float gain; };

    void startOfInterval (int i) noexcept;
    void holdGrainsWhileClearing (bool always) noexcept;
    void continueClearing (int numSamples) noexcept;
    Frame advanceSmoothers (float blend) noexcept;
    Frame frameFor (float gain, float blendOffset, float blend) const noexcept;
    float runChain (int ch, float input, float fb) noexcept;
    void processStereoFrame (float* left, float* right, float blend, int i) noexcept;
    void processStereoRun (float* left, float* right, float blend, int m) noexcept;
    static float sanitise (float x) noexcept { return std::abs (x) <= 3.4e38f ? x : 0.0f; }

    double rate = 44100.0;
    float bufferLengthMs = defaultBufferMs;
    int maxGrains = 2;
    std::array<float, 2> lastGrain {};
    std::array<float, 2> lastFeedbackTerm {};
    float feedbackBase = 0.0f;
    float feedback = 0.0f;
    float grainVolume = 1.0f;
    float grainSize = 100.0f;
    float distance = 1.0f;
    bool freeze = false;
    float saturation = 0.0f;
    float distanceModulation = 0.0f;
    std::array<float, numBlockModulations> modulationValues {};
    SK_SmoothedGain cutoffSmoother, grainGainSmoother, blendSmoother;
    std::array<int, 2> clearPerSample {};
    float lastVolumeModulation = 0.0f;
    float volumeModulationGain = 1.0f;   // the gain for lastVolumeModulation
};
