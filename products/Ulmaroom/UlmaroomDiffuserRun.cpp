#include "UlmaroomDiffuserRun.h"
#include "SK_Denormals.h"
#include "SK_SimdClones.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace
{
constexpr int numStages = SK_StereoDiffuser::numStages;
constexpr float allpassGain = 0.625f;

#if defined(__GNUC__) && ! defined(__clang__) && defined(__SSE2__)
 #define ULMAROOM_DIFFUSER_LANES 1
typedef float Eight __attribute__ ((vector_size (32)));
typedef int EightInts __attribute__ ((vector_size (32)));
#endif

// One all-pass of a run: its buffer, the slot written next and the slot read with it.
struct Stage
{
    float* buffer;
    int length, write, read;
};

// The four all-passes over x[0..n) and the blend with the input, in place.
[[gnu::always_inline]] inline void runChannel (Stage* stages, float* x, const float* e, int n) noexcept
{
    constexpr float g = allpassGain;

    for (int i = 0; i < n;)
    {
        // a stretch where no buffer position wraps
        int run = n - i;

        for (int k = 0; k < numStages; ++k)
            run = std::min ({ run, stages[k].length - stages[k].write, stages[k].length - stages[k].read });

        float* const xs = x + i;
        const float* const es = e + i;
        int j = 0;

       #if ULMAROOM_DIFFUSER_LANES
        const Eight gv = Eight {} + g, guard = Eight {} + 0.1f, one = Eight {} + 1.0f;

        for (; j + 8 <= run; j += 8)
        {
            Eight in, amountOf;
            std::memcpy (&in, xs + j, sizeof (in));
            std::memcpy (&amountOf, es + j, sizeof (amountOf));

            // the buffers recirculate: NaN and Inf read as 0
            Eight v = (Eight) ((EightInts) in & (((EightInts) in & 0x7fffffff) <= 0x7f7fffff));

            for (int k = 0; k < numStages; ++k)
            {
                Eight d;
                std::memcpy (&d, stages[k].buffer + stages[k].read + j, sizeof (d));
                // the guard flushes denormals: no fast-math here folds it away
                const Eight w = ((v - gv * d) + guard) - guard;
                std::memcpy (stages[k].buffer + stages[k].write + j, &w, sizeof (w));
                v = gv * w + d;
            }

            const Eight out = (one - amountOf) * in + amountOf * v;
            std::memcpy (xs + j, &out, sizeof (out));
        }
       #endif

        for (; j < run; ++j)
        {
            float v = skFiniteOrZero (xs[j]);

            for (int k = 0; k < numStages; ++k)
            {
                const float d = stages[k].buffer[stages[k].read + j];
                const float w = skFlushDenormal (v - g * d);
                stages[k].buffer[stages[k].write + j] = w;
                v = g * w + d;
            }

            xs[j] = (1.0f - es[j]) * xs[j] + es[j] * v;
        }

        for (int k = 0; k < numStages; ++k)
        {
            auto& s = stages[k];
            s.write += run;
            s.read += run;
            if (s.write >= s.length) s.write = 0;
            if (s.read >= s.length) s.read = 0;
        }

        i += run;
    }
}
}

SK_SIMD_CLONES_EXACT void UlmaroomDiffuserRun::process (SK_StereoDiffuser& diffuser, float* left, float* right, float amount, int count) noexcept
{
    if (left == nullptr || right == nullptr)
        return;

    // The delays of the stage-by-stage form, and the longest run shorter than all of them.
    int delays[2][numStages];
    int shortest = 128;

    for (int k = 0; k < numStages; ++k)
    {
        delays[0][k] = (int) (float) (int) ((double) SK_StereoDiffuser::leftMs[(size_t) k] * diffuser.sampleRate * 0.001);
        delays[1][k] = (int) (float) (int) ((double) SK_StereoDiffuser::rightMs[(size_t) k] * diffuser.sampleRate * 0.001);
        shortest = std::min ({ shortest, delays[0][k] - 1, delays[1][k] - 1 });
    }

    constexpr int piece = 128;
    const int most = std::max (1, shortest);
    alignas (32) float e[piece];

    for (int start = 0; start < count;)
    {
        const int n = std::min (most, count - start);
        float* const l = left + start;
        float* const r = right + start;

        Stage stages[2][numStages];
        bool fits = shortest >= 1;

        for (int c = 0; c < 2; ++c)
        {
            for (int k = 0; k < numStages; ++k)
            {
                auto& line = (c == 0 ? diffuser.leftStages : diffuser.rightStages)[(size_t) k];
                const int length = line.length, w = line.writeIndex, delay = delays[c][k];
                fits = fits && length > 0 && (size_t) length == line.buffer.size() && w >= 0 && w < length
                       && delay > n && delay + n <= length;
                int a = w - delay;
                if (a < 0) a += length;
                stages[c][k] = { line.buffer.data(), length, w, a };
            }
        }

        if (! fits)
        {
            diffuser.process (l, r, amount, n);
            start += n;
            continue;
        }

        // the amount per sample, as the stage-by-stage form works it out
        auto& modulation = diffuser.modulation;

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
                const float s = modulation.tick();
                const float sum = s != 0.0f ? s + amount : amount;
                e[i] = sum >= 0.0f ? (sum <= 1.0f ? sum : 1.0f) : 0.0f;
            }
        }

        runChannel (stages[0], l, e, n);
        runChannel (stages[1], r, e, n);

        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < numStages; ++k)
                (c == 0 ? diffuser.leftStages : diffuser.rightStages)[(size_t) k].writeIndex = stages[c][k].write;

        start += n;
    }
}
