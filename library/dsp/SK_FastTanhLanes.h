#pragma once

#if defined(__SSE2__)
 #include <emmintrin.h>

// tanh on four float lanes, within a few units in the last place of the C
// library's tanhf for finite inputs: an odd polynomial below 0.625, above it
// 1 - 2 / (e^2|x| + 1) with a range-reduced exponential. Both are computed
// and the lane keeps the one its input selects, so it has no branches; about
// a quarter of the work of the exact lanes in SK_ExactTanhLanes.h.
namespace sk_fast
{
// tanh's magnitude for magnitudes a up to 0.625: the odd polynomial.
inline __m128 smallTanhMagnitude4 (__m128 a) noexcept
{
    const __m128 z = _mm_mul_ps (a, a);
    __m128 p = _mm_set1_ps (-5.70498872745e-3f);
    p = _mm_add_ps (_mm_mul_ps (p, z), _mm_set1_ps (2.06390887954e-2f));
    p = _mm_add_ps (_mm_mul_ps (p, z), _mm_set1_ps (-5.37397155531e-2f));
    p = _mm_add_ps (_mm_mul_ps (p, z), _mm_set1_ps (1.33314422036e-1f));
    p = _mm_add_ps (_mm_mul_ps (p, z), _mm_set1_ps (-3.33332819422e-1f));
    return _mm_add_ps (_mm_mul_ps (_mm_mul_ps (p, z), a), a);
}

// tanhf4 for lanes that all lie within +-0.625 (the same bits, less work).
inline __m128 smallTanhf4 (__m128 x) noexcept
{
    const __m128 signMask = _mm_set1_ps (-0.0f);
    return _mm_or_ps (smallTanhMagnitude4 (_mm_andnot_ps (signMask, x)), _mm_and_ps (x, signMask));
}

inline __m128 tanhf4 (__m128 x) noexcept
{
    const __m128 signMask = _mm_set1_ps (-0.0f);
    const __m128 sign = _mm_and_ps (x, signMask);
    const __m128 a = _mm_min_ps (_mm_andnot_ps (signMask, x), _mm_set1_ps (9.5f));   // tanh rounds to 1 from 9.01 on
    const __m128 one = _mm_set1_ps (1.0f);

    const __m128 small = smallTanhMagnitude4 (a);

    // e^2a: 2a = n ln2 + r, |r| <= ln2 / 2, e^r by its polynomial
    const __m128 t = _mm_add_ps (a, a);
    const __m128i n = _mm_cvtps_epi32 (_mm_mul_ps (t, _mm_set1_ps (1.44269504088896341f)));
    const __m128 nf = _mm_cvtepi32_ps (n);
    __m128 r = _mm_sub_ps (t, _mm_mul_ps (nf, _mm_set1_ps (0.693359375f)));
    r = _mm_sub_ps (r, _mm_mul_ps (nf, _mm_set1_ps (-2.12194440e-4f)));
    __m128 e = _mm_set1_ps (1.9875691500e-4f);
    e = _mm_add_ps (_mm_mul_ps (e, r), _mm_set1_ps (1.3981999507e-3f));
    e = _mm_add_ps (_mm_mul_ps (e, r), _mm_set1_ps (8.3334519073e-3f));
    e = _mm_add_ps (_mm_mul_ps (e, r), _mm_set1_ps (4.1665795894e-2f));
    e = _mm_add_ps (_mm_mul_ps (e, r), _mm_set1_ps (1.6666665459e-1f));
    e = _mm_add_ps (_mm_mul_ps (e, r), _mm_set1_ps (5.0000001201e-1f));
    e = _mm_add_ps (_mm_add_ps (_mm_mul_ps (e, _mm_mul_ps (r, r)), r), one);
    e = _mm_castsi128_ps (_mm_add_epi32 (_mm_castps_si128 (e), _mm_slli_epi32 (n, 23)));
    const __m128 large = _mm_sub_ps (one, _mm_div_ps (_mm_set1_ps (2.0f), _mm_add_ps (e, one)));

    const __m128 useSmall = _mm_cmple_ps (a, _mm_set1_ps (0.625f));
    const __m128 magnitude = _mm_or_ps (_mm_and_ps (useSmall, small), _mm_andnot_ps (useSmall, large));
    return _mm_or_ps (magnitude, sign);
}
}
#endif
