/*
 * Runs the all-pass chain and then the tank in place on scratch copies, and blends the result with
 * the caller's input, which stays dry until that mix.
 */
#include "SK_FlowReverb.h"

#include <algorithm>

void SK_FlowReverb::setSampleRate (double fs)
{
    sampleRate = fs;
    chain.setSampleRate (fs);
    tank.setSampleRate (fs);
}

void SK_FlowReverb::reset() noexcept
{
    chain.clear();
    tank.reset();
}

void SK_FlowReverb::process (float* left, float* right, float wet, int count) noexcept
{
    if (left == nullptr || right == nullptr)
        return;

    // A count of 10000 runs as 4096, 4096 and 1808; zero or less does nothing.
    for (int start = 0; start < count; start += maxPiece)
    {
        const int n = std::min (maxPiece, count - start);
        float* l = left + start;
        float* r = right + start;

        std::copy (l, l + n, scratchL.begin());
        std::copy (r, r + n, scratchR.begin());

        chain.process (scratchL.data(), scratchR.data(), bloom, n);
        tank.process (scratchL.data(), scratchR.data(), 1.0f, n);

        for (int i = 0; i < n; ++i)
        {
            // l[i] is still the dry sample here, so wet 0.25 gives a quarter tail, three quarters
            // input.
            l[i] = wet * scratchL[(size_t) i] + (1.0f - wet) * l[i];
            r[i] = wet * scratchR[(size_t) i] + (1.0f - wet) * r[i];
        }
    }
}
