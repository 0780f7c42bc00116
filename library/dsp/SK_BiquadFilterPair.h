/*
 * Runs two filters in step, one sample of each channel per pass. Coefficients and state are loaded
 * once before the loop and the state is stored back after it, so the two filters must be distinct
 * objects, as must the two sample runs.
 */
#pragma once

#include "SK_BiquadFilter.h"

#include <cfloat>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

// Two SK_BiquadFilters (one per channel) over a run of float samples in
// place, as the two lanes of one double vector: each lane has its filter's
// processSample operations, so the bits are the same.
struct SK_BiquadFilterPair
{
    static inline void process (SK_BiquadFilter& first, SK_BiquadFilter& second, float* a, float* b, int count) noexcept
    {
       #if defined(__SSE2__)
        const __m128d a0 = _mm_setr_pd (first.a0, second.a0), a1 = _mm_setr_pd (first.a1, second.a1);
        const __m128d a2 = _mm_setr_pd (first.a2, second.a2), b1 = _mm_setr_pd (first.b1, second.b1);
        const __m128d b2 = _mm_setr_pd (first.b2, second.b2);
        const __m128d absMask = _mm_castsi128_pd (_mm_set1_epi64x (0x7fffffffffffffffLL));
        const __m128d tiny = _mm_set1_pd (1.0e-300), huge = _mm_set1_pd (DBL_MAX);
        // Clears a lane whose magnitude is below 1e-300, infinite or NaN; NaN fails both
        // comparisons. A bad input thus spoils its own output sample but does not linger in the
        // state.
        auto flush = [&] (__m128d v)
        {
            const __m128d m = _mm_and_pd (v, absMask);
            return _mm_and_pd (v, _mm_and_pd (_mm_cmpge_pd (m, tiny), _mm_cmple_pd (m, huge)));
        };

        __m128d z1 = _mm_setr_pd (first.z1, second.z1), z2 = _mm_setr_pd (first.z2, second.z2);

        for (int i = 0; i < count; ++i)
        {
            const __m128d x = _mm_cvtps_pd (_mm_setr_ps (a[i], b[i], 0.0f, 0.0f));
            const __m128d out = _mm_add_pd (_mm_mul_pd (x, a0), z1);
            // z1 takes the old z2, so it must be updated before z2 is.
            z1 = flush (_mm_sub_pd (_mm_add_pd (_mm_mul_pd (x, a1), z2), _mm_mul_pd (b1, out)));
            z2 = flush (_mm_sub_pd (_mm_mul_pd (x, a2), _mm_mul_pd (b2, out)));
            const __m128 y = _mm_cvtpd_ps (out);
            a[i] = _mm_cvtss_f32 (y);
            // The shuffle brings the second lane down to the lowest position, the one
            // _mm_cvtss_f32 reads.
            b[i] = _mm_cvtss_f32 (_mm_shuffle_ps (y, y, 1));
        }

        alignas (16) double s1[2], s2[2];
        _mm_store_pd (s1, z1);
        _mm_store_pd (s2, z2);
        first.z1 = s1[0];
        second.z1 = s1[1];
        first.z2 = s2[0];
        second.z2 = s2[1];
       #else
        for (int i = 0; i < count; ++i)
        {
            a[i] = (float) first.processSample ((double) a[i]);
            b[i] = (float) second.processSample ((double) b[i]);
        }
       #endif
    }
};
