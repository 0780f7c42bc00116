/*
 * Runs two independent state-variable filters side by side, one in each vector lane. The
 * constructor copies coefficients and states out of the scalar filters, process advances both by
 * one sample, and store has to follow the block or the scalar filters keep their old states.
 * Coefficients are not written back.
 */
#pragma once

#include "MorrelLanes.h"
#include "SK_SvfFilter.h"

namespace morrel::lanes
{
// SK_SvfFilter on both lanes (double precision, as the scalar form).
class MorrelSvfLanes
{
public:
    D a1, a2, a3, m0, m1, m2, ic1, ic2, band, low;

    MorrelSvfLanes (const SK_SvfFilter& a, const SK_SvfFilter& b) noexcept
        : a1 (pairD (a.a1, b.a1)), a2 (pairD (a.a2, b.a2)), a3 (pairD (a.a3, b.a3)),
          m0 (pairD (a.m0, b.m0)), m1 (pairD (a.m1, b.m1)), m2 (pairD (a.m2, b.m2)),
          ic1 (pairD (a.ic1eq, b.ic1eq)), ic2 (pairD (a.ic2eq, b.ic2eq)),
          band (pairD (a.bandOutput, b.bandOutput)), low (pairD (a.lowOutput, b.lowOutput)) {}

    void store (SK_SvfFilter& a, SK_SvfFilter& b) const noexcept
    {
        a.ic1eq = laneA (ic1); b.ic1eq = laneB (ic1);
        a.ic2eq = laneA (ic2); b.ic2eq = laneB (ic2);
        a.bandOutput = laneA (band); b.bandOutput = laneB (band);
        a.lowOutput = laneA (low); b.lowOutput = laneB (low);
    }

    inline D process (D x) noexcept
    {
        const D u = x - ic2;
        const D bandNow = a1 * ic1 + a2 * u;
        const D lowNow = ic2 + a2 * ic1 + a3 * u;

        band = flushDenormal (bandNow);
        low = flushDenormal (lowNow);
        // The trapezoidal update, 2 * new - old, takes the values from before the flush, while the
        // output mix below uses the flushed band and low.
        ic1 = finiteOrZero (flushDenormal (allD (2.0) * bandNow - ic1));
        ic2 = finiteOrZero (flushDenormal (allD (2.0) * lowNow - ic2));

        return m0 * x + m1 * band + m2 * low;
    }

    inline V process (V x) noexcept   { return narrow (process (widen (x))); }
};
}
