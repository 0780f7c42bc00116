#pragma once

#include "SK_BiquadFilterPair.h"

// The plates' two mid filters over a run. A peak at 0 dB has the numerator
// of its denominator (a0 1, a1 b1, a2 b2); with both states at 0 each step
// returns its input and leaves the states at 0, so the run is left as it is:
// the same bits as running it. Otherwise the pair runs.
struct SK_PlateMidPair
{
    static inline bool passesUnchanged (const SK_BiquadFilter& f) noexcept
    {
        return f.a0 == 1.0 && f.a1 == f.b1 && f.a2 == f.b2 && f.z1 == 0.0 && f.z2 == 0.0;
    }

    static inline void process (SK_BiquadFilter& first, SK_BiquadFilter& second, float* a, float* b, int count) noexcept
    {
        if (passesUnchanged (first) && passesUnchanged (second))
            return;

        SK_BiquadFilterPair::process (first, second, a, b, count);
    }
};
