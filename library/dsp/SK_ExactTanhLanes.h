#pragma once

#include "SK_ExactTanh.h"
#include "simd/SK_Lanes.h"

// sk_exact::tanhf on lanes: every path of the scalar form is computed with its
// own roundings and each lane keeps the one its input selects, so every lane
// gives the scalar's bits (the C library's tanhf) on every instruction set.
// An exact kernel: no multiply-add is fused.
namespace sk_exact
{
template <int N, typename Isa>
SK_LANES_INLINE sk_simd::SK_Lanes<float, N, Isa> addToExponent (sk_simd::SK_Lanes<float, N, Isa> y,
                                                                sk_simd::SK_Lanes<int32_t, N, Isa> k) noexcept
{
    return (y.bits() + (k << 23)).template bitsAs<float>();
}

// expm1f for |y| < 18 or 0 <= y < 88 (what tanhLanes hands it).
template <int N, typename Isa>
SK_LANES_INLINE sk_simd::SK_Lanes<float, N, Isa> expm1Lanes (sk_simd::SK_Lanes<float, N, Isa> y) noexcept
{
    using F = sk_simd::SK_Lanes<float, N, Isa>;
    using I = sk_simd::SK_Lanes<int32_t, N, Isa>;
    using sk_simd::select;
    const F ln2_hi (floatOf (0x3f317180)), ln2_lo (floatOf (0x3717f7d1)), invln2 (floatOf (0x3fb8aa3b));
    const F Q1 (floatOf (0xbd088889)), Q2 (floatOf (0x3ad00d01)), Q3 (floatOf (0xb8a670cd)),
            Q4 (floatOf (0x36867e54)), Q5 (floatOf (0xb457edbb));
    const F one (1.0f), half (0.5f);

    const I bits = y.bits();
    const I hx = bits & I (0x7fffffff);
    const I negative = bits >> 31;

    // k: 0 up to 0.5 ln2, +-1 up to 1.5 ln2, else rounded y / ln2
    const F signedHalf = half | (y & I ((int32_t) 0x80000000u).template bitsAs<float>());
    I k = (invln2 * y + signedHalf).template convertTo<int32_t>();
    k = select<int32_t> (hx < I (0x3F851592), negative | I (1), k);
    k = k & (hx > I (0x3eb17218));

    const F t0 = k.template convertTo<float>();
    const F hi = y - t0 * ln2_hi;
    const F lo = t0 * ln2_lo;
    const F x = hi - lo;
    const F c = (hi - x) - lo;

    const F hfx = half * x;
    const F hxs = x * hfx;
    const F r1 = one + hxs * (Q1 + hxs * (Q2 + hxs * (Q3 + hxs * (Q4 + hxs * Q5))));
    const F t = F (3.0f) - r1 * hfx;
    const F e = hxs * ((r1 - t) / (F (6.0f) - x * t));

    const F r0 = x - (x * e - hxs);

    const F e2 = ((x * (e - c)) - c) - hxs;
    const F rMinus1 = half * (x - e2) - half;
    const F rPlus1 = select<float> (x < F (-0.25f), F (-2.0f) * (e2 - (x + half)), one + F (2.0f) * (x - e2));
    const F pow2 = ((I (0x7f) - k) << 23).template bitsAs<float>();   // 2^-k
    const F rFar = addToExponent (one - (e2 - x), k) - one;
    const F rSmall = addToExponent ((one - pow2) - (e2 - x), k);
    const F rLarge = addToExponent ((x - (e2 + pow2)) + one, k);

    F r = select<float> (k < I (23), rSmall, rLarge);
    r = select<float> ((k < I (-1)) | (k > I (56)), rFar, r);
    r = select<float> (k == I (1), rPlus1, r);
    r = select<float> (k == I (-1), rMinus1, r);
    r = select<float> (k == I (0), r0, r);
    return select<float> (hx < I (0x33000000), y, r);
}

template <int N, typename Isa>
SK_LANES_INLINE sk_simd::SK_Lanes<float, N, Isa> tanhLanes (sk_simd::SK_Lanes<float, N, Isa> v) noexcept
{
    using F = sk_simd::SK_Lanes<float, N, Isa>;
    using I = sk_simd::SK_Lanes<int32_t, N, Isa>;
    using sk_simd::select;
    const I bits = v.bits();
    const I ix = bits & I (0x7fffffff);
    const F signBit = (bits & ~I (0x7fffffff)).template bitsAs<float>();
    const F a = ix.template bitsAs<float>();
    const F one (1.0f), two (2.0f);

    const I atLeastOne = ix > I (0x3f7fffff);
    const F y = select<float> (atLeastOne, two * a, F (-2.0f) * a);
    const F t = expm1Lanes (y);
    const F d = t + two;
    F z = select<float> (atLeastOne, one - two / d, (t ^ F (-0.0f)) / d);
    z = select<float> (ix > I (0x41afffff), F (1.0f - 1.0e-30f), z);
    z = z ^ signBit;

    z = select<float> (ix < I (0x24000000), v * (one + v), z);

    // NaN: x + x; infinity: +-1
    const F special = select<float> (ix > I (0x7f800000), v + v, one | signBit);
    return select<float> (ix > I (0x7f7fffff), special, z);
}

// For stages still written with the compiler's x86 vector types: the same
// lanes, four or eight at a time.
SK_LANES_INLINE sk_simd::SK_Lanes<float, 4>::Native selectLanes (sk_simd::SK_Lanes<float, 4>::Native mask,
                                                                  sk_simd::SK_Lanes<float, 4>::Native a,
                                                                  sk_simd::SK_Lanes<float, 4>::Native b) noexcept   // mask ? a : b
{
    using F = sk_simd::SK_Lanes<float, 4>;
    return sk_simd::select<float> (F (mask).bits(), F (a), F (b)).v;
}

SK_LANES_INLINE sk_simd::SK_Lanes<float, 4>::Native tanhf4 (sk_simd::SK_Lanes<float, 4>::Native v) noexcept
{
    return tanhLanes (sk_simd::SK_Lanes<float, 4> (v)).v;
}

SK_LANES_INLINE sk_simd::SK_Lanes<float, 8>::Native tanhf8 (sk_simd::SK_Lanes<float, 8>::Native v) noexcept
{
    return tanhLanes (sk_simd::SK_Lanes<float, 8> (v)).v;
}
}
