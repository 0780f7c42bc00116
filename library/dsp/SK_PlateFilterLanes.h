#pragma once

#include "SK_FastSaturatingOnePoleLanes.h"

#if defined(__SSE2__)
// SK_FastSaturatingOnePoleLanes' low-pass step with a shorter chain per
// sample, for the plates' three filter lanes: the loop gain's rational and
// the 1 + g t it feeds fold into one denominator g P + Q per lane, both taken
// in u^2 (the powers of G^2 folded into their coefficients, made once per
// run), the state's 2 y divided out beside y, and the clamp at |y0| = 9 is a
// branch taken only when a lane gets there. Within float rounding of that
// step.
struct SK_PlateFilterLanes
{
    struct Coefficients
    {
        __m128 g, G, d0, d1, d2, d3, d4, d5, d6, q1, q2, q3;
    };

    // tanh(x) / x = P(x^2) / Q(x^2), as SK_FastSaturatingOnePoleLanes has them
    static constexpr float p0 = 4.89352455891786e-03f, p1 = 6.37261928875436e-04f, p2 = 1.48572235717979e-05f;
    static constexpr float p3 = 5.12229709037114e-08f, p4 = -8.60467152213735e-11f, p5 = 2.00018790482477e-13f;
    static constexpr float p6 = -2.76076847742355e-16f;
    static constexpr float q0 = 4.89352518554385e-03f, q1 = 2.26843463243900e-03f, q2 = 1.18534705686654e-04f;
    static constexpr float q3 = 1.19825839466702e-06f;

    static inline Coefficients prepare (__m128 g) noexcept
    {
        const __m128 G = SK_FastSaturatingOnePoleLanes::reciprocalGains (g);
        const __m128 s1 = _mm_mul_ps (G, G), s2 = _mm_mul_ps (s1, s1), s3 = _mm_mul_ps (s2, s1);
        const __m128 s4 = _mm_mul_ps (s2, s2), s5 = _mm_mul_ps (s4, s1), s6 = _mm_mul_ps (s4, s2);
        auto scaled = [g] (float p) { return _mm_mul_ps (g, _mm_set1_ps (p)); };
        auto folded = [&scaled] (float p, float q) { return _mm_add_ps (scaled (p), _mm_set1_ps (q)); };
        auto inU = [] (__m128 c, __m128 power) { return _mm_mul_ps (c, power); };
        return { g, G, folded (p0, q0), inU (folded (p1, q1), s1), inU (folded (p2, q2), s2), inU (folded (p3, q3), s3),
                 inU (scaled (p4), s4), inU (scaled (p5), s5), inU (scaled (p6), s6),
                 inU (_mm_set1_ps (q1), s1), inU (_mm_set1_ps (q2), s2), inU (_mm_set1_ps (q3), s3) };
    }

    // With oneDivision the output is half the state's quotient 2 n / d
    // (halving is exact unless that quotient is subnormal, far below anything
    // audible), so the recursion no longer waits for a second division behind
    // the output's; Plate 1's chunk takes that form.
    template <bool oneDivision = false>
    [[gnu::always_inline]] static inline __m128 processLowpassShaped (__m128 shaped, const Coefficients& c, __m128& state) noexcept
    {
        const __m128 u = _mm_add_ps (_mm_mul_ps (c.g, shaped), state);
        const __m128 v = _mm_mul_ps (u, c.G);

        if (_mm_movemask_ps (_mm_cmpgt_ps (_mm_mul_ps (v, v), _mm_set1_ps (81.0f))) != 0)
            return SK_FastSaturatingOnePoleLanes::processLowpassShaped (shaped, c.g, c.G, state);

        auto madd = [] (__m128 a, __m128 b, __m128 d) { return _mm_add_ps (_mm_mul_ps (a, b), d); };
        const __m128 w = _mm_mul_ps (u, u);
        const __m128 w2 = _mm_mul_ps (w, w);
        const __m128 w4 = _mm_mul_ps (w2, w2);
        const __m128 q = madd (w2, madd (c.q3, w, c.q2), madd (c.q1, w, _mm_set1_ps (q0)));
        const __m128 d = _mm_add_ps (madd (w2, madd (c.d3, w, c.d2), madd (c.d1, w, c.d0)), _mm_mul_ps (w4, madd (c.d6, w2, madd (c.d5, w, c.d4))));
        const __m128 numerator = _mm_mul_ps (u, q);

        if constexpr (oneDivision)
        {
            const __m128 twice = _mm_div_ps (_mm_add_ps (numerator, numerator), d);
            state = SK_SaturatingOnePoleLanes::flushTinyOrInvalid (_mm_sub_ps (twice, state));
            return _mm_mul_ps (twice, _mm_set1_ps (0.5f));
        }
        else
        {
            const __m128 y = _mm_div_ps (numerator, d);
            state = SK_SaturatingOnePoleLanes::flushTinyOrInvalid (_mm_sub_ps (_mm_div_ps (_mm_add_ps (numerator, numerator), d), state));
            return y;
        }
    }

    // For callers built with fused multiply-adds, who carry the recursion
    // themselves: 2 y for a given u (y is exactly half of it), and whether a
    // lane's |u G| passes 9, where processLowpassShaped's clamp takes over.
    static inline bool beyondRational (__m128 u, const Coefficients& c) noexcept
    {
        const __m128 v = _mm_mul_ps (u, c.G);
        return _mm_movemask_ps (_mm_cmpgt_ps (_mm_mul_ps (v, v), _mm_set1_ps (81.0f))) != 0;
    }

    static inline __m128 twiceLowpass (__m128 u, const Coefficients& c) noexcept
    {
        auto madd = [] (__m128 a, __m128 b, __m128 d) { return _mm_add_ps (_mm_mul_ps (a, b), d); };
        const __m128 w = _mm_mul_ps (u, u);
        const __m128 w2 = _mm_mul_ps (w, w);
        const __m128 w4 = _mm_mul_ps (w2, w2);
        const __m128 q = madd (w2, madd (c.q3, w, c.q2), madd (c.q1, w, _mm_set1_ps (q0)));
        const __m128 d = madd (w4, madd (c.d6, w2, madd (c.d5, w, c.d4)), madd (w2, madd (c.d3, w, c.d2), madd (c.d1, w, c.d0)));
        return _mm_div_ps (_mm_mul_ps (_mm_add_ps (u, u), q), d);
    }

    static inline __m128 processLowpass (__m128 x, const Coefficients& c, __m128& state) noexcept
    {
        return processLowpassShaped (SK_FastSaturatingOnePoleLanes::tanh4 (x), c, state);
    }
};
#endif
