#pragma once

#include "SK_FastSaturatingOnePoleLanes.h"

#if defined(__SSE2__)
// SK_FastSaturatingOnePoleLanes' low-pass step with a shorter chain per
// sample, for the plates' three filter lanes: the loop gain's rational and
// the 1 + g t it feeds fold into one denominator g P + Q per lane, its
// coefficients made once per run, and the clamp at |y0| = 9 is a branch
// taken only when a lane gets there. Within float rounding of that step.
struct SK_PlateFilterLanes
{
    struct Coefficients
    {
        __m128 g, G, d0, d1, d2, d3, d4, d5, d6;
    };

    // tanh(x) / x = P(x^2) / Q(x^2), as SK_FastSaturatingOnePoleLanes has them
    static constexpr float p0 = 4.89352455891786e-03f, p1 = 6.37261928875436e-04f, p2 = 1.48572235717979e-05f;
    static constexpr float p3 = 5.12229709037114e-08f, p4 = -8.60467152213735e-11f, p5 = 2.00018790482477e-13f;
    static constexpr float p6 = -2.76076847742355e-16f;
    static constexpr float q0 = 4.89352518554385e-03f, q1 = 2.26843463243900e-03f, q2 = 1.18534705686654e-04f;
    static constexpr float q3 = 1.19825839466702e-06f;

    static inline Coefficients prepare (__m128 g) noexcept
    {
        auto scaled = [g] (float p) { return _mm_mul_ps (g, _mm_set1_ps (p)); };
        auto folded = [&scaled] (float p, float q) { return _mm_add_ps (scaled (p), _mm_set1_ps (q)); };
        return { g, SK_FastSaturatingOnePoleLanes::reciprocalGains (g), folded (p0, q0), folded (p1, q1), folded (p2, q2),
                 folded (p3, q3), scaled (p4), scaled (p5), scaled (p6) };
    }

    static inline __m128 processLowpassShaped (__m128 shaped, const Coefficients& c, __m128& state) noexcept
    {
        const __m128 u = _mm_add_ps (_mm_mul_ps (c.g, shaped), state);
        const __m128 v = _mm_mul_ps (u, c.G);
        const __m128 z = _mm_mul_ps (v, v);

        if (_mm_movemask_ps (_mm_cmpgt_ps (z, _mm_set1_ps (81.0f))) != 0)
            return SK_FastSaturatingOnePoleLanes::processLowpassShaped (shaped, c.g, c.G, state);

        auto madd = [] (__m128 a, __m128 b, __m128 d) { return _mm_add_ps (_mm_mul_ps (a, b), d); };
        const __m128 z2 = _mm_mul_ps (z, z);
        const __m128 z4 = _mm_mul_ps (z2, z2);
        const __m128 q = madd (z2, madd (_mm_set1_ps (q3), z, _mm_set1_ps (q2)), madd (_mm_set1_ps (q1), z, _mm_set1_ps (q0)));
        const __m128 d = _mm_add_ps (madd (z2, madd (c.d3, z, c.d2), madd (c.d1, z, c.d0)), _mm_mul_ps (z4, madd (c.d6, z2, madd (c.d5, z, c.d4))));
        const __m128 y = _mm_div_ps (_mm_mul_ps (u, q), d);
        state = SK_SaturatingOnePoleLanes::flushTinyOrInvalid (_mm_sub_ps (_mm_mul_ps (_mm_set1_ps (2.0f), y), state));
        return y;
    }

    static inline __m128 processLowpass (__m128 x, const Coefficients& c, __m128& state) noexcept
    {
        return processLowpassShaped (SK_FastSaturatingOnePoleLanes::tanh4 (x), c, state);
    }
};
#endif
