#pragma once

#include "SK_SaturatingOnePoleLanes.h"

#if defined(__SSE2__)
// SK_SaturatingOnePole::processLowpass on four filters at once, within float
// rounding of the exact form (tanh to 3e-7 relative) but with a much shorter
// chain per sample: tanh(y0) / y0 is one rational in y0^2 and the step needs
// one division instead of tanh's two and the filter's two. Lane k: the k-th
// filter's g, G = 1 / (g + 1) and state.
struct SK_FastSaturatingOnePoleLanes
{
    // tanh(x) / x = P(x^2) / Q(x^2) for |x| <= 9; beyond, tanh is 1 in float.
    // Both in Estrin's order: the filter's per-sample chain runs through them.
    static inline void tanhRatio (__m128 z, __m128& p, __m128& q) noexcept
    {
        auto madd = [] (__m128 a, __m128 b, __m128 c) { return _mm_add_ps (_mm_mul_ps (a, b), c); };
        auto pair = [] (__m128 x, float c1, float c0) { return _mm_add_ps (_mm_mul_ps (_mm_set1_ps (c1), x), _mm_set1_ps (c0)); };
        const __m128 z2 = _mm_mul_ps (z, z);
        const __m128 z4 = _mm_mul_ps (z2, z2);
        const __m128 p01 = pair (z, 6.37261928875436e-04f, 4.89352455891786e-03f);
        const __m128 p23 = pair (z, 5.12229709037114e-08f, 1.48572235717979e-05f);
        const __m128 p45 = pair (z, 2.00018790482477e-13f, -8.60467152213735e-11f);
        const __m128 p46 = madd (_mm_set1_ps (-2.76076847742355e-16f), z2, p45);
        p = madd (z4, p46, madd (z2, p23, p01));
        q = madd (z2, pair (z, 1.19825839466702e-06f, 1.18534705686654e-04f), pair (z, 2.26843463243900e-03f, 4.89352518554385e-03f));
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
