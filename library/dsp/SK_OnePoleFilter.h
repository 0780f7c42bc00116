#pragma once

#include "SK_Denormals.h"

// One-pole low-pass/high-pass in trapezoidal (topology-preserving) form.
// The owner writes sampleRate and then calls setCutoff; per sample it runs
// processLowpass or processHighpass (both advance the same state).
class SK_OnePoleFilter
{
public:
    SK_OnePoleFilter() = default;

    // Clamps hz to [lowestHz, cap] (cap: 19000 Hz, or 0.43 * fs below 44.1 kHz)
    // and designs g and G. Returns G. The state is kept. A non-positive or
    // non-finite rate leaves the coefficients as they were.
    float setCutoff (float hz, float lowestHz = 1.0f) noexcept;

    inline float processLowpass (float x) noexcept
    {
        const float y = (g * x + state) * G;
        state = skFlushTinyOrInvalid (2.0f * y - state);
        return y;
    }

    inline float processHighpass (float x) noexcept
    {
        return x - processLowpass (x);
    }

    // The kit's cut-off rule: the clamped corner for a rate.
    static float clampCutoff (double sampleRate, float hz, float lowestHz = 1.0f) noexcept;

    // g = tan(pi * fc / fs) for the clamped corner, as every one-pole of the kit uses it.
    static float designG (double sampleRate, float hz, float lowestHz = 1.0f) noexcept;

    double sampleRate = 44100.0;
    float state = 0.0f;
    float g = 0.0f;
    float G = 1.0f;
};
