/*
 * Computes tanh with plain arithmetic for one float, four SSE lanes or eight AVX2 lanes. Each
 * width takes the same path: strip the sign, cap the magnitude at 9, use an odd polynomial below
 * 0.625 or an exponential form from there up, then put the sign back. The scalar form works out
 * both results and selects one, while the vector forms test their lanes first. The constants and
 * the grouping of operations are repeated in all three, so a change to one must be made in the
 * others to keep their results equal.
 */
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

// tanh for the chain's soft clip, within 1e-6 of std::tanh everywhere, with no
// call and no branch, so a block loop over it vectorises. The library's tanhf
// cost as much as the Room engine itself.
inline float ulmaroomSoftClip (float x) noexcept
{
    // The cap holds t to 18 and so n to 26, which keeps the exponent built below in range; at 9
    // tanh is already within about 3e-8 of 1.
    const float a = std::min (std::abs (x), 9.0f);

    // Below 0.625: the odd series.
    const float z = a * a;
    const float small = a + a * z * ((((-5.70498872745e-3f * z + 2.06390887954e-2f) * z
                                        - 5.37397155531e-2f) * z + 1.33314422036e-1f) * z - 3.33332819422e-1f);

    // Above: 1 - 2 / (e^2a + 1), e^2a as 2^n e^r with |r| <= ln 2 / 2.
    const float t = a + a;
    // t is not negative, so adding 0.5 and truncating rounds to nearest. For x = 1, t = 2 gives
    // 2.885 + 0.5, so n = 3, r is about -0.0794 and p about 0.924; p * 8 is about 7.389, and 1 - 2
    // / 8.389 gives 0.7616.
    const auto n = (std::int32_t) (t * 1.44269504088896341f + 0.5f);
    // ln 2 comes off in two parts: 0.693359375 has so few significant bits that n times it is
    // exact, and the small second part corrects the difference.
    const float r = t - (float) n * 0.693359375f + (float) n * 2.12194440e-4f;
    const float p = ((((((1.9875691500e-4f * r + 1.3981999507e-3f) * r + 8.3334519073e-3f) * r
                        + 4.1665795894e-2f) * r + 1.6666665459e-1f) * r + 5.0000001201e-1f) * r * r) + r + 1.0f;
    // n + 127 is the biased exponent field of the float 2^n: n = 3 gives 130, which reads back as
    // 8.0f.
    const std::int32_t bits = (n + 127) << 23;
    float scale;
    std::memcpy (&scale, &bits, sizeof (scale));
    const float large = 1.0f - 2.0f / (p * scale + 1.0f);

    return std::copysign (a < 0.625f ? small : large, x);
}

#if defined(__SSE2__)
 #include <emmintrin.h>

// ulmaroomSoftClip on four samples, with its operations and bits. Only the
// branch some lane needs is worked out (reverb output mostly stays below
// 0.625, where the series alone does).
inline __m128 ulmaroomSoftClip4 (__m128 x) noexcept
{
    const __m128 signMask = _mm_castsi128_ps (_mm_set1_epi32 ((int) 0x80000000u));
    const __m128 a = _mm_min_ps (_mm_andnot_ps (signMask, x), _mm_set1_ps (9.0f));
    auto madd = [] (__m128 p, __m128 q, float c) { return _mm_add_ps (_mm_mul_ps (p, q), _mm_set1_ps (c)); };

    auto small = [&]
    {
        const __m128 z = _mm_mul_ps (a, a);
        __m128 s = madd (_mm_set1_ps (-5.70498872745e-3f), z, 2.06390887954e-2f);
        s = madd (s, z, -5.37397155531e-2f);
        s = madd (s, z, 1.33314422036e-1f);
        s = madd (s, z, -3.33332819422e-1f);
        return _mm_add_ps (a, _mm_mul_ps (_mm_mul_ps (a, z), s));
    };

    auto large = [&]
    {
        const __m128 t = _mm_add_ps (a, a);
        // The conversion must truncate, as the scalar cast does; a rounding one would round a
        // second time after the added 0.5.
        const __m128i n = _mm_cvttps_epi32 (_mm_add_ps (_mm_mul_ps (t, _mm_set1_ps (1.44269504088896341f)), _mm_set1_ps (0.5f)));
        const __m128 nf = _mm_cvtepi32_ps (n);
        const __m128 r = _mm_add_ps (_mm_sub_ps (t, _mm_mul_ps (nf, _mm_set1_ps (0.693359375f))), _mm_mul_ps (nf, _mm_set1_ps (2.12194440e-4f)));
        __m128 p = madd (_mm_set1_ps (1.9875691500e-4f), r, 1.3981999507e-3f);
        p = madd (p, r, 8.3334519073e-3f);
        p = madd (p, r, 4.1665795894e-2f);
        p = madd (p, r, 1.6666665459e-1f);
        p = madd (p, r, 5.0000001201e-1f);
        p = _mm_add_ps (_mm_add_ps (_mm_mul_ps (_mm_mul_ps (p, r), r), r), _mm_set1_ps (1.0f));
        const __m128 scale = _mm_castsi128_ps (_mm_slli_epi32 (_mm_add_epi32 (n, _mm_set1_epi32 (127)), 23));
        const __m128 one = _mm_set1_ps (1.0f);
        return _mm_sub_ps (one, _mm_div_ps (_mm_set1_ps (2.0f), _mm_add_ps (_mm_mul_ps (p, scale), one)));
    };

    const __m128 below = _mm_cmplt_ps (a, _mm_set1_ps (0.625f));
    // One bit per lane, lane 0 lowest: magnitudes 0.1, 0.7, 0.2, 0.3 give binary 1101, the mixed
    // case, where both forms run and the mask picks per lane.
    const int lanes = _mm_movemask_ps (below);
    __m128 v;

    if (lanes == 0xf)
        v = small();
    else if (lanes == 0)
        v = large();
    else
        v = _mm_or_ps (_mm_and_ps (below, small()), _mm_andnot_ps (below, large()));

    return _mm_or_ps (_mm_andnot_ps (signMask, v), _mm_and_ps (signMask, x));
}
#endif

