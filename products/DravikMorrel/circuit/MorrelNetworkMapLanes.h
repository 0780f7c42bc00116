/*
 * Steps the same two-channel network as a matrix product, with the coefficients of both maps
 * interleaved so that one four-double vector computes two rows for both channels. set copies the
 * maps, so it must run before process and again after either map is rebuilt.
 */
#pragma once

#include "MorrelLanes.h"
#include "MorrelNetworkMap.h"
#include "MorrelQuadLanes.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace morrel::lanes
{
// Two lanes' maps; the rows in pairs (0 1, 2 3, 4 and the output) as four
// doubles, each row summed in the scalar map's order.
class MorrelNetworkMapLanes
{
public:
    static constexpr int order = MorrelNetworkMap::order;
    // Five state rows plus the output row make six, hence three groups.
    static constexpr int groups = (order + 2) / 2;

    // [group][column], the input's column last.
    D4 rows[groups][order + 1];

    void set (const MorrelNetworkMap& ma, const MorrelNetworkMap& mb) noexcept
    {
        auto entry = [] (const MorrelNetworkMap& m, int row, int column)
        {
            // Row 5, one past the states, is the output row: c, then e in the input column.
            if (row < order)
                return column < order ? m.A[row][column] : m.b[row];

            return column < order ? m.c[column] : m.e;
        };

        for (int g = 0; g < groups; ++g)
            for (int j = 0; j <= order; ++j)
                rows[g][j] = D4 { entry (ma, 2 * g, j), entry (mb, 2 * g, j), entry (ma, 2 * g + 1, j), entry (mb, 2 * g + 1, j) };
    }

    // One step on MorrelNetworkLanes' states, with its guard.
    inline D process (D* s, D u) const noexcept
    {
        // The old states are copied before any is overwritten, as each row needs them.
        const D4 s0 = twice (s[0]), s1 = twice (s[1]), s2 = twice (s[2]), s3 = twice (s[3]), s4 = twice (s[4]);
        const D4 uu = twice (u);
        D4 next[groups];

        for (int g = 0; g < groups; ++g)
        {
            const D4* r = rows[g];
            next[g] = ((r[0] * s0 + r[1] * s1) + (r[2] * s2 + r[3] * s3)) + (r[4] * s4 + r[5] * uu);
        }

        const D4 n01 = flushTinyOrInvalid (next[0]);
        const D4 n23 = flushTinyOrInvalid (next[1]);
        s[0] = lowHalf (n01);
        s[1] = highHalf (n01);
        s[2] = lowHalf (n23);
        s[3] = highHalf (n23);
        // The last group holds state 4 low and the output high; the output is returned unguarded.
        s[4] = flushTinyOrInvalid (lowHalf (next[2]));
        return highHalf (next[2]);
    }
};
}

#pragma GCC diagnostic pop
