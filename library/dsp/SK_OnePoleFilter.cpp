/*
 * Designs the coefficients: setCutoff takes g from designG, which warps the corner clampCutoff
 * allows.
 */
#include "SK_OnePoleFilter.h"

#include <cmath>

float SK_OnePoleFilter::clampCutoff (double rate, float hz, float lowestHz) noexcept
{
    const float cap = rate < 44100.0 ? (float) rate * 0.43f : 19000.0f;

    // Tested first, so lowestHz wins even when it exceeds the cap.
    if (hz < lowestHz)
        return lowestHz;

    // NaN compares false and falls to the cap.
    return hz < cap ? hz : cap;
}

float SK_OnePoleFilter::designG (double rate, float hz, float lowestHz) noexcept
{
    const double fc = clampCutoff (rate, hz, lowestHz);
    return (float) std::tan (fc * 3.141592653589793 / rate);
}

float SK_OnePoleFilter::setCutoff (float hz, float lowestHz) noexcept
{
    // A NaN rate also fails this test and keeps the old design.
    if (! (sampleRate > 0.0 && sampleRate <= 1.0e9))
        return G;

    g = designG (sampleRate, hz, lowestHz);
    G = 1.0f / (g + 1.0f);
    return G;
}
