#pragma once

#include "SK_DelayLine.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

// SK_SimpleDelay::processAllpassAt at a fixed whole delay over a run of
// samples, in place, with the per-sample step's operations and bits. With the
// delay longer than the run (and the buffer at least their sum) every read
// precedes the run's writes and none of them lands in it; with the delay the
// whole buffer each slot is read just before it is rewritten. Either way the
// samples go four at a time (reads before writes); other delays take the
// per-sample step.
struct SK_AllpassBlock
{
    static inline void process (SK_SimpleDelay& ap, float* x, int count, int delay, float g) noexcept
    {
        const int length = ap.length;

        // a delay of the whole buffer reads each slot just before it is rewritten
        const bool sweep = delay == length && length > 4;

        if (! (sweep || (delay > count && delay + count <= length)) || (size_t) length != ap.buffer.size())
        {
            for (int i = 0; i < count; ++i)
                x[i] = ap.processAllpassAt (x[i], (float) delay, g);
            return;
        }

        float* const buffer = ap.buffer.data();
        int w = ap.writeIndex;

        for (int i = 0; i < count;)
        {
            int a = w - delay;
            if (a < 0) a += length;
            const int b = a + 1 < length ? a + 1 : 0;
            const int run = std::min ({ count - i, length - w, length - a, length - b });
            runStep (buffer + w, buffer + a, buffer + b, x + i, run, g);
            i += run;
            w += run;
            if (w >= length) w = 0;
        }

        ap.writeIndex = w;
    }

    // SK_SimpleDelay::processAllpass over a run, in place, the delay of
    // sample i being delays[i]: the glide and write position kept in locals,
    // the per-sample operations and bits unchanged.
    static inline void processModulated (SK_SimpleDelay& ap, float* x, const int* delays, int count, float g) noexcept
    {
        const int length = ap.length;
        int w = ap.writeIndex;

        if (count <= 0 || length != (int) ap.buffer.size() || w < 0 || w >= length)
        {
            for (int i = 0; i < count; ++i)
                x[i] = ap.processAllpass (x[i], delays[i], g);
            return;
        }

        float* const buffer = ap.buffer.data();
        const float coefficient = ap.smoothCoefficient, complement = ap.smoothComplement;
        float glide = ap.smoothedDelay;

        for (int i = 0; i < count; ++i)
        {
            glide = glide * coefficient + (float) delays[i] * complement;

            float delay = glide;
            if (! (std::abs (delay) <= 16777216.0f))
                delay = 0.0f;

            float p = (float) w - delay;
            if (p >= (float) length) p -= (float) length;
            if (p < 0.0f)            p += (float) length;

            const int whole = (int) p;
            const float f = p - (float) whole;
            const float d = (1.0f - f) * buffer[(size_t) skWrapIndex (whole, length)] + f * buffer[(size_t) skWrapIndex (whole + 1, length)];
            const float v = skFlushDenormal (x[i] - g * d);
            buffer[(size_t) w] = v;
            w = w + 1 < length ? w + 1 : 0;
            x[i] = g * v + d;
        }

        ap.smoothedDelay = glide;
        ap.targetDelay = (float) delays[count - 1];
        ap.writeIndex = w;
    }

private:
    // The read is the linear interpolation at fraction 0: 1 * a + 0 * b.
    static inline void runStep (float* out, const float* inA, const float* inB, float* __restrict x, int n, float g) noexcept
    {
        int k = 0;
       #if defined(__SSE2__)
        const __m128 gv = _mm_set1_ps (g);
        const __m128 zero = _mm_setzero_ps();
        const __m128 guard = _mm_set1_ps (0.1f);

        for (; k + 4 <= n; k += 4)
        {
            const __m128 d = _mm_add_ps (_mm_loadu_ps (inA + k), _mm_mul_ps (zero, _mm_loadu_ps (inB + k)));
            __m128 t = _mm_add_ps (_mm_sub_ps (_mm_loadu_ps (x + k), _mm_mul_ps (gv, d)), guard);
            skKeepValue (t);
            const __m128 w = _mm_sub_ps (t, guard);
            _mm_storeu_ps (out + k, w);
            _mm_storeu_ps (x + k, _mm_add_ps (_mm_mul_ps (gv, w), d));
        }
       #endif

        for (; k < n; ++k)
        {
            const float d = 1.0f * inA[k] + 0.0f * inB[k];
            const float w = skFlushDenormal (x[k] - g * d);
            out[k] = w;
            x[k] = g * w + d;
        }
    }
};
