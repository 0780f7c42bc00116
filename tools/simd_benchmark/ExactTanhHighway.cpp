// The exact lane tanh written with Highway (runtime dispatch through its own
// per-target re-inclusion), for the vector layer's comparison.
#undef HWY_TARGET_INCLUDE
// foreach_target.h includes the file named here again for each further target, so the name must
// match this file and be set before that include.
#define HWY_TARGET_INCLUDE "ExactTanhHighway.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

#include "SK_ExactTanh.h"

// From here to HWY_AFTER_NAMESPACE the code is compiled with the current target's instructions, so
// includes have to stay above it.
HWY_BEFORE_NAMESPACE();
namespace sk_bench
{
namespace HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

// Computes tanh from expm1 of twice the magnitude, then restores the sign. Lanes cannot branch, so
// the result for each range is computed in every lane and masks pick one, with later picks
// overriding earlier ones. For v = 0.5, y is -1, t is about -0.632, and 0.632 / 1.368 gives 0.462.
template <class DF>
HWY_INLINE hn::Vec<DF> tanhLanes (DF df, hn::Vec<DF> v)
{
    using sk_exact::floatOf;
    const hn::RebindToSigned<DF> di;
    using VF = hn::Vec<DF>;
    using VI = hn::Vec<decltype (di)>;
    auto I = [&] (int32_t x) { return hn::Set (di, x); };
    auto F = [&] (float x) { return hn::Set (df, x); };
    auto sel = [&] (hn::Mask<decltype (di)> m, VF a, VF b) { return hn::IfThenElse (hn::RebindMask (df, m), a, b); };
    // Multiplies y by 2^k by adding k to the exponent bits, which holds only while the result
    // stays a normal float: 1.5 with k = 3 becomes 12.
    auto addToExponent = [&] (VF y, VI k) { return hn::BitCast (df, hn::Add (hn::BitCast (di, y), hn::ShiftLeft<23> (k))); };

    // expm1 of y
    auto expm1 = [&] (VF y)
    {
        const VF one = F (1.0f), half = F (0.5f);
        const VI bits = hn::BitCast (di, y);
        const VI hx = hn::And (bits, I (0x7fffffff));
        const VI negative = hn::ShiftRight<31> (bits);
        const VF signedHalf = hn::Or (half, hn::And (y, hn::BitCast (df, I ((int32_t) 0x80000000u))));
        // ConvertTo truncates, so adding a half with y's sign makes k the nearest integer to y /
        // ln 2: y = 4 gives 5.77 + 0.5, so k = 6.
        VI k = hn::ConvertTo (di, hn::Add (hn::Mul (F (floatOf (0x3fb8aa3b)), y), signedHalf));
        k = hn::IfThenElse (hn::Lt (hx, I (0x3F851592)), hn::Or (negative, I (1)), k);
        k = hn::IfThenElseZero (hn::Gt (hx, I (0x3eb17218)), k);
        const VF t0 = hn::ConvertTo (df, k);
        const VF hi = hn::Sub (y, hn::Mul (t0, F (floatOf (0x3f317180))));
        const VF lo = hn::Mul (t0, F (floatOf (0x3717f7d1)));
        const VF x = hn::Sub (hi, lo);
        // Recovers what rounding dropped from hi - lo; e2 feeds it back into the result.
        const VF c = hn::Sub (hn::Sub (hi, x), lo);
        const VF hfx = hn::Mul (half, x);
        const VF hxs = hn::Mul (x, hfx);
        const VF r1 = hn::Add (one, hn::Mul (hxs, hn::Add (F (floatOf (0xbd088889)), hn::Mul (hxs, hn::Add (F (floatOf (0x3ad00d01)),
                          hn::Mul (hxs, hn::Add (F (floatOf (0xb8a670cd)), hn::Mul (hxs, hn::Add (F (floatOf (0x36867e54)),
                          hn::Mul (hxs, F (floatOf (0xb457edbb))))))))))));
        const VF t = hn::Sub (F (3.0f), hn::Mul (r1, hfx));
        const VF e = hn::Mul (hxs, hn::Div (hn::Sub (r1, t), hn::Sub (F (6.0f), hn::Mul (x, t))));
        const VF r0 = hn::Sub (x, hn::Sub (hn::Mul (x, e), hxs));
        const VF e2 = hn::Sub (hn::Sub (hn::Mul (x, hn::Sub (e, c)), c), hxs);
        const VF rMinus1 = hn::Sub (hn::Mul (half, hn::Sub (x, e2)), half);
        const VF rPlus1 = hn::IfThenElse (hn::Lt (x, F (-0.25f)), hn::Mul (F (-2.0f), hn::Sub (e2, hn::Add (x, half))),
                                          hn::Add (one, hn::Mul (F (2.0f), hn::Sub (x, e2))));
        const VF pow2 = hn::BitCast (df, hn::ShiftLeft<23> (hn::Sub (I (0x7f), k)));
        const VF rFar = hn::Sub (addToExponent (hn::Sub (one, hn::Sub (e2, x)), k), one);
        const VF rSmall = addToExponent (hn::Sub (hn::Sub (one, pow2), hn::Sub (e2, x)), k);
        const VF rLarge = addToExponent (hn::Add (hn::Sub (x, hn::Add (e2, pow2)), one), k);
        VF r = sel (hn::Lt (k, I (23)), rSmall, rLarge);
        r = sel (hn::Or (hn::Lt (k, I (-1)), hn::Gt (k, I (56))), rFar, r);
        r = sel (hn::Eq (k, I (1)), rPlus1, r);
        r = sel (hn::Eq (k, I (-1)), rMinus1, r);
        r = sel (hn::Eq (k, I (0)), r0, r);
        return sel (hn::Lt (hx, I (0x33000000)), y, r);
    };

    const VI bits = hn::BitCast (di, v);
    const VI ix = hn::And (bits, I (0x7fffffff));
    const VF signBit = hn::BitCast (df, hn::AndNot (I (0x7fffffff), bits));
    const VF a = hn::BitCast (df, ix);
    const VF one = F (1.0f), two = F (2.0f);
    const auto atLeastOne = hn::Gt (ix, I (0x3f7fffff));
    const VF y = sel (atLeastOne, hn::Mul (two, a), hn::Mul (F (-2.0f), a));
    const VF t = expm1 (y);
    const VF d = hn::Add (t, two);
    VF z = sel (atLeastOne, hn::Sub (one, hn::Div (two, d)), hn::Div (hn::Xor (t, F (-0.0f)), d));
    // From 22 up the result rounds to 1, which also replaces lanes whose k was too large for the
    // exponent arithmetic.
    z = sel (hn::Gt (ix, I (0x41afffff)), F (1.0f - 1.0e-30f), z);
    z = hn::Xor (z, signBit);
    // v brings its own sign here, so this pick must follow the sign xor.
    z = sel (hn::Lt (ix, I (0x24000000)), hn::Mul (v, hn::Add (one, v)), z);
    // NaN lanes stay NaN through v + v; infinities become 1 with their sign.
    const VF special = sel (hn::Gt (ix, I (0x7f800000)), hn::Add (v, v), hn::Or (one, signBit));
    return sel (hn::Gt (ix, I (0x7f7fffff)), special, z);
}

// Writes whole vectors only: with n = 10 and N = 4, out[8] and out[9] are left untouched.
void tanhRun (const float* in, float* out, int n)
{
    const hn::ScalableTag<float> df;
    const int N = (int) hn::Lanes (df);
    for (int i = 0; i + N <= n; i += N)
        hn::StoreU (tanhLanes (df, hn::LoadU (df, in + i)), df, out + i);
}
}
}
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace sk_bench
{
// The table needs tanhRun from every target, hence its place under HWY_ONCE, which holds only in
// the last pass.
HWY_EXPORT (tanhRun);

void highwayTanh (const float* in, float* out, int n) { HWY_DYNAMIC_DISPATCH (tanhRun) (in, out, n); }
}
#endif
