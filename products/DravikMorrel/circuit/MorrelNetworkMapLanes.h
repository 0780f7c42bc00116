#pragma once

#include "MorrelLanes.h"
#include "MorrelNetworkMap.h"

namespace morrel::lanes
{
// Two lanes' maps, entry by entry.
class MorrelNetworkMapLanes
{
public:
    static constexpr int order = MorrelNetworkMap::order;
    D A[order][order], b[order], c[order], e;

    void set (const MorrelNetworkMap& ma, const MorrelNetworkMap& mb) noexcept
    {
        for (int k = 0; k < order; ++k)
        {
            for (int j = 0; j < order; ++j)
                A[k][j] = pairD (ma.A[k][j], mb.A[k][j]);
            b[k] = pairD (ma.b[k], mb.b[k]);
            c[k] = pairD (ma.c[k], mb.c[k]);
        }
        e = pairD (ma.e, mb.e);
    }

    // One step on MorrelNetworkLanes' states, with its guard.
    inline D process (D* s, D u) const noexcept
    {
        const D y = ((c[0] * s[0] + c[1] * s[1]) + (c[2] * s[2] + c[3] * s[3])) + (c[4] * s[4] + e * u);
        D next[order];

        for (int k = 0; k < order; ++k)
            next[k] = ((A[k][0] * s[0] + A[k][1] * s[1]) + (A[k][2] * s[2] + A[k][3] * s[3])) + (A[k][4] * s[4] + b[k] * u);

        for (int k = 0; k < order; ++k)
            s[k] = flushTinyOrInvalid (next[k]);

        return y;
    }
};
}
