#pragma once

#include "SK_DelayLine.h"
#include "SK_QuadratureOsc.h"
#include "SK_SaturatingOnePole.h"
#include "SK_SmoothedGain.h"
#include "SK_VariableDiffuser.h"

#include <juce_core/juce_core.h>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

// Feedback tank: each channel circulates through a randomly wobbled 105 ms
// delay, a saturating tone low-pass and four diffuser all-passes. Freeze mutes
// the input, sets the feedback to 1 and bypasses the tone filter.
class SK_ModulatedTank
{
public:
    SK_ModulatedTank();

    void setSampleRate (double fs);
    void reset() noexcept;

    void setFreeze (bool on) noexcept;
    void setTime (float x) noexcept      { feedback = 0.5f + 0.5f * x; }
    void setModulation (float x) noexcept { modFactor = 3.0f * x + 1.0f; }
    void setTone (float hz);
    void setLowCut (float hz);
    void setRandomSeed (juce::int64 seed) { modulator.setRandomSeed (seed); }

    // Loop of L = 218 ms: the normalised time for a 60 dB decay in ms, and the
    // decay time of the current feedback.
    static float timeToNormalised (float ms) noexcept;
    float decayTimeForGain() const noexcept;

    void process (float* left, float* right, float wet, int count) noexcept;

    static constexpr float loopMs = 15.0f + 105.0f + 24.0f + 33.0f + 41.0f;

    double sampleRate = 44100.0;
    SK_SmoothedGain freeze;
    float outL = 0.0f, outR = 0.0f;
    float modFactor = 1.0f;
    float feedback = 0.5f;
    SK_DelayLine lineL, lineR;
    SK_VariableDiffuser diffuser;
    sonderik::SK_QuadratureOsc modulator;
    SK_SaturatingOnePole lowCutL, lowCutR;
    SK_SaturatingOnePole toneL, toneR;

private:
    static constexpr int maxPiece = 256;

    void processPerSample (float* left, float* right, float wet, int count) noexcept;

   #if defined(__SSE2__)
    // One step of the low cuts (lanes 0, 1) or the tone filters (lanes 2, 3)
    // with the piece form's lane arithmetic; the other pair keeps its state.
    __m128 stepFilters (__m128 x, bool lowCuts) noexcept;
   #endif
    bool piecesAreSafe() const noexcept;

    // The low cuts and tone filters of a piece: iL, iR the tone filters'
    // inputs, uL, uR their outputs blended with freeze.
    void runFilters (const float* l, const float* r, const float* readL, const float* readR,
                     const float* fz, const float* g, float* iL, float* iR,
                     float* uL, float* uR, int n) noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SK_ModulatedTank)
};
