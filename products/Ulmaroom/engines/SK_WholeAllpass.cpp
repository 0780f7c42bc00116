#include "SK_WholeAllpass.h"
#include "SK_SimdClones.h"

#include <algorithm>

namespace
{
// A run whose reads (and their neighbours) all lie before the samples it
// writes: read first, then the arithmetic of each sample on its own. The
// clones never fuse a multiply with an add, so the bits stay those of the step.
SK_SIMD_CLONES_EXACT void runWholeAllpass (const float* read, float* write, float g, float* x, int m) noexcept
{
    constexpr int most = 64;
    float d[most];

    for (int j = 0; j < m; ++j)
        d[j] = read[j] + 0.0f * read[j + 1];

    for (int j = 0; j < m; ++j)
    {
        // (v + 0.1) - 0.1, the stored value's guard; plain arithmetic (no
        // -ffast-math here) keeps both roundings
        const float stored = ((x[j] - g * d[j]) + 0.1f) - 0.1f;
        write[j] = stored;
        x[j] = g * stored + d[j];
    }
}
}

void SK_WholeAllpass::processBlock (SK_SimpleDelay& s, int delay, float g, float* x, int n) noexcept
{
    const int length = s.length;

    if (delay < 2 || delay > length)
    {
        for (int i = 0; i < n; ++i)
            x[i] = step (s, x[i], delay, g);
        return;
    }

    float* b = s.buffer.data();

    for (int i = 0; i < n;)
    {
        const int w = s.writeIndex;
        int r = w - delay;
        r += r < 0 ? length : 0;

        // no write reaches a read of the run (delay - 1), no index wraps
        // inside it, the neighbour of the last read included
        const int m = std::min ({ n - i, delay - 1, length - w, length - 1 - r, 64 });

        if (m <= 0)
        {
            x[i] = step (s, x[i], delay, g);
            ++i;
            continue;
        }

        runWholeAllpass (b + r, b + w, g, x + i, m);
        s.writeIndex = w + m < length ? w + m : 0;
        i += m;
    }
}
