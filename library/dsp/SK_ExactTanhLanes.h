#pragma once

#include "SK_ExactTanh.h"

#if defined(__SSE2__)
 #include <emmintrin.h>

// sk_exact::tanhf on four lanes: every path of the scalar form is computed
// with its own roundings and each lane keeps the one its input selects, so a
// lane gives the scalar's bits.
namespace sk_exact
{
inline __m128 selectLanes (__m128 mask, __m128 a, __m128 b) noexcept   // mask ? a : b
{
    return _mm_or_ps (_mm_and_ps (mask, a), _mm_andnot_ps (mask, b));
}

inline __m128 addToExponent (__m128 y, __m128i k) noexcept
{
    return _mm_castsi128_ps (_mm_add_epi32 (_mm_castps_si128 (y), _mm_slli_epi32 (k, 23)));
}

// expm1f for |y| < 18 or 0 <= y < 88 (what tanhf4 hands it).
inline __m128 expm1f4 (__m128 y) noexcept
{
    const __m128 ln2_hi = _mm_set1_ps (floatOf (0x3f317180)), ln2_lo = _mm_set1_ps (floatOf (0x3717f7d1)),
                 invln2 = _mm_set1_ps (floatOf (0x3fb8aa3b));
    const __m128 Q1 = _mm_set1_ps (floatOf (0xbd088889)), Q2 = _mm_set1_ps (floatOf (0x3ad00d01)),
                 Q3 = _mm_set1_ps (floatOf (0xb8a670cd)), Q4 = _mm_set1_ps (floatOf (0x36867e54)),
                 Q5 = _mm_set1_ps (floatOf (0xb457edbb));
    const __m128 one = _mm_set1_ps (1.0f), half = _mm_set1_ps (0.5f);

    const __m128i bits = _mm_castps_si128 (y);
    const __m128i hx = _mm_and_si128 (bits, _mm_set1_epi32 (0x7fffffff));
    const __m128i negative = _mm_srai_epi32 (bits, 31);

    // k: 0 up to 0.5 ln2, +-1 up to 1.5 ln2, else rounded y / ln2
    const __m128 signedHalf = _mm_or_ps (half, _mm_and_ps (y, _mm_castsi128_ps (_mm_set1_epi32 ((int) 0x80000000u))));
    __m128i k = _mm_cvttps_epi32 (_mm_add_ps (_mm_mul_ps (invln2, y), signedHalf));
    const __m128i unit = _mm_or_si128 (negative, _mm_set1_epi32 (1));
    const __m128i nearOne = _mm_cmplt_epi32 (hx, _mm_set1_epi32 (0x3F851592));
    k = _mm_or_si128 (_mm_and_si128 (nearOne, unit), _mm_andnot_si128 (nearOne, k));
    const __m128i reduced = _mm_cmpgt_epi32 (hx, _mm_set1_epi32 (0x3eb17218));
    k = _mm_and_si128 (reduced, k);

    const __m128 t0 = _mm_cvtepi32_ps (k);
    const __m128 hi = _mm_sub_ps (y, _mm_mul_ps (t0, ln2_hi));
    const __m128 lo = _mm_mul_ps (t0, ln2_lo);
    const __m128 x = _mm_sub_ps (hi, lo);
    const __m128 c = _mm_sub_ps (_mm_sub_ps (hi, x), lo);

    const __m128 hfx = _mm_mul_ps (half, x);
    const __m128 hxs = _mm_mul_ps (x, hfx);
    const __m128 r1 = _mm_add_ps (one, _mm_mul_ps (hxs, _mm_add_ps (Q1, _mm_mul_ps (hxs, _mm_add_ps (Q2,
                          _mm_mul_ps (hxs, _mm_add_ps (Q3, _mm_mul_ps (hxs, _mm_add_ps (Q4, _mm_mul_ps (hxs, Q5))))))))));
    const __m128 t = _mm_sub_ps (_mm_set1_ps (3.0f), _mm_mul_ps (r1, hfx));
    const __m128 e = _mm_mul_ps (hxs, _mm_div_ps (_mm_sub_ps (r1, t), _mm_sub_ps (_mm_set1_ps (6.0f), _mm_mul_ps (x, t))));

    const __m128 r0 = _mm_sub_ps (x, _mm_sub_ps (_mm_mul_ps (x, e), hxs));

    const __m128 e2 = _mm_sub_ps (_mm_sub_ps (_mm_mul_ps (x, _mm_sub_ps (e, c)), c), hxs);
    const __m128 rMinus1 = _mm_sub_ps (_mm_mul_ps (half, _mm_sub_ps (x, e2)), half);
    const __m128 rPlus1 = selectLanes (_mm_cmplt_ps (x, _mm_set1_ps (-0.25f)),
                                       _mm_mul_ps (_mm_set1_ps (-2.0f), _mm_sub_ps (e2, _mm_add_ps (x, half))),
                                       _mm_add_ps (one, _mm_mul_ps (_mm_set1_ps (2.0f), _mm_sub_ps (x, e2))));
    const __m128 pow2 = _mm_castsi128_ps (_mm_slli_epi32 (_mm_sub_epi32 (_mm_set1_epi32 (0x7f), k), 23));   // 2^-k
    const __m128 rFar = _mm_sub_ps (addToExponent (_mm_sub_ps (one, _mm_sub_ps (e2, x)), k), one);
    const __m128 rSmall = addToExponent (_mm_sub_ps (_mm_sub_ps (one, pow2), _mm_sub_ps (e2, x)), k);
    const __m128 rLarge = addToExponent (_mm_add_ps (_mm_sub_ps (x, _mm_add_ps (e2, pow2)), one), k);

    auto is = [&k] (int v) { return _mm_castsi128_ps (_mm_cmpeq_epi32 (k, _mm_set1_epi32 (v))); };
    const __m128 far = _mm_castsi128_ps (_mm_or_si128 (_mm_cmplt_epi32 (k, _mm_set1_epi32 (-1)), _mm_cmpgt_epi32 (k, _mm_set1_epi32 (56))));
    const __m128 small = _mm_castsi128_ps (_mm_cmplt_epi32 (k, _mm_set1_epi32 (23)));

    __m128 r = selectLanes (small, rSmall, rLarge);
    r = selectLanes (far, rFar, r);
    r = selectLanes (is (1), rPlus1, r);
    r = selectLanes (is (-1), rMinus1, r);
    r = selectLanes (is (0), r0, r);
    return selectLanes (_mm_castsi128_ps (_mm_cmplt_epi32 (hx, _mm_set1_epi32 (0x33000000))), y, r);
}

inline __m128 tanhf4 (__m128 v) noexcept
{
    const __m128i bits = _mm_castps_si128 (v);
    const __m128i ix = _mm_and_si128 (bits, _mm_set1_epi32 (0x7fffffff));
    const __m128 signBit = _mm_castsi128_ps (_mm_andnot_si128 (_mm_set1_epi32 (0x7fffffff), bits));
    const __m128 a = _mm_castsi128_ps (ix);
    const __m128 one = _mm_set1_ps (1.0f), two = _mm_set1_ps (2.0f);

    const __m128 atLeastOne = _mm_castsi128_ps (_mm_cmpgt_epi32 (ix, _mm_set1_epi32 (0x3f7fffff)));
    const __m128 y = selectLanes (atLeastOne, _mm_mul_ps (two, a), _mm_mul_ps (_mm_set1_ps (-2.0f), a));
    const __m128 t = expm1f4 (y);
    const __m128 d = _mm_add_ps (t, two);
    __m128 z = selectLanes (atLeastOne, _mm_sub_ps (one, _mm_div_ps (two, d)),
                            _mm_div_ps (_mm_xor_ps (t, _mm_set1_ps (-0.0f)), d));
    z = selectLanes (_mm_castsi128_ps (_mm_cmpgt_epi32 (ix, _mm_set1_epi32 (0x41afffff))), _mm_set1_ps (1.0f - 1.0e-30f), z);
    z = _mm_xor_ps (z, signBit);

    const __m128 tiny = _mm_castsi128_ps (_mm_cmplt_epi32 (ix, _mm_set1_epi32 (0x24000000)));
    z = selectLanes (tiny, _mm_mul_ps (v, _mm_add_ps (one, v)), z);

    // NaN: x + x; infinity: +-1
    const __m128 nonFinite = _mm_castsi128_ps (_mm_cmpgt_epi32 (ix, _mm_set1_epi32 (0x7f7fffff)));
    const __m128 special = selectLanes (_mm_castsi128_ps (_mm_cmpgt_epi32 (ix, _mm_set1_epi32 (0x7f800000))),
                                        _mm_add_ps (v, v), _mm_or_ps (one, signBit));
    return selectLanes (nonFinite, special, z);
}
}
#endif
