#pragma once

#include "SK_SmoothedDelayWrite.h"

#include <algorithm>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

// SK_SmoothedDelayWriteRun over a run of at most 64 samples, out[i] the read
// for x[i]. Where every glided delay lies between the run's length and the
// line less it, no read sees the run's writes: the glide goes first, then the
// reads and the values to write four samples at a time, then the writes as
// copies, each value with the per-sample step's operations and bits.
// Elsewhere the per-sample run is used.
struct SK_SmoothedDelayWriteBlock
{
    [[gnu::always_inline]] static inline void process (SK_DelayLine& line, const float* x, float* out, int count, float feedback) noexcept
    {
       #if defined(__SSE2__)
        constexpr int most = 64;
        const int size = line.size;
        const float coefficient = line.smoothCoefficient, complement = line.smoothComplement, target = line.targetDelay;
        int w0 = line.writeIndex;

        alignas (16) float glides[most + 4], written[most + 4];
        float smoothed = line.smoothedDelay;
        const float lowest = (float) (count + 2), highest = (float) (size - count - 2);
        bool inside = count > 0 && count <= most && size > 2 * count + 4 && (size_t) size == line.buffer.size();

        if (inside)
        {
            smoothed = glideRun (smoothed, coefficient, complement, target, glides, count);

            for (int i = count; i < ((count + 3) & ~3); ++i)
                glides[i] = glides[count - 1];

            // every glide inside (NaN fails)
            const __m128 low = _mm_set1_ps (lowest), high = _mm_set1_ps (highest);
            __m128 within = _mm_castsi128_ps (_mm_set1_epi32 (-1));

            for (int i = 0; i < count; i += 4)
            {
                const __m128 v = _mm_load_ps (glides + i);
                within = _mm_and_ps (within, _mm_and_ps (_mm_cmpgt_ps (v, low), _mm_cmplt_ps (v, high)));
            }

            inside = _mm_movemask_ps (within) == 15;
        }

        if (inside)
        {
            if (w0 >= size || w0 < 0)
                w0 = ((w0 % size) + size) % size;

            const float* const data = line.buffer.data();
            const __m128 one = _mm_set1_ps (1.0f), zero = _mm_setzero_ps(), fb = _mm_set1_ps (feedback);
            const __m128 sizeF = _mm_set1_ps ((float) size);
            const __m128i sizeI = _mm_set1_epi32 (size);
            alignas (16) float reads[most + 4], inputs[most + 4];

            for (int i = 0; i < ((count + 3) & ~3); ++i)
                inputs[i] = i < count ? x[i] : 0.0f;

            for (int i = 0; i < count; i += 4)
            {
                // the step reads at the index after the previous write, in 1..size
                // (a first index of 0 reads as size would: the same position)
                __m128i w = _mm_add_epi32 (_mm_set1_epi32 (w0 + i - 1), _mm_setr_epi32 (0, 1, 2, 3));
                w = _mm_add_epi32 (w, _mm_and_si128 (_mm_cmpgt_epi32 (_mm_setzero_si128(), w), sizeI));
                w = _mm_sub_epi32 (w, _mm_andnot_si128 (_mm_cmpgt_epi32 (sizeI, w), sizeI));
                w = _mm_add_epi32 (w, _mm_set1_epi32 (1));
                __m128 p = _mm_sub_ps (_mm_cvtepi32_ps (w), _mm_load_ps (glides + i));
                p = _mm_sub_ps (p, _mm_and_ps (_mm_cmpge_ps (p, sizeF), sizeF));
                p = _mm_add_ps (p, _mm_and_ps (_mm_cmplt_ps (p, zero), sizeF));

                const __m128i whole = _mm_cvttps_epi32 (p);
                const __m128 f = _mm_sub_ps (p, _mm_cvtepi32_ps (whole));
                // whole - 1 is at least -1 and whole at most size: one wrap each
                const __m128i before = _mm_sub_epi32 (whole, _mm_set1_epi32 (1));
                const int first = _mm_cvtsi128_si32 (before);
                __m128 da, db;

                // mostly four neighbours clear of both ends: two loads
                if (first >= 0 && first + 4 < size
                    && _mm_movemask_ps (_mm_castsi128_ps (_mm_cmpeq_epi32 (before, _mm_add_epi32 (_mm_set1_epi32 (first), _mm_setr_epi32 (0, 1, 2, 3))))) == 15)
                {
                    da = _mm_loadu_ps (data + first);
                    db = _mm_loadu_ps (data + first + 1);
                }
                else
                {
                    alignas (16) int a[4], b[4];
                    _mm_store_si128 ((__m128i*) a, _mm_add_epi32 (before, _mm_and_si128 (_mm_cmpgt_epi32 (_mm_setzero_si128(), before), sizeI)));
                    _mm_store_si128 ((__m128i*) b, _mm_sub_epi32 (whole, _mm_andnot_si128 (_mm_cmpgt_epi32 (sizeI, whole), sizeI)));
                    da = _mm_setr_ps (data[a[0]], data[a[1]], data[a[2]], data[a[3]]);
                    db = _mm_setr_ps (data[b[0]], data[b[1]], data[b[2]], data[b[3]]);
                }

                const __m128 r = _mm_add_ps (_mm_mul_ps (_mm_sub_ps (one, f), da), _mm_mul_ps (f, db));

                __m128 guarded = _mm_add_ps (_mm_load_ps (inputs + i), one);
                skKeepValue (guarded);
                const __m128 in = _mm_sub_ps (guarded, one);

                _mm_store_ps (reads + i, r);
                _mm_store_ps (written + i, _mm_add_ps (_mm_mul_ps (r, fb), in));
                _mm_store_ps (inputs + i, in);
            }

            finishRun (line, reads, written, inputs, out, count, w0, smoothed);
            return;
        }
       #endif

        SK_SmoothedDelayWriteRun run (line);
        for (int i = 0; i < count; ++i)
            out[i] = run.process (x[i], feedback);
        run.store();
    }

    // The line's glide over a run, glides[i] after step i; the last returned.
    // A glide that has arrived steps onto itself: every step of the run gives
    // the same value, so the serial loop is not needed.
    [[gnu::always_inline]] static inline float glideRun (float smoothed, float coefficient, float complement, float target, float* glides,
                                                         int count) noexcept
    {
        if (coefficient * smoothed + complement * target == smoothed)
        {
            std::fill (glides, glides + count, smoothed);
        }
        else
        {
            for (int i = 0; i < count; ++i)
            {
                smoothed = coefficient * smoothed + complement * target;
                glides[i] = smoothed;
            }
        }

        return smoothed;
    }

    // A run's end, its reads done: the reads out, the writes in as copies
    // (wrapping once), and the line's state as the per-sample step leaves it:
    // the index after the last write, unwrapped.
    [[gnu::always_inline]] static inline void finishRun (SK_DelayLine& line, const float* reads, const float* written, const float* inputs, float* out,
                                                         int count, int w0, float smoothed) noexcept
    {
        const int size = line.size;
        std::copy (reads, reads + count, out);

        const int first = std::min (count, size - w0);
        std::copy (written, written + first, line.buffer.data() + w0);
        std::copy (written + first, written + count, line.buffer.data());

        const int last = w0 + count - 1;
        line.writeIndex = (last >= size ? last - size : last) + 1;
        line.smoothedDelay = smoothed;
        line.lastInput = inputs[count - 1];
        line.lastOutput = reads[count - 1];
    }
};
