#pragma once

#include "KestraneBiquadControl.h"
#include "KestraneTriangleModulator.h"
#include "SK_BiquadFilter.h"
#include "SK_DelayLine.h"
#include "SK_QuadratureOsc.h"
#include "SK_ShimmerPitchShifter.h"
#include "SK_SmoothedGain.h"

#include <array>
#include <atomic>
#include <cmath>
#include <vector>

// Kestrane's sound: one recirculating delay memory read by eight early-reflection
// taps, sixteen slowly modulated diffusion taps and a modulated echo tap; the
// taps' sum goes back through a soft limiter, an optional octave-up shimmer and
// an equaliser before it is written again. One stereo frame per processSample.
//
// setSampleRate allocates (reusing memory that is already large enough);
// processSample and clear never allocate or wait. The setters may run on any
// thread while frames run: single values are relaxed atomics, read by the next
// frame, and each filter redesign reaches a frame as one complete set.
class SK_KestraneEngine
{
public:
    static constexpr int numErTaps = 8;
    static constexpr int numDiffusers = 16;
    static constexpr int numDiffuserPairs = 8;
    static constexpr int numModulators = 8;
    static constexpr int numDecimationRates = 10;
    static constexpr float maximumDelayMs = 5010.0f;
    static constexpr float preDelayCapacityMs = 1010.0f;
    static constexpr float diffuserDepthMs = 8.0f;
    static constexpr float feedbackLimit = 0.89f;

    // Fixed seeds of the random modulation, restarted with it.
    static constexpr juce::int64 modulationSeed = 7, panSeed = 11;

    static constexpr std::array<float, numErTaps> defaultErTimesMs { 60.0f, 77.0f, 137.0f, 112.0f, 175.0f, 160.0f, 190.0f, 212.0f };
    static constexpr std::array<float, numDiffusers> defaultDiffuserTimesMs { 47.0f, 120.0f, 134.0f, 146.0f, 158.0f, 169.0f, 180.0f, 190.0f,
                                                                              200.0f, 209.0f, 217.0f, 225.0f, 233.0f, 240.0f, 244.0f, 247.0f };
    static constexpr std::array<float, numModulators> modulatorPeriods { 1.5f, 1.6f, 1.8f, 2.1f, 2.3f, 3.3f, 5.5f, 8.2f };

    // "Sample Rate" choices; index 0 ("Host") leaves the rate alone.
    static constexpr std::array<float, numDecimationRates> decimationRates { 0.0f, 32000.0f, 24000.0f, 22050.0f, 16000.0f,
                                                                             12000.0f, 11025.0f, 8000.0f, 6000.0f, 5512.5f };

    SK_KestraneEngine();

    // Sizes the memory for maximumDelayMs at rate, clears it and puts every
    // setting at its set-up value. A rate that is not positive is ignored.
    void setSampleRate (double rate, float maxDelayMs = maximumDelayMs);

    // Zeroes the audio memory; settings, smoothers, filters and phases remain.
    void clear() noexcept;

    // Every free-running modulator back to its set-up phase and seed (the
    // diffusion triangles, the echo and pan oscillators with their random
    // sequences, the sample-rate reduction's clock, the shimmer's heads), so
    // that two runs from the same point are the same. The taps move at once
    // to the restarted times. When only silence has been written for a whole
    // memory length, the memories' write positions and the filters restart
    // too (nothing audible moves, and a render no longer depends on how long
    // the engine idled). Audio thread; no allocation.
    void restartModulation() noexcept;

    // Frame k of the two channels, in place. inputLevel and feedback are the
    // normalised "Input" and "Feedback" values (the caller limits feedback).
    void processSample (float* left, float* right, float inputLevel, float feedback, int k) noexcept;

    // count frames with processSample's results, bit for bit, in sub-blocks
    // (SK_KestraneEngineBlock.cpp); feedback is limited to feedbackLimit.
    void processBlock (float* left, float* right, float inputLevel, float feedback, int count) noexcept;

