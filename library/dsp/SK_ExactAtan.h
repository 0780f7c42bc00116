/*
 * Computes an arctangent by moving the argument close to zero with a tangent identity, running an
 * odd polynomial there and adding back the breakpoint's own arctangent. The bit pattern, read
 * through wordOf, picks the range.
 */
#pragma once

#include "SK_ExactTanh.h"

#include <cmath>
#include <cstdint>

// Single-precision arctangent, inline, giving the same bits as the classic
// fdlibm routine (the C library's atanf here: checked over every float).
// Every step is a separate rounding, as in the original.
namespace sk_exact
{
inline float atanf (float x) noexcept
{
    constexpr float atanhi[] = { 4.6364760399e-01f, 7.8539812565e-01f, 9.8279368877e-01f, 1.5707962513e+00f };
    constexpr float atanlo[] = { 5.0121582440e-09f, 3.7748947079e-08f, 3.4473217170e-08f, 7.5497894159e-08f };
    constexpr float aT[] = { 3.3333334327e-01f, -2.0000000298e-01f, 1.4285714924e-01f, -1.1111110449e-01f,
                             9.0908870101e-02f, -7.6918758452e-02f, 6.6610731184e-02f, -5.8335702866e-02f,
                             4.9768779427e-02f, -3.6531571299e-02f, 1.6285819933e-02f };

    const int32_t hx = (int32_t) wordOf (x);
    // With the sign bit cleared, the bits order as the magnitudes do, so integer compares choose
    // the range and NaN lands above 0x7f800000.
    const int32_t ix = hx & 0x7fffffff;
    int id;

    if (ix >= 0x4c000000)   // |x| >= 2^25
    {
        if (ix > 0x7f800000)
            return x + x;
        return hx > 0 ? atanhi[3] + atanlo[3] : -atanhi[3] - atanlo[3];
    }

    if (ix < 0x3ee00000)    // |x| < 0.4375
    {
        // Below 2^-29 the cubic term is too small to change x.
        if (ix < 0x31000000)
            return x;
        id = -1;
    }
    else
    {
        x = std::fabs (x);

        if (ix < 0x3f980000)
        {
            // For x = 0.5 the numerator is 0, so the result is atanhi[0], 0.4636476.
            if (ix < 0x3f300000) { id = 0; x = (2.0f * x - 1.0f) / (2.0f + x); }
            else                 { id = 1; x = (x - 1.0f) / (x + 1.0f); }
        }
        else
        {
            if (ix < 0x401c0000) { id = 2; x = (x - 1.5f) / (1.0f + 1.5f * x); }
            else                 { id = 3; x = -1.0f / x; }
        }
    }

    const float z = x * x;
    const float w = z * z;
    const float s1 = z * (aT[0] + w * (aT[2] + w * (aT[4] + w * (aT[6] + w * (aT[8] + w * aT[10])))));
    const float s2 = w * (aT[1] + w * (aT[3] + w * (aT[5] + w * (aT[7] + w * aT[9]))));

    if (id < 0)
        return x - x * (s1 + s2);

    // The low part joins the small terms before the large one, so its bits count in the final
    // rounding.
    const float r = atanhi[id] - ((x * (s1 + s2) - atanlo[id]) - x);
    return hx < 0 ? -r : r;
}
}
