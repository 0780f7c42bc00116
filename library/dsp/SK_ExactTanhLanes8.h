/*
 * Computes tanh of eight floats without branches: tanhf8 passes plus or minus twice the magnitude
 * to expm1f8 and turns the result into a quotient. Each range's formula is evaluated in every
 * lane, and masks then keep the one that applies. Lanes outside expm1f8's domain may carry
 * meaningless values through it, because tanhf8 overwrites them afterwards, so the order of the
 * selects matters.
 */
#pragma once

#include "SK_ExactTanh.h"

#if defined(__GNUC__) && defined(__x86_64__)
 #include <immintrin.h>

// sk_exact::tanhf4 (SK_ExactTanhLanes.h) on eight AVX2 lanes, step for step,
// so every lane gives the scalar's bits. Only for code compiled for AVX2
// (a target ("avx2") function or an AVX2 clone).
namespace sk_exact
{
// Forced inlining with a target attribute needs a caller that enables AVX2 too; the macro is
// undefined at the end to keep it out of including code.
#define SK_TANH8_TARGET inline __attribute__ ((target ("avx2"), always_inline))

// The blend is bitwise, so each mask lane must be all ones or all zeros.
SK_TANH8_TARGET __m256 selectLanes8 (__m256 mask, __m256 a, __m256 b) noexcept   // mask ? a : b
{
    return _mm256_or_ps (_mm256_and_ps (mask, a), _mm256_andnot_ps (mask, b));
}

// Adding k to the exponent field multiplies by 2^k without rounding, as long as y and the result
// are normal numbers.
SK_TANH8_TARGET __m256 addToExponent8 (__m256 y, __m256i k) noexcept
{
    return _mm256_castsi256_ps (_mm256_add_epi32 (_mm256_castps_si256 (y), _mm256_slli_epi32 (k, 23)));
}

// AVX2 has only a signed greater-than for integers, hence the swapped operands.
SK_TANH8_TARGET __m256i lessThan8 (__m256i a, __m256i b) noexcept
{
    return _mm256_cmpgt_epi32 (b, a);
}

SK_TANH8_TARGET __m256 kIs8 (__m256i k, int v) noexcept
{
    return _mm256_castsi256_ps (_mm256_cmpeq_epi32 (k, _mm256_set1_epi32 (v)));
}

// expm1f for |y| < 18 or 0 <= y < 88 (what tanhf8 hands it).
SK_TANH8_TARGET __m256 expm1f8 (__m256 y) noexcept
{
    const __m256 ln2_hi = _mm256_set1_ps (floatOf (0x3f317180)), ln2_lo = _mm256_set1_ps (floatOf (0x3717f7d1)),
                 invln2 = _mm256_set1_ps (floatOf (0x3fb8aa3b));
    const __m256 Q1 = _mm256_set1_ps (floatOf (0xbd088889)), Q2 = _mm256_set1_ps (floatOf (0x3ad00d01)),
                 Q3 = _mm256_set1_ps (floatOf (0xb8a670cd)), Q4 = _mm256_set1_ps (floatOf (0x36867e54)),
                 Q5 = _mm256_set1_ps (floatOf (0xb457edbb));
    const __m256 one = _mm256_set1_ps (1.0f), half = _mm256_set1_ps (0.5f);

    const __m256i bits = _mm256_castps_si256 (y);
    const __m256i hx = _mm256_and_si256 (bits, _mm256_set1_epi32 (0x7fffffff));
    const __m256i negative = _mm256_srai_epi32 (bits, 31);

    // k: 0 up to 0.5 ln2, +-1 up to 1.5 ln2, else rounded y / ln2
    const __m256 signedHalf = _mm256_or_ps (half, _mm256_and_ps (y, _mm256_castsi256_ps (_mm256_set1_epi32 ((int) 0x80000000u))));
    // The conversion truncates toward zero, so adding a half with y's sign rounds to nearest: y =
    // 2 gives 2.885 + 0.5, hence k = 3.
    __m256i k = _mm256_cvttps_epi32 (_mm256_add_ps (_mm256_mul_ps (invln2, y), signedHalf));
    const __m256i unit = _mm256_or_si256 (negative, _mm256_set1_epi32 (1));
    const __m256i nearOne = lessThan8 (hx, _mm256_set1_epi32 (0x3F851592));
    // The shifted sign is 0 or -1, and OR with 1 makes it 1 or -1, the scalar's fixed k for this
    // range.
    k = _mm256_or_si256 (_mm256_and_si256 (nearOne, unit), _mm256_andnot_si256 (nearOne, k));
    const __m256i reduced = _mm256_cmpgt_epi32 (hx, _mm256_set1_epi32 (0x3eb17218));
    k = _mm256_and_si256 (reduced, k);

    const __m256 t0 = _mm256_cvtepi32_ps (k);
    const __m256 hi = _mm256_sub_ps (y, _mm256_mul_ps (t0, ln2_hi));
    const __m256 lo = _mm256_mul_ps (t0, ln2_lo);
    const __m256 x = _mm256_sub_ps (hi, lo);
    // Recovers what rounding lost in hi - lo; e2 feeds it back into the result. It is zero when k
    // is 0.
    const __m256 c = _mm256_sub_ps (_mm256_sub_ps (hi, x), lo);

    const __m256 hfx = _mm256_mul_ps (half, x);
    const __m256 hxs = _mm256_mul_ps (x, hfx);
    const __m256 r1 = _mm256_add_ps (one, _mm256_mul_ps (hxs, _mm256_add_ps (Q1, _mm256_mul_ps (hxs, _mm256_add_ps (Q2,
                          _mm256_mul_ps (hxs, _mm256_add_ps (Q3, _mm256_mul_ps (hxs, _mm256_add_ps (Q4, _mm256_mul_ps (hxs, Q5))))))))));
    const __m256 t = _mm256_sub_ps (_mm256_set1_ps (3.0f), _mm256_mul_ps (r1, hfx));
    const __m256 e = _mm256_mul_ps (hxs, _mm256_div_ps (_mm256_sub_ps (r1, t), _mm256_sub_ps (_mm256_set1_ps (6.0f), _mm256_mul_ps (x, t))));

    const __m256 r0 = _mm256_sub_ps (x, _mm256_sub_ps (_mm256_mul_ps (x, e), hxs));

    const __m256 e2 = _mm256_sub_ps (_mm256_sub_ps (_mm256_mul_ps (x, _mm256_sub_ps (e, c)), c), hxs);
    const __m256 rMinus1 = _mm256_sub_ps (_mm256_mul_ps (half, _mm256_sub_ps (x, e2)), half);
    const __m256 rPlus1 = selectLanes8 (_mm256_cmp_ps (x, _mm256_set1_ps (-0.25f), _CMP_LT_OS),
                                        _mm256_mul_ps (_mm256_set1_ps (-2.0f), _mm256_sub_ps (e2, _mm256_add_ps (x, half))),
                                        _mm256_add_ps (one, _mm256_mul_ps (_mm256_set1_ps (2.0f), _mm256_sub_ps (x, e2))));
    const __m256 pow2 = _mm256_castsi256_ps (_mm256_slli_epi32 (_mm256_sub_epi32 (_mm256_set1_epi32 (0x7f), k), 23));   // 2^-k
    // Scales first and subtracts 1 afterwards, for k below -1 or above 56.
    const __m256 rFar = _mm256_sub_ps (addToExponent8 (_mm256_sub_ps (one, _mm256_sub_ps (e2, x)), k), one);
    // For k from 2 to 22 the final -1 is folded in before scaling, as 1 - 2^-k.
    const __m256 rSmall = addToExponent8 (_mm256_sub_ps (_mm256_sub_ps (one, pow2), _mm256_sub_ps (e2, x)), k);
    // For k from 23 to 56, 2^-k is added to the small correction first; this grouping sets the
    // roundings, so keep it.
    const __m256 rLarge = addToExponent8 (_mm256_add_ps (_mm256_sub_ps (x, _mm256_add_ps (e2, pow2)), one), k);

    const __m256 far = _mm256_castsi256_ps (_mm256_or_si256 (lessThan8 (k, _mm256_set1_epi32 (-1)), _mm256_cmpgt_epi32 (k, _mm256_set1_epi32 (56))));
    const __m256 small = _mm256_castsi256_ps (lessThan8 (k, _mm256_set1_epi32 (23)));

    // Goes from the widest case to the narrowest, each select overriding the one before: k = -3
    // also passes the small test, and far must replace it.
    __m256 r = selectLanes8 (small, rSmall, rLarge);
    r = selectLanes8 (far, rFar, r);
    r = selectLanes8 (kIs8 (k, 1), rPlus1, r);
    r = selectLanes8 (kIs8 (k, -1), rMinus1, r);
    r = selectLanes8 (kIs8 (k, 0), r0, r);
    // Below 2^-25 the scalar returns its argument unchanged.
    return selectLanes8 (_mm256_castsi256_ps (lessThan8 (hx, _mm256_set1_epi32 (0x33000000))), y, r);
}

SK_TANH8_TARGET __m256 tanhf8 (__m256 v) noexcept
{
    const __m256i bits = _mm256_castps_si256 (v);
    const __m256i ix = _mm256_and_si256 (bits, _mm256_set1_epi32 (0x7fffffff));
    const __m256 signBit = _mm256_castsi256_ps (_mm256_andnot_si256 (_mm256_set1_epi32 (0x7fffffff), bits));
    const __m256 a = _mm256_castsi256_ps (ix);
    const __m256 one = _mm256_set1_ps (1.0f), two = _mm256_set1_ps (2.0f);

    const __m256 atLeastOne = _mm256_castsi256_ps (_mm256_cmpgt_epi32 (ix, _mm256_set1_epi32 (0x3f7fffff)));
    // For a = 0.5, y is -1, t is -0.63212 and d is 1.36788, so z becomes 0.46212.
    const __m256 y = selectLanes8 (atLeastOne, _mm256_mul_ps (two, a), _mm256_mul_ps (_mm256_set1_ps (-2.0f), a));
    const __m256 t = expm1f8 (y);
    const __m256 d = _mm256_add_ps (t, two);
    __m256 z = selectLanes8 (atLeastOne, _mm256_sub_ps (one, _mm256_div_ps (two, d)),
                             _mm256_div_ps (_mm256_xor_ps (t, _mm256_set1_ps (-0.0f)), d));
    // From 22 up the constant rounds to 1, which also discards whatever expm1f8 made of arguments
    // too large for it.
    z = selectLanes8 (_mm256_castsi256_ps (_mm256_cmpgt_epi32 (ix, _mm256_set1_epi32 (0x41afffff))), _mm256_set1_ps (1.0f - 1.0e-30f), z);
    // z was built from the magnitude, so the input's sign goes back here, before the tiny case,
    // which uses the signed v.
    z = _mm256_xor_ps (z, signBit);

    const __m256 tiny = _mm256_castsi256_ps (lessThan8 (ix, _mm256_set1_epi32 (0x24000000)));
    z = selectLanes8 (tiny, _mm256_mul_ps (v, _mm256_add_ps (one, v)), z);

    // NaN: x + x; infinity: +-1
    const __m256 nonFinite = _mm256_castsi256_ps (_mm256_cmpgt_epi32 (ix, _mm256_set1_epi32 (0x7f7fffff)));
    const __m256 special = selectLanes8 (_mm256_castsi256_ps (_mm256_cmpgt_epi32 (ix, _mm256_set1_epi32 (0x7f800000))),
                                         _mm256_add_ps (v, v), _mm256_or_ps (one, signBit));
    // Must come last: infinity and NaN also pass the test for 22 and above and hold 1 or -1 until
    // now.
    return selectLanes8 (nonFinite, special, z);
}

#undef SK_TANH8_TARGET
}
#endif
