#pragma once

#include <cmath>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

// tan in double precision for |x| up to 3 pi / 4 (beyond, std::tan) (within 5e-16 relative of std::tan),
// several times faster: a rational in x^2 on [0, pi / 4], and 1 / tan of the
// complement above. Filter designs that run per sample use it.
inline double skFastTan (double x) noexcept
{
    constexpr double P0 = -1.30936939181383777646e4, P1 = 1.15351664838587416140e6, P2 = -1.79565251976484877988e7;
    constexpr double Q0 = 1.36812963470692954678e4, Q1 = -1.32089234440210967447e6, Q2 = 2.50083801823357915839e7,
                     Q3 = -5.38695755929454629881e7;
    constexpr double quarterPi = 0.78539816339744830962, halfPiHi = 1.5707963267948966, halfPiLo = 6.123233995736766e-17;

    const double a = std::abs (x);

    if (! (a < 2.35619449019234492885))   // beyond 3 pi / 4 (or NaN): the library's
        return std::tan (x);

    const bool far = a > quarterPi;
    const double z = far ? (halfPiHi - a) + halfPiLo : a;
    const double zz = z * z;
    const double p = (P0 * zz + P1) * zz + P2;
    const double q = (((zz + Q0) * zz + Q1) * zz + Q2) * zz + Q3;
    const double t = z + z * (zz * p / q);
    const double r = far ? 1.0 / t : t;
    return x < 0.0 ? -r : r;
}

#if defined(__SSE2__)
// skFastTan's rational below a quarter of pi as numerator and denominator
// polynomials in zz = x^2: tan x = x + x zz skFastTanNumerator2 / skFastTanDenominator2.
inline __m128d skFastTanNumerator2 (__m128d zz) noexcept
{
    return _mm_add_pd (_mm_mul_pd (_mm_add_pd (_mm_mul_pd (_mm_set1_pd (-1.30936939181383777646e4), zz), _mm_set1_pd (1.15351664838587416140e6)), zz),
                       _mm_set1_pd (-1.79565251976484877988e7));
}

inline __m128d skFastTanDenominator2 (__m128d zz) noexcept
{
    __m128d q = _mm_add_pd (zz, _mm_set1_pd (1.36812963470692954678e4));
    q = _mm_add_pd (_mm_mul_pd (q, zz), _mm_set1_pd (-1.32089234440210967447e6));
    q = _mm_add_pd (_mm_mul_pd (q, zz), _mm_set1_pd (2.50083801823357915839e7));
    return _mm_add_pd (_mm_mul_pd (q, zz), _mm_set1_pd (-5.38695755929454629881e7));
}

// skFastTan on two lanes with its operations, so each lane has its bits.
inline __m128d skFastTan2 (__m128d x) noexcept
{
    const __m128d magnitude = _mm_castsi128_pd (_mm_set1_epi64x (0x7fffffffffffffffLL));
    const __m128d a = _mm_and_pd (x, magnitude);

    if (_mm_movemask_pd (_mm_cmplt_pd (a, _mm_set1_pd (2.35619449019234492885))) != 3)
    {
        alignas (16) double v[2];
        _mm_store_pd (v, x);
        return _mm_setr_pd (skFastTan (v[0]), skFastTan (v[1]));
    }

    auto madd = [] (__m128d p, __m128d q, double c) { return _mm_add_pd (_mm_mul_pd (p, q), _mm_set1_pd (c)); };
    const __m128d far = _mm_cmpgt_pd (a, _mm_set1_pd (0.78539816339744830962));
    const __m128d complement = _mm_add_pd (_mm_sub_pd (_mm_set1_pd (1.5707963267948966), a), _mm_set1_pd (6.123233995736766e-17));
    const __m128d z = _mm_or_pd (_mm_and_pd (far, complement), _mm_andnot_pd (far, a));
    const __m128d zz = _mm_mul_pd (z, z);
    const __m128d p = madd (madd (_mm_set1_pd (-1.30936939181383777646e4), zz, 1.15351664838587416140e6), zz, -1.79565251976484877988e7);
    const __m128d q = madd (madd (madd (_mm_add_pd (zz, _mm_set1_pd (1.36812963470692954678e4)), zz, -1.32089234440210967447e6), zz,
                                  2.50083801823357915839e7), zz, -5.38695755929454629881e7);
    const __m128d t = _mm_add_pd (z, _mm_mul_pd (z, _mm_div_pd (_mm_mul_pd (zz, p), q)));
    const __m128d r = _mm_movemask_pd (far) == 0 ? t : _mm_or_pd (_mm_and_pd (far, _mm_div_pd (_mm_set1_pd (1.0), t)), _mm_andnot_pd (far, t));
    return _mm_xor_pd (r, _mm_and_pd (_mm_cmplt_pd (x, _mm_setzero_pd()), _mm_set1_pd (-0.0)));
}
#endif
