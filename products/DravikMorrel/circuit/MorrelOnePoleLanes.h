#pragma once

#include "MorrelLanes.h"
#include "SK_OnePoleFilter.h"

namespace morrel::lanes
{
// SK_OnePoleFilter on both lanes.
class MorrelOnePoleLanes
{
public:
    V g, G, s;

    MorrelOnePoleLanes (const SK_OnePoleFilter& a, const SK_OnePoleFilter& b) noexcept
        : g (pair (a.g, b.g)), G (pair (a.G, b.G)), s (pair (a.state, b.state)) {}

    void store (SK_OnePoleFilter& a, SK_OnePoleFilter& b) const noexcept   { a.state = laneA (s); b.state = laneB (s); }

    // Products kept apart from their sums (no fused multiply-add), as the
    // scalar filter rounds them: these recursions pass every rounding on.
    inline V lowpass (V x) noexcept
    {
        V gx = g * x;
        skKeepValue (gx);
        V y = (gx + s) * G;
        skKeepValue (y);
        s = flushTinyOrInvalid ((y + y) - s);
        return y;
    }

    inline V highpass (V x) noexcept   { return x - lowpass (x); }
};
}
