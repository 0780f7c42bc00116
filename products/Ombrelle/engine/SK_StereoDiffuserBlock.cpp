#include "SK_StereoDiffuserBlock.h"
#include "SK_Denormals.h"
#include "SK_SimdClones.h"

#include <algorithm>

namespace
{
constexpr int maxChunk = 64;
constexpr float coefficient = 0.625f;

// One all-pass stage over n samples (n at most its delay): w = x - g d stored
// with tiny values flushed (the +-0.1 guard), g w + d returned in place.
SK_SIMD_CLONES_EXACT void runStage (SK_SimpleDelay& stage, int delay, float* x, int n) noexcept
{
    float d[maxChunk], w[maxChunk];
    float* buffer = stage.buffer.data();
    const int length = stage.length;
    const int start = stage.writeIndex;

    // The reads and the writes each wrap at most once: two straight copies.
    const int from = start - delay < 0 ? start - delay + length : start - delay;
    const int readFirst = std::min (n, length - from);
    std::copy (buffer + from, buffer + from + readFirst, d);
    std::copy (buffer, buffer + (n - readFirst), d + readFirst);

    for (int j = 0; j < n; ++j)
    {
        const float t = (x[j] - coefficient * d[j]) + 0.1f;
        w[j] = t - 0.1f;
        x[j] = coefficient * w[j] + d[j];
    }

    const int writeFirst = std::min (n, length - start);
    std::copy (w, w + writeFirst, buffer + start);
    std::copy (w + writeFirst, w + n, buffer);
    stage.writeIndex = start + n < length ? start + n : start + n - length;
}
}

float SK_StereoDiffuserBlock::delayOf (const SK_StereoDiffuser& diffuser, bool right, int stage) noexcept
{
    const auto& ms = right ? SK_StereoDiffuser::rightMs : SK_StereoDiffuser::leftMs;
    return (float) (int) ((double) ms[(size_t) stage] * diffuser.sampleRate * 0.001);
}

void SK_StereoDiffuserBlock::process (SK_StereoDiffuser& diffuser, float* left, float* right, float amount,
                                      int count) noexcept
{
    if (left == nullptr || right == nullptr)
        return;

    constexpr int stages = SK_StereoDiffuser::numStages;
    int delays[2][stages];
    int shortest = maxChunk;

    for (int k = 0; k < stages; ++k)
    {
        delays[0][k] = (int) delayOf (diffuser, false, k);
        delays[1][k] = (int) delayOf (diffuser, true, k);
        shortest = std::min ({ shortest, delays[0][k], delays[1][k] });

        // The fractional read at a whole delay is the sample itself only with
        // the lines sized as the diffuser sizes them.
        if (delays[0][k] >= diffuser.leftStages[(size_t) k].length || delays[1][k] >= diffuser.rightStages[(size_t) k].length)
            shortest = 0;
    }

    if (shortest < 1)
    {
        diffuser.process (left, right, amount, count);
        return;
    }

    for (int start = 0; start < count; start += shortest)
    {
        const int n = std::min (shortest, count - start);
        float* l = left + start;
        float* r = right + start;
        float xl[maxChunk], xr[maxChunk];

        for (int j = 0; j < n; ++j)
        {
            // the buffers recirculate: keep NaN and Inf out of them
            xl[j] = skFiniteOrZero (l[j]);
            xr[j] = skFiniteOrZero (r[j]);
        }

        for (int k = 0; k < stages; ++k)
        {
            runStage (diffuser.leftStages[(size_t) k], delays[0][k], xl, n);
            runStage (diffuser.rightStages[(size_t) k], delays[1][k], xr, n);
        }

        for (int j = 0; j < n; ++j)
        {
            const float s = diffuser.modulation.tick();
            const float sum = s != 0.0f ? s + amount : amount;
            const float e = sum >= 0.0f ? (sum <= 1.0f ? sum : 1.0f) : 0.0f;
            l[j] = (1.0f - e) * l[j] + e * xl[j];
            r[j] = (1.0f - e) * r[j] + e * xr[j];
        }
    }
}
