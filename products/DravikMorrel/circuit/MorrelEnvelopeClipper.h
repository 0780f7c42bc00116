#pragma once

#include "SK_Denormals.h"
#include "SK_OnePoleFilter.h"

#include <cmath>

// Gain stage whose clipping point is biased by an envelope of its input
// (1 ms attack, 150 ms release), as a transistor stage drifts with level.
class MorrelEnvelopeClipper
{
public:
    void prepare (double fs) noexcept;

    inline float process (float v, float limit) noexcept
    {
        const float a = std::abs (v);
        lastRectified = a;
        const float k = a > envelope ? attack : release;
        envelope = skFlushTinyOrInvalid ((envelope - a) * k + a);

        const float y = (envelope * 0.8f * amount + v) * gain;
        return y > -limit ? (y < limit ? y : limit) : -limit;   // NaN reads as -limit
    }

    float gain = 1.0f;
    float amount = 0.5f;
    double sampleRate = 44100.0;
    float lastRectified = 0.0f;
    float envelope = 0.0f;
    float attack = 0.0f;
    float release = 0.0f;
    SK_OnePoleFilter highpass;
};
