#pragma once

#include "SK_Denormals.h"

#include <cmath>

// Peak follower with separate attack and release coefficients.
class SK_EnvelopeFollower
{
public:
    SK_EnvelopeFollower() = default;
    ~SK_EnvelopeFollower() {}

    // Stores the rate and clears the level and both coefficients.
    void prepare (double fs) noexcept;
    void setAttackRelease (float attackMs, float releaseMs) noexcept;

    inline float process (float x) noexcept
    {
        const float a = (float) std::abs ((double) x);
        lastInput = a;
        value = skFlushTinyOrInvalid (a + (value - a) * (value < a ? attackCoefficient : releaseCoefficient));
        return value;
    }

    double sampleRate = 44100.0;
    float lastInput = 0.0f;
    float value = 0.0f;
    float attackCoefficient = 0.0f;
    float releaseCoefficient = 0.0f;
};
