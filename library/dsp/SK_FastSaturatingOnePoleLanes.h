#pragma once

#include "SK_SaturatingOnePoleLanes.h"
#include "SK_RationalTanh.h"

#if defined(__SSE2__)
// SK_SaturatingOnePole::processLowpass on four filters at once, within float
// rounding of the exact form (tanh to 3e-7 relative) but with a much shorter
// chain per sample: tanh(y0) / y0 is one rational in y0^2 and the step needs
// one division instead of tanh's two and the filter's two. Lane k: the k-th
// filter's g, G = 1 / (g + 1) and state.
struct SK_FastSaturatingOnePoleLanes
{
    // tanh(x) / x = P(x^2) / Q(x^2) for |x| <= 9; beyond, tanh is 1 in float.
    static inline void tanhRatio (__m128 z, __m128& p, __m128& q) noexcept
    {
        const auto r = sk_tanh::rationalRatio (sk_simd::SK_Lanes<float, 4> (z));
        p = r.p.v;
        q = r.q.v;
    }

    // NaN reads as -9 (tanh -1) rather than entering a state.
    static inline __m128 tanh4 (__m128 x) noexcept
    {
        const __m128 c = _mm_min_ps (_mm_max_ps (x, _mm_set1_ps (-9.0f)), _mm_set1_ps (9.0f));
        __m128 p, q;
        tanhRatio (_mm_mul_ps (c, c), p, q);
        return _mm_div_ps (_mm_mul_ps (c, p), q);
    }

    static inline __m128 processLowpass (__m128 x, __m128 g, __m128 G, __m128& state) noexcept
    {
        return processLowpassShaped (tanh4 (x), g, G, state);
    }

    // processLowpass given tanh4 of its input: the input's shaping does not
    // depend on the state, so a run can shape four samples at a time first.
    static inline __m128 processLowpassShaped (__m128 shaped, __m128 g, __m128 G, __m128& state) noexcept
    {
        const __m128 one = _mm_set1_ps (1.0f), limit = _mm_set1_ps (9.0f);
        const __m128 u = _mm_add_ps (_mm_mul_ps (g, shaped), state);
        const __m128 a = _mm_and_ps (_mm_mul_ps (u, G), _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff)));
        const __m128 c = _mm_min_ps (a, limit);
        __m128 p, q;
        tanhRatio (_mm_mul_ps (c, c), p, q);

        // t = tanh(y0) / y0 = num / den; y = u / (g t + 1)
        const __m128 far = _mm_cmpgt_ps (a, limit);
        const __m128 num = sk_exact::selectLanes (far, one, p);
        const __m128 den = sk_exact::selectLanes (far, a, q);
        const __m128 y = _mm_div_ps (_mm_mul_ps (u, den), _mm_add_ps (_mm_mul_ps (g, num), den));
        state = SK_SaturatingOnePoleLanes::flushTinyOrInvalid (_mm_sub_ps (_mm_mul_ps (_mm_set1_ps (2.0f), y), state));
        return y;
    }

    static inline __m128 reciprocalGains (__m128 g) noexcept
    {
        return _mm_div_ps (_mm_set1_ps (1.0f), _mm_add_ps (g, _mm_set1_ps (1.0f)));
    }
};
#endif