    // The memory's sample delaySamples behind the write index, linear between
    // neighbours. Any delay wraps into the memory; a non-finite one reads as 0.
    float readDelay (float delaySamples) const noexcept
    {
        return readDelayAt (writeIndex, delaySamples);
    }

    // The same read for a frame whose write index is `at` (0..capacity).
    float readDelayAt (int at, float delaySamples) const noexcept
    {
        jassert (capacity > 0 && (size_t) capacity == buffer.size());

        // Normal use: a delay within the memory. Whole samples and fraction
        // apart, so the position needs no double and no search: the read lies
        // between the frames `whole` and `whole + 1` behind the write index.
        if (delaySamples >= 0.0f && delaySamples < (float) capacity)
        {
            const int whole = (int) delaySamples;
            const float frac = delaySamples - (float) whole;
            int newer = at - whole;
            newer += newer < 0 ? capacity : 0;
            newer -= newer >= capacity ? capacity : 0;
            const int older = newer > 0 ? newer - 1 : capacity - 1;
            return frac * buffer[(size_t) older] + (1.0f - frac) * buffer[(size_t) newer];
        }

        // At most one length away in normal use: one add or subtract. Beyond
        // that one reduction, so a delay of any size costs the same, and one
        // that is not finite (an echo time from a tempo of 0) reads as no delay
        // instead of never finding a position.
        const double d = std::isfinite (delaySamples) ? (double) delaySamples : 0.0;
        const double n = (double) capacity;
        double q = (double) at - d;

        if (q < 0.0)     q += n;
        else if (q >= n) q -= n;

        if (q < 0.0 || q >= n)
        {
            q = std::fmod (q, n);
            if (q < 0.0) q += n;
            if (q >= n)  q -= n;   // -tiny + n rounds to n
        }

        const int i0 = (int) q;
        const int i1 = i0 + 1 < capacity ? i0 + 1 : 0;
        const float frac = (float) (q - (double) i0);
        return (1.0f - frac) * buffer[(size_t) i0] + frac * buffer[(size_t) i1];
    }

    // Output and equaliser
    void setDryLevel (float level) noexcept;

    // false: the output is the wet share alone (the caller mixes the dry
    // one, e.g. at another rate). Audio thread.
    void setDryInEngine (bool included) noexcept                    { dryInEngine = included; }

    void setWetLevel (float level) noexcept;
    void setEqLow (float hz, float gainDb) noexcept;
    void setEqMid (float hz, float q, float gainDb) noexcept;
    void setEqHigh (float hz, float gainDb) noexcept;
    void setEqGain (float factor) noexcept;

    // Input stage
    void setPreDelay (float ms) noexcept;
    void setDecimation (float index) noexcept;
    void setLowCut (float gainDb) noexcept;
    void setHighCut (float gainDb) noexcept;
    void setSwell (float gain, float amount) noexcept;

    // Reflection and diffusion taps
    void setErLevel (int index, float level) noexcept;
    void setErMix (float amount) noexcept;
    void setErTime (int index, float ms) noexcept;
    void setDiffuserTime (int index, float ms) noexcept;
    void setDiffuserSwitch (int index, int on) noexcept;
    void setDiffusion (float amount) noexcept;

    // Echo, modulation, width and shimmer
    void setEchoTime (float ms) noexcept;
    void setSmoothing (float ms) noexcept;
    void setModRate (float hz) noexcept;
    void setModShape (int wave) noexcept;
    void setModAmount (float amount, bool boost) noexcept;
    void setWidth (float value) noexcept;
    void setShimmer (float value) noexcept;

    // Step 7 of a frame: the triangle modulators move the diffusion targets.
    void updateDiffuserModulation() noexcept;

    // processBlock keeps the diffusion times' states in lanes between calls;
    // this brings the modulators and time smoothers up to date (processSample
    // and setSampleRate do it themselves).
    void returnDiffuserLanes() noexcept;

