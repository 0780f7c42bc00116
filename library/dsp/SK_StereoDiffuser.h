#pragma once

#include "SK_DelayLine.h"
#include "SK_SmoothedGain.h"

#include <array>

// Four Schroeder all-passes (coefficient 0.625) per channel with fixed,
// mutually prime-ish delays: smears transients before a reverb. amount blends
// the diffused signal in (0 leaves the signal as it is, the buffers still run).
// A modulation offset, smoothed over 10 ms, adds to the amount; at 0 it
// leaves the output exactly as without it.
class SK_StereoDiffuser
{
public:
    static constexpr int numStages = 4;
    static constexpr std::array<float, numStages> leftMs  {{ 2.86f, 4.08f, 6.1f, 10.07f }};
    static constexpr std::array<float, numStages> rightMs {{ 3.42f, 4.65f, 5.56f, 9.18f }};

    SK_StereoDiffuser();

    // Resizes (20 ms buffers) only when the rate changes; the modulation
    // smoother restarts from 0 at the new rate, keeping its target.
    void setSampleRate (double fs);
    void clear() noexcept;

    // Target of the modulation offset (nominally -1..1); non-finite values
    // are ignored.
    void setModulation (float m) noexcept;

    // In place; the smoothed modulation plus amount is clamped to 0..1 per sample.
    void process (float* left, float* right, float amount, int count) noexcept;

    double sampleRate = 44100.0;
    std::array<SK_SimpleDelay, numStages> leftStages, rightStages;
    SK_SmoothedGain modulation;

private:
    void resize (double fs);

    std::array<float, numStages> leftDelays {}, rightDelays {};
};
