/*
 * Derives g and G for a cut-off, keeping both when the sample rate is unusable.
 */
#include "SK_SaturatingOnePole.h"
#include "SK_OnePoleFilter.h"

float SK_SaturatingOnePole::setCutoff (float hz, float lowestHz) noexcept
{
    if (! (sampleRate > 0.0 && sampleRate <= 1.0e9))
        return G;

    g = SK_OnePoleFilter::designG (sampleRate, hz, lowestHz);
    G = 1.0f / (g + 1.0f);
    return G;
}
