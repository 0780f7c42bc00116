/*
 * Turns attack and release times into per-sample smoothing coefficients at the stored rate, so
 * setSampleRate comes before the two time setters.
 */
#include "SK_LevelFollower.h"

float SK_LevelFollower::timeCoefficient (float ms, double fs) noexcept
{
    const double samples = (double) ms * fs * 0.001;

    // A negative time would give a growing (unstable) coefficient.
    if (! (samples > 0.0) || ! std::isfinite (samples))
        return 0.0f;

    // 10 ms at 44100 Hz is 441 samples, giving about 0.9977.
    return (float) std::exp (-1.0 / samples);
}

void SK_LevelFollower::setSampleRate (double fs) noexcept
{
    sampleRate = fs;
    state = 0.0f;
}

void SK_LevelFollower::setAttackMs (float ms) noexcept
{
    attackCoefficient = timeCoefficient (ms, sampleRate);
}

void SK_LevelFollower::setReleaseMs (float ms) noexcept
{
    releaseCoefficient = timeCoefficient (ms, sampleRate);
}