    //==========================================================================
    // General
    std::atomic<double> sampleRate { 44100.0 };
    float msPerSample = 1000.0f / 44100.0f;
    float currentSample = 0.0f;   // the processed input of the last frame
    float eqInput = 0.0f;         // the limited loop value of the last frame, before the equaliser

    // Recirculation memory
    int capacity = 0;
    int writeIndex = 0;
    std::vector<float> buffer;

    // Input stage
    std::atomic<float> preDelayTargetMs { 0.0f };
    SK_SmoothedGain preDelaySmoother;
    SK_DelayLine preDelayLine;

    std::atomic<float> decimationIndex { 0.0f };
    std::atomic<float> decimationStep { 1.0f };
    float decimatorPhase = 0.0f;
    float decimatorHeld = 0.0f;
    float decimatorOutput = 0.0f;

    KestraneBiquadControl lowCutControl, highCutControl;
    SK_BiquadFilter lowCut, highCut;

    std::atomic<float> swellGain { 0.0f };
    std::atomic<float> swellAmount { 0.0f };
    std::atomic<float> swellCoefficient { 0.0f };
    float swellRectified = 0.0f;
    SK_SmoothedGain swellFollower;

    // Early reflections: eight gains in a fixed array, 0 until set
    std::array<std::atomic<float>, numErTaps> erGains;
    std::array<std::atomic<float>, numErTaps> erTimesMs;
    std::array<SK_SmoothedGain, numErTaps> erTimeSmoothers;
    std::atomic<float> erMix { 0.0f };
    SK_SmoothedGain erMixSmoother;

    // Diffusion
    std::array<std::atomic<float>, numDiffusers> diffuserTimesMs;
    std::array<std::atomic<int>, numDiffusers> diffuserSwitches;
    std::array<SK_SmoothedGain, numDiffusers> diffuserTimeSmoothers;   // samples
    std::array<KestraneTriangleModulator, numModulators> modulators;
    std::atomic<float> diffusion { 0.0f };
    SK_SmoothedGain diffusionSmoother;

    // Echo and modulation
    std::atomic<float> echoTimeMs { 0.0f };
    std::atomic<float> echoTarget { 0.0f };   // samples
    std::atomic<bool> echoActive { false };
    std::atomic<float> echoSmoothCoefficient { 0.0f };
    SK_SmoothedGain echoSmoother;             // samples

    std::atomic<float> modAmount { 0.0f };
    std::atomic<bool> modBoost { false };
    std::atomic<float> modFrequency { 0.0f };
    std::atomic<float> modIncrement { 0.0f };
    std::atomic<int> modShape { 0 };
    sonderik::SK_QuadratureOsc modOscillator;

    std::atomic<float> panIncrement { 0.0f };
    sonderik::SK_QuadratureOsc panOscillator;

    std::atomic<float> width { 0.0f };
    std::atomic<float> shimmer { 0.0f };
    SK_ShimmerPitchShifter shifter;

    // Recirculation shaping
    SK_BiquadFilter feedbackHighPass;
    KestraneBiquadControl eqLowControl, eqMidControl, eqHighControl;
    SK_BiquadFilter eqLow, eqMid, eqHigh;
    std::atomic<float> eqOutputFactor { 1.0f };

    // The loop's guard against an equaliser that lifts it past unity: once
    // the input has been quiet for a while, what is written back is scaled so
    // that Feedback times the equaliser's peak gain stays at feedbackLimit (a
    // flat loop at the highest Feedback, which dies away). While the loop
    // gain stays below that, or while there is input, nothing changes.
    static constexpr float quietInputLevel = 1.0e-3f;   // -60 dB
    static constexpr double quietHoldSeconds = 0.2, guardRampSeconds = 0.2;
    double eqPeakGain = 1.0;   // of the three bands at their current designs

    // The log grid the peak is sought on (normalised frequencies, so the
    // same at every rate): cos w, sin w, cos 2w, sin 2w of each point.
    static constexpr int eqGridPoints = 64;
    std::array<std::array<double, 4>, eqGridPoints> eqGrid {};
    float loopGuard = 1.0f;
    int quietFrames = 0;

