#pragma once

#include "SK_SmoothedGain.h"

#include <algorithm>
#include <cstring>

// The next numSamples values of a smoother into out: what numSamples ticks
// return. A smoother whose next value is its value, bit for bit, stays there
// for good, so then its value is copied without ticking.
inline void skSmootherRun (SK_SmoothedGain& smoother, float* out, int numSamples) noexcept
{
    SK_SmoothedGain probe = smoother;
    const float next = probe.tick();

    if (std::memcmp (&next, &smoother.value, sizeof (float)) == 0)
    {
        std::fill (out, out + numSamples, smoother.value);
        return;
    }

    for (int i = 0; i < numSamples; ++i)
        out[i] = smoother.tick();
}
