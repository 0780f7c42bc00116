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
    // smoothed value. The division for the step runs again only when the
    // rate or the sample rate moved.
    inline float tick() noexcept
    {
        if (rate != stepRate || sampleRate != stepSampleRate)
        {
            step = (float) (rate / sampleRate);
            stepRate = rate;
            stepSampleRate = sampleRate;
        }

        if (step > 0.0f)   // a zero, negative or NaN rate holds the value
        {
            phase += step;

            if (phase >= 1.0f)
                draw();
        }

        return smoother.tick();
    }

    float phase = 0.0f;
    float value = -1.0f;    // held value, the smoother's target
    float rate = 1.0f;      // Hz
    double sampleRate = 44100.0;
    static constexpr double twoPi = 6.283185307179586;
    SK_SmoothedGain smoother;
    juce::Random random;

private:
    void draw() noexcept;

    float step = 0.0f;
    float stepRate = 0.0f;
    double stepSampleRate = 0.0;
};
