#pragma once

#if defined(__GNUC__) && defined(__x86_64__)
 #include <immintrin.h>

// tanh on eight float lanes for AVX2/FMA machines: an odd rational of degree
// 13/6 on |x| clamped to 7.9053 (where tanh is 1 within a float's step),
// within 5 units in the last place of the true value over the float range
// (the exact tanhf8 costs about eight times as much). Not a number or an
// infinity gives +-1. The result never exceeds 1 in magnitude.
namespace kestrane
{
inline __attribute__ ((target ("avx2,fma"), always_inline)) __m256 fastTanh8 (__m256 x) noexcept
{
    const __m256 sign = _mm256_set1_ps (-0.0f);
    const __m256 ax = _mm256_min_ps (_mm256_andnot_ps (sign, x), _mm256_set1_ps (7.90531110763549805f));
    const __m256 x2 = _mm256_mul_ps (ax, ax);

    __m256 p = _mm256_set1_ps (-2.76076847742355e-16f);
    p = _mm256_fmadd_ps (p, x2, _mm256_set1_ps (2.00018790482477e-13f));
    p = _mm256_fmadd_ps (p, x2, _mm256_set1_ps (-8.60467152213735e-11f));
    p = _mm256_fmadd_ps (p, x2, _mm256_set1_ps (5.12229709037114e-08f));
    p = _mm256_fmadd_ps (p, x2, _mm256_set1_ps (1.48572235717979e-05f));
    p = _mm256_fmadd_ps (p, x2, _mm256_set1_ps (6.37261928875436e-04f));
    p = _mm256_fmadd_ps (p, x2, _mm256_set1_ps (4.89352455891786e-03f));
    p = _mm256_mul_ps (p, ax);

    __m256 q = _mm256_set1_ps (1.19825839466702e-06f);
    q = _mm256_fmadd_ps (q, x2, _mm256_set1_ps (1.18534705686654e-04f));
    q = _mm256_fmadd_ps (q, x2, _mm256_set1_ps (2.26843463243900e-03f));
    q = _mm256_fmadd_ps (q, x2, _mm256_set1_ps (4.89352518554385e-03f));

    const __m256 r = _mm256_min_ps (_mm256_div_ps (p, q), _mm256_set1_ps (1.0f));
    return _mm256_or_ps (r, _mm256_and_ps (sign, x));
}
}
#endif