    // On AVX2/FMA machines the block path's limiters use a fast tanh (within a
    // few units in the last place), its biquad cascades fused steps, the
    // loop's arctangent of small values a short series, and the diffusion and
    // reflection taps fused blends (the diffusion sums in single precision);
    // read positions stay exact. true gives processSample's exact bits there.
    bool exactBits = false;

    // Output
    std::atomic<float> dryLevel { 1.0f };
    std::atomic<float> wetLevel { 0.25f };
    SK_SmoothedGain drySmoother, wetSmoother;
    bool dryInEngine = true;

private:
    static constexpr int maxSubBlock = 128;

    // Per-frame values of one sub-block (members, so that the audio thread's
    // stack stays small).
    struct BlockScratch
    {
        alignas (32) float inL[maxSubBlock], inR[maxSubBlock], x[maxSubBlock], pan[maxSubBlock];
        alignas (32) float echoDelay[maxSubBlock], echoValue[maxSubBlock], erMix[maxSubBlock];
        alignas (32) float wet[2 * maxSubBlock], dry[2 * maxSubBlock], amount[numDiffuserPairs][maxSubBlock];
        alignas (32) float erDelay[numErTaps][maxSubBlock], erValue[numErTaps][maxSubBlock];
        alignas (32) float diffuserDelay[numDiffusers][maxSubBlock], diffuserValue[numDiffusers][maxSubBlock];
        alignas (32) float erL[maxSubBlock], erR[maxSubBlock];
        alignas (32) double dL[maxSubBlock], dR[maxSubBlock], loop[maxSubBlock], reduced[maxSubBlock];
        alignas (32) float shifted[maxSubBlock];
        alignas (32) float diffuserFrames[maxSubBlock][numDiffusers];
        int minimumWhole[maxSubBlock];
        float diffuserLo[numDiffusers], diffuserHi[numDiffusers];   // each diffuser's delays over the sub-block
        bool diffuserValid[numDiffusers];
        float diffusersShortest, diffusersLongest;   // over all sixteen
        bool diffusersValid;
    };

    BlockScratch scratch;

    // The diffusion times' states as the block form's lanes (even diffusers
    // in the first eight, odd in the last eight). While live they are newer
    // than the modulators and smoothers, which returnDiffuserLanes updates.
    struct DiffuserLaneState
    {
        alignas (32) float phase[numModulators], increment[numModulators], value[numModulators],
                           coefficient[numModulators], complement[numModulators], raw[numModulators];
        alignas (32) float delay[numDiffusers], dCoefficient[numDiffusers], dComplement[numDiffusers], target[numDiffusers];
        bool live = false;
    };

    DiffuserLaneState diffuserLanes;

    void runInputStage (float* left, float* right, float inputLevel, int count, bool deferShelves) noexcept;
    void applySwell (const double* shelved, int count, float sg, const float* follower, float* env) noexcept;
    void runDiffuserTimes (int count) noexcept;
    void readTap (const float* delays, float* values, int at, int k0, int k1) const noexcept;
    void processSubBlock (float* left, float* right, float inputLevel, float feedback, int count) noexcept;
    void applyFilterChanges (double fs) noexcept;
    static void prepareOscillator (sonderik::SK_QuadratureOsc& osc, double fs, juce::int64 seed) noexcept;
    void countSilence (const float* inL, const float* inR, const double* written, int count) noexcept;
    float loopCeiling (float feedback, float eqFactor) const noexcept;
    bool runLoopGuard (const float* x, float* writeGains, int count, float ceiling, float eqFactor) noexcept;

    // Frames in a row whose input and memory write were both exactly 0
    // (held at the memory's length once reached).
    int silentFrames = 0;

    static_assert (std::atomic<double>::is_always_lock_free && std::atomic<float>::is_always_lock_free,
                   "the setters' values must reach the audio thread without a lock");

    JUCE_DECLARE_NON_COPYABLE (SK_KestraneEngine)
};
