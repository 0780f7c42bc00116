#pragma once

#include "MorrelLanes.h"
#include "MorrelOnePoleLanes.h"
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

    // From two lane filters, whose states unload () gives back.
    MorrelOnePoleQuadLanes (const MorrelOnePoleLanes& first, bool firstHigh, const MorrelOnePoleLanes& second, bool secondHigh) noexcept
        : g (_mm_movelh_ps (first.g, second.g)), G (_mm_movelh_ps (first.G, second.G)), s (_mm_movelh_ps (first.s, second.s)),
          high (_mm_castsi128_ps (_mm_setr_epi32 (firstHigh ? -1 : 0, firstHigh ? -1 : 0, secondHigh ? -1 : 0, secondHigh ? -1 : 0))) {}

    void unload (MorrelOnePoleLanes& first, MorrelOnePoleLanes& second) const noexcept
    {
        first.s = _mm_movelh_ps (s, s);
        second.s = _mm_movehl_ps (s, s);
    }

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

    // The two in series, the second two samples behind the first (its input
    // then comes from the step before the last, so a costly between does
    // not hold up the next step): push the first two samples, next each
    // further one (giving the second's output of the sample two before),
    // then finish twice (once for a single sample, after skipOne).
    template <typename Between>
    inline void push (V x, Between&& between) noexcept
    {
        const V kept = s;
        const V y = process (x);
        s = select (upperLanes(), kept, s);
        older = carry;
        carry = between (y);
    }

    template <typename Between>
    inline V nextLagging (V x, Between&& between) noexcept
    {
        const V y = process (_mm_movelh_ps (x, older));
        older = carry;
        carry = between (y);
        return _mm_movehl_ps (y, y);
    }

    inline void skipOne() noexcept   { older = carry; }

    inline V finishLagging() noexcept
    {
        const V kept = s;
        const V y = process (_mm_movelh_ps (older, older));
        s = select (upperLanes(), s, kept);
        older = carry;
        return _mm_movehl_ps (y, y);
    }

    // Four filters in series as two pipelined pairs, the back pair after the
    // front one, over a block in place: in maps the input, frontBetween and
    // backBetween the first filter's output of each pair, middle (i, u) the
    // front pair's output u of sample i; alongside (i) runs once per sample
    // in the same loop.
    template <typename In, typename FrontBetween, typename Middle, typename BackBetween, typename Alongside>
    static void processFour (MorrelOnePoleQuadLanes& front, MorrelOnePoleQuadLanes& back, V* x, int m, In&& in,
                             FrontBetween&& frontBetween, Middle&& middle, BackBetween&& backBetween, Alongside&& alongside) noexcept
    {
        if (m <= 0)
            return;

        // The back pair's step for the front's output u of sample j.
        auto backStep = [&] (int j, V u)
        {
            if (j < 2)
                back.push (u, backBetween);
            else
                x[j - 2] = back.nextLagging (u, backBetween);
        };

        front.start (in (x[0]), frontBetween);
        alongside (0);

        for (int i = 1; i < m; ++i)
        {
            backStep (i - 1, middle (i - 1, front.next (in (x[i]), frontBetween)));
            alongside (i);
        }

        backStep (m - 1, middle (m - 1, front.finish()));

        if (m > 1)
            x[m - 2] = back.finishLagging();
        else
            back.skipOne();

        x[m - 1] = back.finishLagging();
    }

private:
    V carry {}, older {};

    static V upperLanes() noexcept   { return _mm_castsi128_ps (_mm_setr_epi32 (0, 0, -1, -1)); }
};
}
