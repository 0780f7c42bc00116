#pragma once

#include "simd/SK_Lanes.h"

// tanh on float lanes, within a few units in the last place of the C
// library's tanhf for finite inputs: an odd polynomial below 0.625, above it
// 1 - 2 / (e^2|x| + 1) with a range-reduced exponential. Branch free (the
// lane keeps the form its input selects); about a quarter of the work of the
// exact lanes in SK_ExactTanhLanes.h. An exact kernel: the same bits on every
// path and at every width.
namespace sk_fast
{
// tanh's magnitude for magnitudes a up to 0.625: the odd polynomial.
template <typename F>
SK_LANES_INLINE F smallTanhMagnitude (F a) noexcept
{
    const F z = a * a;
    F p (-5.70498872745e-3f);
    p = p * z + F (2.06390887954e-2f);
    p = p * z + F (-5.37397155531e-2f);
    p = p * z + F (1.33314422036e-1f);
    p = p * z + F (-3.33332819422e-1f);
    return (p * z) * a + a;
}

// 1 - 2 / (e^2a + 1) for magnitudes a up to 9.5: 2a = n ln2 + r,
// |r| <= ln2 / 2, e^r by its polynomial.
template <typename F>
SK_LANES_INLINE F largeTanhMagnitude (F a) noexcept
{
    const F one (1.0f);
    const F t = a + a;
    const auto n = sk_simd::roundToInt (t * F (1.44269504088896341f));
    const F nf = n.template convertTo<float>();
    F r = t - nf * F (0.693359375f);
    r = r - nf * F (-2.12194440e-4f);
    F e (1.9875691500e-4f);
    e = e * r + F (1.3981999507e-3f);
    e = e * r + F (8.3334519073e-3f);
    e = e * r + F (4.1665795894e-2f);
    e = e * r + F (1.6666665459e-1f);
    e = e * r + F (5.0000001201e-1f);
    e = (e * (r * r) + r) + one;
    e = (e.bits() + (n << 23)).template bitsAs<float>();
    return one - F (2.0f) / (e + one);
}

// tanh for lanes that all lie within +-0.625 (the same bits as tanhLanes, less work).
template <typename F>
SK_LANES_INLINE F smallTanhLanes (F x) noexcept
{
    const F signMask (-0.0f);
    return smallTanhMagnitude (x & ~signMask) | (x & signMask);
}

template <typename F>
SK_LANES_INLINE F tanhLanes (F x) noexcept
{
    const F signMask (-0.0f);
    const F a = sk_simd::min (x & ~signMask, F (9.5f));   // tanh rounds to 1 from 9.01 on
    const F magnitude = sk_simd::select<float> (a <= F (0.625f), smallTanhMagnitude (a), largeTanhMagnitude (a));
    return magnitude | (x & signMask);
}

// tanhLanes, with the exponential skipped when every lane is small.
template <typename F>
SK_LANES_INLINE F tanhLanesSkippingLarge (F x) noexcept
{
    const F signMask (-0.0f);
    const F a = x & ~signMask;
    const auto small = a <= F (0.625f);
    F magnitude = smallTanhMagnitude (a);
    if (! sk_simd::allOf (small))
        magnitude = sk_simd::select<float> (small, magnitude, largeTanhMagnitude (sk_simd::min (a, F (9.5f))));
    return magnitude | (x & signMask);
}

// For stages still written with the compiler's x86 vector types.
using Native4 = sk_simd::SK_Lanes<float, 4>::Native;
SK_LANES_INLINE Native4 tanhf4 (Native4 x) noexcept { return tanhLanes (sk_simd::SK_Lanes<float, 4> (x)).v; }
}
