/*
 * Steps four saturating low-pass filters at once: tanh on the input, a linear estimate that sets
 * each lane's loop gain, the solved output, then the state update.
 */
#pragma once

#include "SK_ExactTanhLanes.h"
#include "SK_SaturatingOnePole.h"

#include <cfloat>

#if defined(__SSE2__)
// SK_SaturatingOnePole::processLowpass on four filters at once (lane k: the
// k-th filter's g and state), with the scalar step's operations and bits.
struct SK_SaturatingOnePoleLanes
{
    static inline __m128 flushTinyOrInvalid (__m128 v) noexcept
    {
        const __m128 a = _mm_and_ps (v, _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff)));
        // A NaN fails both comparisons, so it becomes 0, as do infinities and magnitudes under
        // 1e-30.
        return _mm_and_ps (v, _mm_and_ps (_mm_cmpge_ps (a, _mm_set1_ps (1.0e-30f)), _mm_cmple_ps (a, _mm_set1_ps (FLT_MAX))));
    }

    static inline __m128 processLowpass (__m128 x, __m128 g, __m128& state) noexcept
    {
        const __m128 one = _mm_set1_ps (1.0f);
        const __m128 s = sk_exact::tanhf4 (x);
        const __m128 y0 = _mm_div_ps (_mm_add_ps (_mm_mul_ps (g, s), state), _mm_add_ps (_mm_mul_ps (g, one), one));
        // An estimate of 0 would give 0 / 0, so that lane takes a gain of 1.
        const __m128 t = sk_exact::selectLanes (_mm_cmpneq_ps (y0, _mm_setzero_ps()),
                                                _mm_div_ps (sk_exact::tanhf4 (y0), y0), one);
        const __m128 y = _mm_div_ps (_mm_add_ps (_mm_mul_ps (g, s), state), _mm_add_ps (_mm_mul_ps (g, t), one));
        state = flushTinyOrInvalid (_mm_sub_ps (_mm_mul_ps (_mm_set1_ps (2.0f), y), state));
        return y;
    }
};
#endif
