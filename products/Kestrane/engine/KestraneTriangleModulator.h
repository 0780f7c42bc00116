#pragma once

#include "SK_SmoothedGain.h"

#include <cmath>

// Slow triangle for the diffusion taps. The phase runs over (-3, 1], one cycle
// every 4 x period seconds; the value starts at 0 and rises, and a 1 ms
// one-pole rounds the corners.
class KestraneTriangleModulator
{
public:
    void prepare (double fs, float periodValue) noexcept
    {
        rate = fs;
        phase = -1.0f;
        smoother.setTime (0.001f, fs);
        smoother.value = 0.0f;
        raw = 0.0f;
        reciprocal = 1.0f / periodValue;
        increment = reciprocal / (float) fs;
    }

    float process() noexcept
    {
        phase += increment;
        if (phase > 1.0f)
            phase -= 4.0f;

        raw = std::abs (2.0f - std::abs (phase)) - 1.0f;
        smoother.target = raw;
        return smoother.tick();
    }

    float phase = -1.0f;
    float reciprocal = 1.0f;
    float increment = 0.0f;
    double rate = 44100.0;
    SK_SmoothedGain smoother;
    float raw = 0.0f;
};
