#pragma once

#include "simd/SK_Lanes.h"

// tanh(x) / x as one rational in x^2: P (degree 6) / Q (degree 3), for
// |x| up to 9, where tanh is 1 in float. Against the C library's tanhf: at
// most 4e-7 relative, 5 units in the last place, over the float range
// clamped to +-7.9053 or +-9 (measured over every float in it). P and Q are
// in Estrin's order, so a recursion that waits for them waits for few steps.
namespace sk_tanh
{
template <typename F>
struct RationalRatio { F p, q; };

// P and Q at z = x^2.
template <typename F>
SK_LANES_INLINE RationalRatio<F> rationalRatio (F z) noexcept
{
    const F z2 = z * z;
    const F z4 = z2 * z2;
    const F p01 = z * F (6.37261928875436e-04f) + F (4.89352455891786e-03f);
    const F p23 = z * F (5.12229709037114e-08f) + F (1.48572235717979e-05f);
    const F p45 = z * F (2.00018790482477e-13f) + F (-8.60467152213735e-11f);
    const F p46 = z2 * F (-2.76076847742355e-16f) + p45;
    const F p = z4 * p46 + (z2 * p23 + p01);
    const F q = z2 * (z * F (1.19825839466702e-06f) + F (1.18534705686654e-04f)) + (z * F (2.26843463243900e-03f) + F (4.89352518554385e-03f));
    return { p, q };
}

// The clamp beyond which the rational's tanh is 1 within a float's step.
constexpr float rationalTanhClamp = 7.90531110763549805f;

// tanh of c, already clamped (to +-rationalTanhClamp or +-9; callers clamp in
// the order their NaN handling needs).
template <typename F>
SK_LANES_INLINE F rationalTanhOfClamped (F c) noexcept
{
    const RationalRatio<F> r = rationalRatio (c * c);
    return c * r.p / r.q;
}
}
