#pragma once

#include <cmath>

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
