#pragma once

#include "SK_Denormals.h"

#include <cmath>

// One-pole level detector: on the squared input with a square-root output
// (RMS), or on the level as given (peak). A NaN or Inf input is skipped and a
// broken state restarts from 0.
class SK_LevelFollower
{
public:
    SK_LevelFollower() = default;
    ~SK_LevelFollower() {}

    void setSampleRate (double fs) noexcept;
    void setAttackMs (float ms) noexcept;
    void setReleaseMs (float ms) noexcept;

    // exp(-1 / (ms * fs * 0.001)); 0 (no smoothing) for ms <= 0 or a bad rate.
    static float timeCoefficient (float ms, double fs) noexcept;

    inline float processRms (float x) noexcept
    {
        state = skFiniteOrZero (state);
        const float q = x * x;

        if (std::abs (q) <= 3.0e38f)
        {
            const float c = q > state ? attackCoefficient : releaseCoefficient;
            state = skFlushTinyOrInvalid (q * (1.0f - c) + c * state);
        }

        return std::sqrt (state);
    }

    // x is a level (neither squared nor rectified by the follower).
    inline float processPeak (float x) noexcept
    {
        state = skFiniteOrZero (state);

        if (std::abs (x) <= 3.0e38f)
        {
            const float c = x > state ? attackCoefficient : releaseCoefficient;
            state = skFlushTinyOrInvalid ((float) ((1.0 - (double) c) * (double) x + (double) c * (double) state));
        }

        return state;
    }

    inline float process (float x, bool rms) noexcept
    {
        return rms ? processRms (x) : processPeak (x);
    }

    double sampleRate = 44100.0;
    float attackCoefficient = 0.0f;
    float releaseCoefficient = 0.0f;
    float state = 0.0f;
};
