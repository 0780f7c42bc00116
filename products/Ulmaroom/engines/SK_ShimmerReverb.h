#pragma once

#include "SK_BiquadFilter.h"
#include "SK_DelayLine.h"
#include "SK_QuadratureOsc.h"
#include "SK_SaturatingOnePole.h"
#include "SK_ShimmerPitchShifter.h"
#include "SK_SmoothedGain.h"
#include "SK_VariableDiffuser.h"

#include <juce_core/juce_core.h>

#include <array>

// Shimmer: each channel circulates through a 105 ms jittered delay, a damping
// low-pass and two four-stage diffuser banks; two pitch-shifter pairs (A and
// B, with a slow vibrato set by Mod) add shifted copies back into the loop,
// so the tail climbs or falls in pitch on every pass. A 70 Hz high-pass sits
// in the feedback path only.
class SK_ShimmerReverb
{
public:
    static constexpr float loopMs = 2.0f + 105.0f + 5.0f + 11.0f + 17.0f + 23.0f + 29.0f + 41.0f + 47.0f;

    SK_ShimmerReverb();

    void setSampleRate (double fs);
    void reset() noexcept;

    void setTime (float x) noexcept;
    void setModulation (float x) noexcept;
    void setDiffusion (float x) noexcept;
    void setTone (float hz) noexcept;
    void setPitchA (float semitones) noexcept;
    void setPitchB (float semitones) noexcept;
    void setFreeze (bool on) noexcept;
    void updateShifterFlags() noexcept;
    void setRandomSeed (juce::int64 seed) { jitter.setRandomSeed (seed); }

    void process (float* left, float* right, float wet, int count) noexcept;

    static float timeToNormalised (float ms) noexcept;
    float decayTimeForGain() const noexcept;

    double sampleRate = 44100.0;
    SK_SmoothedGain freeze, timeSmoother, feedA, feedB, modSmoother, spreadSmoother;
    float tankOutL = 0.0f, tankOutR = 0.0f;
    float timeSetting = 0.5f;
    float modSetting = 0.0f;
    std::array<SK_ShimmerPitchShifter, 2> shiftersA, shiftersB;
    SK_DelayLine lineL, lineR;
    SK_VariableDiffuser diffuser1, diffuser2;
    sonderik::SK_QuadratureOsc jitter, vibratoA, vibratoB;
    SK_BiquadFilter highPassL, highPassR;
    SK_SaturatingOnePole toneL, toneR;
    float pitchA = 0.0f, pitchB = 0.0f;
    bool pitchAOn = false, pitchBOn = false;
    bool appliedA = false, appliedB = false;

private:
    static constexpr int maxPiece = 256;

    void processPerSample (float* left, float* right, float wet, int count) noexcept;
    bool piecesAreSafe() const noexcept;
    // rates and rests: four lanes per sample (A left, A right, B left, B right)
    bool runShiftersAsLanes (const float* aL, const float* aR, const float* rates, const bool* rests,
                             float* pL, float* pR, int n) noexcept;
    void runToneFilters (const float* iL, const float* iR, const float* fz, float* aL, float* aR,
                         const float* amountA, const float* amountB, float* rates, bool* rests, int n) noexcept;
    // modulatePair's rate for a pair (rest: its first head goes back to rest)
    static float pairRate (const std::array<SK_ShimmerPitchShifter, 2>& pair, float pitch, float vibrato, bool& rest) noexcept;
    static void modulateShifter (SK_ShimmerPitchShifter& s, float pitch, float vibrato) noexcept;
    static void modulatePair (std::array<SK_ShimmerPitchShifter, 2>& pair, float pitch, float vibrato) noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SK_ShimmerReverb)
};
