#pragma once

#include "SK_DelayLine.h"

#include <algorithm>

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
