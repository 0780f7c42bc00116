#include "SK_StereoDiffuser.h"
#include "SK_AllpassBlock.h"
#include "SK_Denormals.h"
#include "SK_SimdClones.h"

#include <algorithm>

#include <cmath>

SK_StereoDiffuser::SK_StereoDiffuser()
{
    resize (sampleRate);
    modulation.setTime (0.01f, sampleRate);
}

void SK_StereoDiffuser::setSampleRate (double fs)
{
    if (fs != sampleRate)
        resize (fs);

    modulation.setTime (0.01f, sampleRate);
    modulation.value = 0.0f;
}

void SK_StereoDiffuser::setModulation (float m) noexcept
{
    if (std::isfinite (m) && m != modulation.target)
        modulation.target = m;
}

void SK_StereoDiffuser::resize (double fs)
{
    sampleRate = fs;
    const int length = (int) (fs * 20.0 * 0.001);

    for (int k = 0; k < numStages; ++k)
    {
        leftStages[(size_t) k].setLength (length);
        rightStages[(size_t) k].setLength (length);
        leftDelays[(size_t) k] = (float) (int) ((double) leftMs[(size_t) k] * fs * 0.001);
        rightDelays[(size_t) k] = (float) (int) ((double) rightMs[(size_t) k] * fs * 0.001);
    }
}

void SK_StereoDiffuser::clear() noexcept
{
    for (int k = 0; k < numStages; ++k)
    {
        leftStages[(size_t) k].clear();
        rightStages[(size_t) k].clear();
    }
}

SK_SIMD_CLONES_EXACT [[gnu::flatten]] void SK_StereoDiffuser::process (float* left, float* right, float amount, int count) noexcept
{
    if (left == nullptr || right == nullptr)
        return;

    // Stage by stage over chunks shorter than the shortest delay: the same
    // steps as sample by sample, with the chunk's samples independent.
    constexpr int chunk = 128;
    alignas (16) float xL[chunk], xR[chunk], e[chunk];

    for (int start = 0; start < count; start += chunk)
    {
        const int n = std::min (chunk, count - start);
        float* const l = left + start;
        float* const r = right + start;

        // a settled modulation of 0 stays +0 and leaves the amount as it is
        if (modulation.value == 0.0f && modulation.target == 0.0f)
        {
            modulation.value = 0.0f;
            const float c = amount >= 0.0f ? (amount <= 1.0f ? amount : 1.0f) : 0.0f;
            std::fill (e, e + n, c);
        }
        else
        {
            for (int i = 0; i < n; ++i)
            {
                // without modulation the amount is used as it is (no 0 + amount,
                // which would turn an amount of -0 into +0)
                const float s = modulation.tick();
                const float sum = s != 0.0f ? s + amount : amount;
                e[i] = sum >= 0.0f ? (sum <= 1.0f ? sum : 1.0f) : 0.0f;
            }
        }

        // the buffers recirculate: keep NaN and Inf out of them
        for (int i = 0; i < n; ++i)
        {
            xL[i] = skFiniteOrZero (l[i]);
            xR[i] = skFiniteOrZero (r[i]);
        }

        for (int k = 0; k < numStages; ++k)
        {
            SK_AllpassBlock::process (leftStages[(size_t) k], xL, n, (int) leftDelays[(size_t) k], 0.625f);
            SK_AllpassBlock::process (rightStages[(size_t) k], xR, n, (int) rightDelays[(size_t) k], 0.625f);
        }

        for (int i = 0; i < n; ++i)
        {
            l[i] = (1.0f - e[i]) * l[i] + e[i] * xL[i];
            r[i] = (1.0f - e[i]) * r[i] + e[i] * xR[i];
        }
    }
}
