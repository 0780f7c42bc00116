/*
 * Sets up the glide and, when tick() sees the phase wrap, picks the target it moves to.
 */
#include "SK_SmoothedRandom.h"

#include <cmath>

SK_SmoothedRandom::SK_SmoothedRandom()
{
    random.setSeedRandomly();
    smoother.setTime (0.001f, sampleRate);
}

void SK_SmoothedRandom::setSampleRate (double fs)
{
    if (fs > 0.0 && fs != sampleRate)
    {
        sampleRate = fs;
        smoother.coefficient = (float) std::exp (-twoPi / (0.001 * fs));
        smoother.complement = 1.0f - smoother.coefficient;
        smoother.value = 0.0f;
    }

    value = -1.0f;
    phase = 0.0f;
}

void SK_SmoothedRandom::draw() noexcept
{
    // Keeps the overshoot, 1.25 becoming 0.25, so the average draw rate holds.
    phase -= std::floor (phase);
    value = 2.0f * random.nextFloat() - 1.0f;
    smoother.target = value;
}