#if defined(__GNUC__) && ! defined(__clang__) && defined(__x86_64__)
 #include <immintrin.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
// The target attribute lets these functions use AVX2 in a file built for plain x86-64. Being
// always_inline, they can only be called from a function that has AVX2 enabled too.
#define ULMAROOM_AVX2_INLINE __attribute__ ((target ("avx2"), always_inline)) inline

namespace ulmaroom_clip8
{
ULMAROOM_AVX2_INLINE __m256 madd (__m256 p, __m256 q, float c) noexcept
{
    return _mm256_add_ps (_mm256_mul_ps (p, q), _mm256_set1_ps (c));
}

ULMAROOM_AVX2_INLINE __m256 small (__m256 a) noexcept
{
    const __m256 z = _mm256_mul_ps (a, a);
    __m256 s = madd (_mm256_set1_ps (-5.70498872745e-3f), z, 2.06390887954e-2f);
    s = madd (s, z, -5.37397155531e-2f);
    s = madd (s, z, 1.33314422036e-1f);
    s = madd (s, z, -3.33332819422e-1f);
    return _mm256_add_ps (a, _mm256_mul_ps (_mm256_mul_ps (a, z), s));
}

// Expects magnitudes already capped at 9: a negative one would break the rounding of n, and a
// large one would push n + 127 out of the exponent field.
ULMAROOM_AVX2_INLINE __m256 large (__m256 a) noexcept
{
    const __m256 t = _mm256_add_ps (a, a);
    const __m256i n = _mm256_cvttps_epi32 (_mm256_add_ps (_mm256_mul_ps (t, _mm256_set1_ps (1.44269504088896341f)), _mm256_set1_ps (0.5f)));
    const __m256 nf = _mm256_cvtepi32_ps (n);
    const __m256 r = _mm256_add_ps (_mm256_sub_ps (t, _mm256_mul_ps (nf, _mm256_set1_ps (0.693359375f))), _mm256_mul_ps (nf, _mm256_set1_ps (2.12194440e-4f)));
    __m256 p = madd (_mm256_set1_ps (1.9875691500e-4f), r, 1.3981999507e-3f);
    p = madd (p, r, 8.3334519073e-3f);
    p = madd (p, r, 4.1665795894e-2f);
    p = madd (p, r, 1.6666665459e-1f);
    p = madd (p, r, 5.0000001201e-1f);
    p = _mm256_add_ps (_mm256_add_ps (_mm256_mul_ps (_mm256_mul_ps (p, r), r), r), _mm256_set1_ps (1.0f));
    const __m256 scale = _mm256_castsi256_ps (_mm256_slli_epi32 (_mm256_add_epi32 (n, _mm256_set1_epi32 (127)), 23));
    const __m256 one = _mm256_set1_ps (1.0f);
    return _mm256_sub_ps (one, _mm256_div_ps (_mm256_set1_ps (2.0f), _mm256_add_ps (_mm256_mul_ps (p, scale), one)));
}
}

// ulmaroomSoftClip4 on eight lanes, with its operations and bits; only for
// code compiled for AVX2 (a target ("avx2") function).
ULMAROOM_AVX2_INLINE __m256 ulmaroomSoftClip8 (__m256 x) noexcept
{
    const __m256 signMask = _mm256_castsi256_ps (_mm256_set1_epi32 ((int) 0x80000000u));
    const __m256 a = _mm256_min_ps (_mm256_andnot_ps (signMask, x), _mm256_set1_ps (9.0f));
    // A lane at exactly 0.625 compares false and takes the exponential form, as in the scalar.
    const __m256 below = _mm256_cmp_ps (a, _mm256_set1_ps (0.625f), _CMP_LT_OQ);
    const int lanes = _mm256_movemask_ps (below);
    __m256 v;

    if (lanes == 0xff)
        v = ulmaroom_clip8::small (a);
    else if (lanes == 0)
        v = ulmaroom_clip8::large (a);
    else
        v = _mm256_or_ps (_mm256_and_ps (below, ulmaroom_clip8::small (a)), _mm256_andnot_ps (below, ulmaroom_clip8::large (a)));

    return _mm256_or_ps (_mm256_andnot_ps (signMask, v), _mm256_and_ps (signMask, x));
}

#pragma GCC diagnostic pop
#endif
