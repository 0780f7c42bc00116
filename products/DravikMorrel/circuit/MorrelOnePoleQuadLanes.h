#pragma once

#include "MorrelLanes.h"
#include "SK_OnePoleFilter.h"

namespace morrel::lanes
{
// Two SK_OnePoleFilters on both lanes in one float vector: the first in
// lanes 0-1, the second in lanes 2-3, each a low-pass or a high-pass. Per
// lane the same roundings as MorrelOnePoleLanes.
class MorrelOnePoleQuadLanes
{
public:
    V g, G, s, high;

    MorrelOnePoleQuadLanes (const SK_OnePoleFilter& fa, const SK_OnePoleFilter& fb, bool firstHigh,
                            const SK_OnePoleFilter& sa, const SK_OnePoleFilter& sb, bool secondHigh) noexcept
        : g (_mm_setr_ps (fa.g, fb.g, sa.g, sb.g)), G (_mm_setr_ps (fa.G, fb.G, sa.G, sb.G)),
          s (_mm_setr_ps (fa.state, fb.state, sa.state, sb.state)),
          high (_mm_castsi128_ps (_mm_setr_epi32 (firstHigh ? -1 : 0, firstHigh ? -1 : 0, secondHigh ? -1 : 0, secondHigh ? -1 : 0))) {}

    void store (SK_OnePoleFilter& fa, SK_OnePoleFilter& fb, SK_OnePoleFilter& sa, SK_OnePoleFilter& sb) const noexcept
    {
        alignas (16) float v[4];
        _mm_store_ps (v, s);
        fa.state = v[0]; fb.state = v[1]; sa.state = v[2]; sb.state = v[3];
    }

    inline V process (V x) noexcept
    {
        V gx = g * x;
        skKeepValue (gx);
        V y = (gx + s) * G;
        skKeepValue (y);
        s = flushTinyOrInvalid ((y + y) - s);
        return select (high, x - y, y);
    }

    // The two in series, the second one sample behind the first: start
    // with the first sample, next with each further one (giving the output
    // of the one before), finish for the last. between maps the first's
    // output (lanes 0-1) to the second's input.
    template <typename Between>
    inline void start (V x, Between&& between) noexcept
    {
        const V kept = s;
        carry = between (process (x));
        s = select (upperLanes(), kept, s);
    }

    template <typename Between>
    inline V next (V x, Between&& between) noexcept
    {
        const V y = process (_mm_movelh_ps (x, carry));
        carry = between (y);
        return _mm_movehl_ps (y, y);
    }

    inline V finish() noexcept
    {
        const V kept = s;
        const V y = process (_mm_movelh_ps (carry, carry));
        s = select (upperLanes(), s, kept);
        return _mm_movehl_ps (y, y);
    }

private:
    V carry {};

    static V upperLanes() noexcept   { return _mm_castsi128_ps (_mm_setr_epi32 (0, 0, -1, -1)); }
};
}
