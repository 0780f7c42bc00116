/*
 * Computes the arctangent of four floats at once. The bit pattern of |x| sorts each lane into one
 * of five ranges, one shared division reduces the argument, and two interleaved polynomials run
 * for all lanes alike. Masks then choose the form of the result per lane, with tiny, huge and NaN
 * inputs patched in last.
 */
#pragma once

#include "SK_ExactAtan.h"

#include <emmintrin.h>

// sk_exact::atanf on four lanes (SSE2): every lane takes the scalar routine's
// steps and roundings, its branches chosen by masks, so the bits match.
namespace sk_kestrane
{
inline __m128 atanf4 (__m128 x) noexcept
{
    // Lanes whose mask is all ones take a, the others b. Both sides are computed either way, so
    // the unused one may hold anything.
    auto pick = [] (__m128i mask, __m128 a, __m128 b)
    {
        const __m128 m = _mm_castsi128_ps (mask);
        return _mm_or_ps (_mm_and_ps (m, a), _mm_andnot_ps (m, b));
    };
    auto c = [] (float v) { return _mm_set1_ps (v); };

    const __m128i hx = _mm_castps_si128 (x);
    const __m128i ix = _mm_and_si128 (hx, _mm_set1_epi32 (0x7fffffff));
    const __m128 ax = _mm_castsi128_ps (ix);

    // Without the sign bit, float patterns order like integers. The bounds are 0.4375, 0.6875,
    // 1.1875 and 2.4375.
    const __m128i small = _mm_cmplt_epi32 (ix, _mm_set1_epi32 (0x3ee00000));
    const __m128i below0 = _mm_cmplt_epi32 (ix, _mm_set1_epi32 (0x3f300000));
    const __m128i below1 = _mm_cmplt_epi32 (ix, _mm_set1_epi32 (0x3f980000));
    const __m128i below2 = _mm_cmplt_epi32 (ix, _mm_set1_epi32 (0x401c0000));

    // Argument reduction: one division on the numerator and denominator of
    // the lane's range.
    __m128 num = c (-1.0f), den = ax;
    // The masks are nested, so the picks go from the widest range to the narrowest and the last
    // match wins. For x = 1 that is below1: num 0, den 2, and hi + lo gives pi/4.
    __m128 hi = c (1.5707962513e+00f), lo = c (7.5497894159e-08f);
    num = pick (below2, _mm_sub_ps (ax, c (1.5f)), num);
    den = pick (below2, _mm_add_ps (c (1.0f), _mm_mul_ps (c (1.5f), ax)), den);
    hi = pick (below2, c (9.8279368877e-01f), hi);
    lo = pick (below2, c (3.4473217170e-08f), lo);
    num = pick (below1, _mm_sub_ps (ax, c (1.0f)), num);
    den = pick (below1, _mm_add_ps (ax, c (1.0f)), den);
    hi = pick (below1, c (7.8539812565e-01f), hi);
    lo = pick (below1, c (3.7748947079e-08f), lo);
    num = pick (below0, _mm_sub_ps (_mm_mul_ps (c (2.0f), ax), c (1.0f)), num);
    den = pick (below0, _mm_add_ps (c (2.0f), ax), den);
    hi = pick (below0, c (4.6364760399e-01f), hi);
    lo = pick (below0, c (5.0121582440e-09f), lo);

    // A small lane keeps x with its sign, so nearZero needs no sign put back, while reduced works
    // on |x| and does.
    const __m128 r = pick (small, x, _mm_div_ps (num, den));
    const __m128 z = _mm_mul_ps (r, r);
    const __m128 w = _mm_mul_ps (z, z);

    __m128 p1 = _mm_add_ps (c (4.9768779427e-02f), _mm_mul_ps (w, c (1.6285819933e-02f)));
    p1 = _mm_add_ps (c (6.6610731184e-02f), _mm_mul_ps (w, p1));
    p1 = _mm_add_ps (c (9.0908870101e-02f), _mm_mul_ps (w, p1));
    p1 = _mm_add_ps (c (1.4285714924e-01f), _mm_mul_ps (w, p1));
    p1 = _mm_add_ps (c (3.3333334327e-01f), _mm_mul_ps (w, p1));
    const __m128 s1 = _mm_mul_ps (z, p1);

    __m128 p2 = _mm_add_ps (c (-5.8335702866e-02f), _mm_mul_ps (w, c (-3.6531571299e-02f)));
    p2 = _mm_add_ps (c (-7.6918758452e-02f), _mm_mul_ps (w, p2));
    p2 = _mm_add_ps (c (-1.1111110449e-01f), _mm_mul_ps (w, p2));
    p2 = _mm_add_ps (c (-2.0000000298e-01f), _mm_mul_ps (w, p2));
    const __m128 s2 = _mm_mul_ps (w, p2);

    const __m128 rs = _mm_mul_ps (r, _mm_add_ps (s1, s2));
    const __m128 nearZero = _mm_sub_ps (r, rs);
    const __m128 reduced = _mm_sub_ps (hi, _mm_sub_ps (_mm_sub_ps (rs, lo), r));
    const __m128 sign = _mm_castsi128_ps (_mm_and_si128 (hx, _mm_set1_epi32 (INT32_MIN)));
    __m128 result = pick (small, nearZero, _mm_xor_ps (reduced, sign));

    // |x| < 2^-29 returns x; |x| >= 2^25 the limit; NaN itself.
    constexpr float limit = 1.5707962513e+00f + 7.5497894159e-08f;
    result = pick (_mm_cmplt_epi32 (ix, _mm_set1_epi32 (0x31000000)), x, result);
    result = pick (_mm_cmplt_epi32 (_mm_set1_epi32 (0x4bffffff), ix), _mm_xor_ps (c (limit), sign), result);
    // NaN patterns also pass the test for large values, so this pick has to come last.
    result = pick (_mm_cmplt_epi32 (_mm_set1_epi32 (0x7f800000), ix), _mm_add_ps (x, x), result);
    return result;
}
}
