/*
 * Computes tanh for a batch of floats with integer masks on their bit patterns, in templates that
 * take the instruction set as parameter A. The block loop loads unaligned batches, passes each
 * through the lane function and stores the result; the lane function reduces tanh to expm1 of plus
 * or minus twice the magnitude. The formula for each range is evaluated and selects keep one per
 * lane, so their order matters. No state is kept between calls.
 */
#pragma once

// The exact lane tanh written with xsimd, for the vector layer's comparison.
// xsimd picks its instruction set from the compiler flags of the file that
// includes it, so each instance is a file of its own.
#include <xsimd/xsimd.hpp>

#include "SK_ExactTanh.h"

namespace sk_bench
{
template <class A>
inline xsimd::batch<float, A> xsimdTanhLanes (xsimd::batch<float, A> v)
{
    using sk_exact::floatOf;
    using VF = xsimd::batch<float, A>;
    using VI = xsimd::batch<int32_t, A>;
    auto asF = [] (VI i) { return xsimd::bitwise_cast<VF> (i); };
    // an integer mask as a float mask: the same register (xsimd 8 has no cast for masks)
    auto sel = [&] (xsimd::batch_bool<int32_t, A> m, VF a, VF b) { return xsimd::select (xsimd::batch_bool<float, A> (asF (VI (m.data)).data), a, b); };
    auto asI = [] (VF f) { return xsimd::bitwise_cast<VI> (f); };
    auto addToExponent = [&] (VF y, VI k) { return asF (asI (y) + (k << 23)); };

    auto expm1 = [&] (VF y)
    {
        const VF one (1.0f), half (0.5f);
        const VI bits = asI (y);
        const VI hx = bits & VI (0x7fffffff);
        // The shift is arithmetic, so this is -1 for negative lanes and 0 otherwise, and negative
        // | 1 below gives a k of -1 or 1.
        const VI negative = bits >> 31;
        const VF signedHalf = half | (y & asF (VI ((int32_t) 0x80000000u)));
        VI k = xsimd::batch_cast<int32_t> (VF (floatOf (0x3fb8aa3b)) * y + signedHalf);
        k = xsimd::select (hx < VI (0x3F851592), negative | VI (1), k);
        // Up to half of ln 2 no reduction is needed: k = 0 leaves x = y and c = 0.
        k = xsimd::select (hx > VI (0x3eb17218), k, VI (0));
        const VF t0 = xsimd::batch_cast<float> (k);
        const VF hi = y - t0 * VF (floatOf (0x3f317180));
        const VF lo = t0 * VF (floatOf (0x3717f7d1));
        const VF x = hi - lo;
        const VF c = (hi - x) - lo;
        const VF hfx = half * x;
        const VF hxs = x * hfx;
        const VF r1 = one + hxs * (VF (floatOf (0xbd088889)) + hxs * (VF (floatOf (0x3ad00d01)) + hxs * (VF (floatOf (0xb8a670cd))
                          + hxs * (VF (floatOf (0x36867e54)) + hxs * VF (floatOf (0xb457edbb))))));
        const VF t = VF (3.0f) - r1 * hfx;
        const VF e = hxs * ((r1 - t) / (VF (6.0f) - x * t));
        const VF r0 = x - (x * e - hxs);
        const VF e2 = ((x * (e - c)) - c) - hxs;
        const VF rMinus1 = half * (x - e2) - half;
        const VF rPlus1 = xsimd::select (x < VF (-0.25f), VF (-2.0f) * (e2 - (x + half)), one + VF (2.0f) * (x - e2));
        // 2^-k built from the exponent bits: k = 3 gives 0x7c << 23, which is 0.125.
        const VF pow2 = asF ((VI (0x7f) - k) << 23);
        const VF rFar = addToExponent (one - (e2 - x), k) - one;
        const VF rSmall = addToExponent ((one - pow2) - (e2 - x), k);
        const VF rLarge = addToExponent ((x - (e2 + pow2)) + one, k);
        // Below k = 23, 1 - 2^-k is exact in a float and is formed first. The selects for k of -1,
        // 0 and 1 must come later, as they overwrite this pick.
        VF r = sel (k < VI (23), rSmall, rLarge);
        r = sel ((k < VI (-1)) || (k > VI (56)), rFar, r);
        r = sel (k == VI (1), rPlus1, r);
        r = sel (k == VI (-1), rMinus1, r);
        r = sel (k == VI (0), r0, r);
        return sel (hx < VI (0x33000000), y, r);
    };

    const VI bits = asI (v);
    const VI ix = bits & VI (0x7fffffff);
    const VF signBit = asF (bits & ~VI (0x7fffffff));
    const VF a = asF (ix);
    const VF one (1.0f), two (2.0f);
    const auto atLeastOne = ix > VI (0x3f7fffff);
    // For v = 2, y is 4, t is about 53.6 and z becomes 1 - 2 / 55.6, or 0.964.
    const VF y = sel (atLeastOne, two * a, VF (-2.0f) * a);
    const VF t = expm1 (y);
    const VF d = t + two;
    VF z = sel (atLeastOne, one - two / d, (t ^ VF (-0.0f)) / d);
    z = sel (ix > VI (0x41afffff), VF (1.0f - 1.0e-30f), z);
    z = z ^ signBit;
    z = sel (ix < VI (0x24000000), v * (one + v), z);
    const VF special = sel (ix > VI (0x7f800000), v + v, one | signBit);
    return sel (ix > VI (0x7f7fffff), special, z);
}

// The last n % N samples are not written, so n has to be a multiple of N to fill out.
template <class A>
void xsimdTanhRun (const float* in, float* out, int n)
{
    constexpr int N = (int) xsimd::batch<float, A>::size;
    for (int i = 0; i + N <= n; i += N)
        xsimdTanhLanes<A> (xsimd::batch<float, A>::load_unaligned (in + i)).store_unaligned (out + i);
}
}
