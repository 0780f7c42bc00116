/*
 * Steps a fifth-order trapezoidal network for two channels at once, one per double lane. The
 * constructor loads both channels' states, process advances them sample by sample, and store must
 * follow or the scalar objects keep their old states. The integrator step g and its powers come
 * from a alone, so both channels need the same rate.
 */
#pragma once

#include "MorrelLanes.h"
#include "MorrelTrapezoidalNetwork.h"

namespace morrel::lanes
{
// MorrelTrapezoidalNetwork on both lanes (same rate on both); coefficients
// per lane, index as the scalar form's.
class MorrelNetworkLanes
{
public:
    static constexpr int order = MorrelTrapezoidalNetwork::order;
    D s[order];
    D p[order + 1];
    D g;

    MorrelNetworkLanes (const MorrelTrapezoidalNetwork& a, const MorrelTrapezoidalNetwork& b) noexcept
        : g (allD (a.g))
    {
        for (int k = 0; k < order; ++k)
            s[k] = pairD (a.states[k], b.states[k]);
        for (int k = 0; k <= order; ++k)
            p[k] = allD (a.gPowers[k]);
    }

    void store (MorrelTrapezoidalNetwork& a, MorrelTrapezoidalNetwork& b) const noexcept
    {
        for (int k = 0; k < order; ++k)
        {
            a.states[k] = laneA (s[k]);
            b.states[k] = laneB (s[k]);
        }
    }

    // inverseLoop: 1 / loopGain (d), formed off the recursion.
    inline D process (D u, const D* d, const D* n, D inverseLoop) noexcept
    {
        // What each integrator would output if top were zero. Written out for order 5, so a change
        // of order means rewriting these sums.
        D open[order];
        open[4] = s[4];
        open[3] = s[3] + p[1] * s[4];
        open[2] = (s[2] + p[1] * s[3]) + p[2] * s[4];
        open[1] = (s[1] + p[1] * s[2]) + (p[2] * s[3] + p[3] * s[4]);
        open[0] = ((s[0] + p[1] * s[1]) + (p[2] * s[2] + p[3] * s[3])) + p[4] * s[4];

        const D feedback = u - (((d[0] * open[0] + d[1] * open[1]) + (d[2] * open[2] + d[3] * open[3])) + d[4] * open[4]);
        const D top = feedback * inverseLoop;

        D x[order];
        for (int k = 0; k < order; ++k)
            x[k] = p[order - k] * top + open[k];

        const D y = ((n[order] * top + n[0] * x[0]) + (n[1] * x[1] + n[2] * x[2])) + (n[3] * x[3] + n[4] * x[4]);

        // Trapezoidal update. The guard zeroes NaN, infinite or tiny states, so a NaN input spoils
        // its own output but does not stay in the recursion.
        for (int k = 0; k < order - 1; ++k)
            s[k] = flushTinyOrInvalid (x[k] + g * x[k + 1]);
        s[order - 1] = flushTinyOrInvalid (x[order - 1] + g * top);

        return y;
    }
};
}
