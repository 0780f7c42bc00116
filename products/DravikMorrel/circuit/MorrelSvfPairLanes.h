#pragma once

#include "MorrelQuadLanes.h"
#include "SK_SvfFilter.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace morrel::lanes
{
// Two SK_SvfFilters in series on both lanes, the second one sample behind
// the first: lanes 0-1 run the first filter on sample i while lanes 2-3 run
// the second on the first's output of sample i - 1. Per lane the same steps
// as MorrelSvfLanes.
class MorrelSvfPairLanes
{
public:
    D4 a1, a2, a3, m0, m1, m2, ic1, ic2, band, low;
    D carry {};

    MorrelSvfPairLanes (const SK_SvfFilter& fa, const SK_SvfFilter& fb, const SK_SvfFilter& sa, const SK_SvfFilter& sb) noexcept
        : a1 (D4 { fa.a1, fb.a1, sa.a1, sb.a1 }), a2 (D4 { fa.a2, fb.a2, sa.a2, sb.a2 }), a3 (D4 { fa.a3, fb.a3, sa.a3, sb.a3 }),
          m0 (D4 { fa.m0, fb.m0, sa.m0, sb.m0 }), m1 (D4 { fa.m1, fb.m1, sa.m1, sb.m1 }), m2 (D4 { fa.m2, fb.m2, sa.m2, sb.m2 }),
          ic1 (D4 { fa.ic1eq, fb.ic1eq, sa.ic1eq, sb.ic1eq }), ic2 (D4 { fa.ic2eq, fb.ic2eq, sa.ic2eq, sb.ic2eq }),
          band (D4 { fa.bandOutput, fb.bandOutput, sa.bandOutput, sb.bandOutput }),
          low (D4 { fa.lowOutput, fb.lowOutput, sa.lowOutput, sb.lowOutput }) {}

    void store (SK_SvfFilter& fa, SK_SvfFilter& fb, SK_SvfFilter& sa, SK_SvfFilter& sb) const noexcept
    {
        SK_SvfFilter* f[4] = { &fa, &fb, &sa, &sb };

        for (int k = 0; k < 4; ++k)
        {
            f[k]->ic1eq = ic1[k];
            f[k]->ic2eq = ic2[k];
            f[k]->bandOutput = band[k];
            f[k]->lowOutput = low[k];
        }
    }

    // Runs the pair over a block in place: the first filter alone on the
    // first sample, both after that, the second alone on the last.
    // alongside (i) runs once per sample in the same loop, before the pair
    // reads x[i] (work that fills the recursions' waits, or gives x[i]).
    template <typename Alongside>
    void processBlock (V* x, int m, Alongside&& alongside) noexcept
    {
        if (m <= 0)
            return;

        {
            alongside (0);
            const State second = keep();
            carry = lowHalf (step (twice (widen (x[0]))));
            restore (second, 2);
        }

        for (int i = 1; i < m; ++i)
        {
            alongside (i);
            const D4 y = step (quad (widen (x[i]), carry));
            carry = lowHalf (y);
            x[i - 1] = narrow (highHalf (y));
        }

        const State first = keep();
        x[m - 1] = narrow (highHalf (step (twice (carry))));
        restore (first, 0);
    }

private:
    struct State { D4 ic1, ic2, band, low; };

    State keep() const noexcept   { return { ic1, ic2, band, low }; }

    void restore (const State& s, int from) noexcept
    {
        for (int k = from; k < from + 2; ++k)
        {
            ic1[k] = s.ic1[k];
            ic2[k] = s.ic2[k];
            band[k] = s.band[k];
            low[k] = s.low[k];
        }
    }

    static D4 flushDenormal (D4 v) noexcept
    {
        const D4 guard = allQ (0.10000000149011612);
        return (v + guard) - guard;
    }

    static D4 finiteOrZero (D4 v) noexcept
    {
        return (D4) ((M4) v & (M4) (magnitude (v) <= allQ (DBL_MAX)));
    }

    inline D4 step (D4 x) noexcept
    {
        const D4 u = x - ic2;
        const D4 bandNow = a1 * ic1 + a2 * u;
        const D4 lowNow = ic2 + a2 * ic1 + a3 * u;

        band = flushDenormal (bandNow);
        low = flushDenormal (lowNow);
        ic1 = finiteOrZero (flushDenormal (allQ (2.0) * bandNow - ic1));
        ic2 = finiteOrZero (flushDenormal (allQ (2.0) * lowNow - ic2));

        return m0 * x + m1 * band + m2 * low;
    }
};
}

#pragma GCC diagnostic pop
