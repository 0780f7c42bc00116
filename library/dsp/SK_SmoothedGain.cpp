/*
 * Turns a smoothing time into one-pole weights; zero time makes tick() jump to target.
 */
#include "SK_SmoothedGain.h"

#include <cmath>

void SK_SmoothedGain::setTime (float seconds, double fs) noexcept
{
    const float samples = seconds * (float) fs;
    coefficient = samples > 0.0f ? std::exp (-6.2831855f / samples) : 0.0f;
    complement = 1.0f - coefficient;
}
