/*
 * Computes tanh for a block of floats in lanes of eight. runLanes applies tanhLanes across the
 * block; that evaluates a polynomial and an exponential form for every lane and then selects one,
 * so no lane needs a branch.
 */
#include "SK_MathLanes.h"
#include "SK_FloatLanes8.h"
#include "SK_SimdClones.h"

namespace
{
using namespace sk_lanes8;

SK_LANE_INLINE v8sf expLanes (v8sf x) noexcept   // x in [0, 88]
{
    const v8sf fx = x * splat (1.44269504088896341f) + splat (0.5f);
    const v8si k = __builtin_convertvector (fx, v8si);   // fx > 0: truncation is floor
    const v8sf kf = __builtin_convertvector (k, v8sf);
    // ln 2 is subtracted in two parts to keep r accurate; x = 18 gives k = 26 and r near -0.022.
    v8sf r = x - kf * splat (0.693359375f);
    r = r - kf * splat (-2.12194440e-4f);
    const v8sf z = r * r;
    const v8sf p = ((((splat (1.9875691500e-4f) * r + splat (1.3981999507e-3f)) * r + splat (8.3334519073e-3f)) * r
                    + splat (4.1665795894e-2f)) * r + splat (1.6666665459e-1f)) * r + splat (5.0000001201e-1f);
    const v8sf e = p * z + r + splat (1.0f);
    // Adding k to the exponent bits multiplies by 2^k.
    return floatsOf (bitsOf (e) + (k << 23));
}

SK_LANE_INLINE v8sf tanhLanes (v8sf x) noexcept
{
    const v8si sign = bitsOf (x) & splatInt ((int32_t) 0x80000000u);
    v8sf ax = floatsOf (bitsOf (x) & splatInt (0x7fffffff));
    const v8si nan = ax != ax;
    ax = select (ax > splat (9.0f), splat (9.0f), ax);
    // A NaN lane becomes 0 so that the integer conversion in expLanes stays defined; the last
    // select brings the NaN back.
    ax = select (nan, splat (0.0f), ax);

    const v8sf z = ax * ax;
    const v8sf poly = ((((splat (-5.70498872745e-3f) * z + splat (2.06390887954e-2f)) * z - splat (5.37397155531e-2f)) * z
                       + splat (1.33314422036e-1f)) * z - splat (3.33332819422e-1f)) * z * ax + ax;
    const v8sf e = expLanes (ax + ax);
    const v8sf large = splat (1.0f) - splat (2.0f) / (e + splat (1.0f));
    // Near 0 the exponential form would lose digits by subtracting nearly equal numbers.
    const v8sf y = select (ax > splat (0.625f), large, poly);
    return select (nan, x + x, floatsOf (bitsOf (y) | sign));
}

}

SK_SIMD_CLONES void SK_MathLanes::tanh (const float* in, float* out, int n) noexcept
{
    runLanes (in, out, n, [] (v8sf v) __attribute__ ((always_inline)) { return tanhLanes (v); });
}
