#pragma once

#include "SK_SmoothedGain.h"

#include <juce_core/juce_core.h>

// Random source that jumps to a new uniform value in [-1, 1) `rate` times a
// second and glides there over 1 ms. It owns its generator (seeded at
// construction, fixed with setRandomSeed) and touches no global state.
class SK_SmoothedRandom
{
public:
    SK_SmoothedRandom();

    // A rate that is not positive or unchanged keeps the smoother; value and
    // phase restart in every case.
    void setSampleRate (double fs);

    void setRandomSeed (juce::int64 seed) { random.setSeed (seed); }

    // One step: advances the phase by rate / fs, draws on wrap, returns the
    // smoothed value.
    float tick() noexcept;

    float phase = 0.0f;
    float value = -1.0f;    // held value, the smoother's target
    float rate = 1.0f;      // Hz
    double sampleRate = 44100.0;
    static constexpr double twoPi = 6.283185307179586;
    SK_SmoothedGain smoother;
    juce::Random random;
};
