/*
 * Sets up the peak follower: prepare zeroes both coefficients, so setAttackRelease must follow it
 * and uses the rate stored there.
 */
#include "SK_EnvelopeFollower.h"
#include "SK_LevelFollower.h"

void SK_EnvelopeFollower::prepare (double fs) noexcept
{
    sampleRate = fs;
    lastInput = 0.0f;
    value = 0.0f;
    // With both at zero, process returns |x| unsmoothed.
    attackCoefficient = 0.0f;
    releaseCoefficient = 0.0f;
}

void SK_EnvelopeFollower::setAttackRelease (float attackMs, float releaseMs) noexcept
{
    attackCoefficient = SK_LevelFollower::timeCoefficient (attackMs, sampleRate);
    releaseCoefficient = SK_LevelFollower::timeCoefficient (releaseMs, sampleRate);
}
