#pragma once

#include "SK_Denormals.h"
#include "SK_ExactTanh.h"

#include <cmath>

// One-pole low-pass whose feedback path is saturated by tanh. Same members and
// cut-off rule as SK_OnePoleFilter; evaluate() leaves the state to the caller.
class SK_SaturatingOnePole
{
public:
    SK_SaturatingOnePole() = default;

    float setCutoff (float hz, float lowestHz = 1.0f) noexcept;

    // Output for x without touching the state. With saturate, the linear
    // estimate y0 sets the effective loop gain tanh(y0) / y0.
    inline float evaluate (float x, bool saturate) const noexcept
    {
        float t = 1.0f;

        if (saturate)
        {
            const float y0 = evaluate (x, false);

            if (y0 != 0.0f)
                t = sk_exact::tanhf (y0) / y0;
        }

        return (g * x + state) / (g * t + 1.0f);
    }

    // Per-sample forms: input saturated by tanh, then the saturating step.
    inline float processLowpass (float x) noexcept
    {
        const float y = evaluate (sk_exact::tanhf (x), true);
        state = skFlushTinyOrInvalid (2.0f * y - state);
        return y;
    }

    inline float processHighpass (float x) noexcept
    {
        return x - processLowpass (x);
    }

    double sampleRate = 44100.0;
    float state = 0.0f;
    float g = 0.0f;
    float G = 1.0f;
};
