#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

// Single-precision tanh and expm1, inline, giving the same bits as the
// classic fdlibm routines (the C library's tanhf and expm1f here: checked
// over every float). Inline, they cost no call and let the processor overlap
// them with the work around them. Every step is a separate rounding, as in
// the originals: a build that fuses multiply-adds here may differ in the last
// bit.
namespace sk_exact
{
inline uint32_t wordOf (float f) noexcept { uint32_t u; std::memcpy (&u, &f, 4); return u; }
inline float floatOf (uint32_t u) noexcept { float f; std::memcpy (&f, &u, 4); return f; }

inline float expm1f (float x) noexcept
{
    const float ln2_hi = floatOf (0x3f317180), ln2_lo = floatOf (0x3717f7d1), invln2 = floatOf (0x3fb8aa3b);
    const float Q1 = floatOf (0xbd088889), Q2 = floatOf (0x3ad00d01), Q3 = floatOf (0xb8a670cd),
                Q4 = floatOf (0x36867e54), Q5 = floatOf (0xb457edbb);
    float y, hi, lo, c = 0.0f, t, e, hxs, hfx, r1;
    int32_t k;
    uint32_t hx = wordOf (x);
    const uint32_t xsb = hx & 0x80000000u;
    hx &= 0x7fffffffu;

    if (hx >= 0x4195b844u)
    {
        if (hx >= 0x42b17218u)
        {
            if (hx > 0x7f800000u) return x + x;
            if (hx == 0x7f800000u) return xsb == 0 ? x : -1.0f;
            if (x > floatOf (0x42b17180)) return HUGE_VALF;
        }
        if (xsb != 0) return 1.0e-30f - 1.0f;
    }

    // Argument reduction: x = k ln2 + (hi - lo), k = 0 below 0.5 ln2.
    if (hx > 0x3eb17218u)
    {
        if (hx < 0x3F851592u)
        {
            if (xsb == 0) { hi = x - ln2_hi; lo = ln2_lo; k = 1; }
            else { hi = x + ln2_hi; lo = -ln2_lo; k = -1; }
        }
        else
        {
            k = (int32_t) (invln2 * x + (xsb == 0 ? 0.5f : -0.5f));
            t = (float) k;
            hi = x - t * ln2_hi;
            lo = t * ln2_lo;
        }
        x = hi - lo;
        c = (hi - x) - lo;
    }
    else if (hx < 0x33000000u)
        return x;
    else
        k = 0;

    // Rational approximation on the primary range, then scaled back by 2^k.
    hfx = 0.5f * x;
    hxs = x * hfx;
    r1 = 1.0f + hxs * (Q1 + hxs * (Q2 + hxs * (Q3 + hxs * (Q4 + hxs * Q5))));
    t = 3.0f - r1 * hfx;
    e = hxs * ((r1 - t) / (6.0f - x * t));
    if (k == 0) return x - (x * e - hxs);
    e = (x * (e - c) - c);
    e -= hxs;
    if (k == -1) return 0.5f * (x - e) - 0.5f;
    if (k == 1)
    {
        if (x < -0.25f) return -2.0f * (e - (x + 0.5f));
        return 1.0f + 2.0f * (x - e);
    }
    if (k <= -2 || k > 56)
    {
        y = 1.0f - (e - x);
        y = floatOf (wordOf (y) + ((uint32_t) k << 23));
        return y - 1.0f;
    }
    if (k < 23)
    {
        t = floatOf (0x3f800000u - (0x1000000u >> k));
        y = t - (e - x);
        y = floatOf (wordOf (y) + ((uint32_t) k << 23));
    }
    else
    {
        t = floatOf ((uint32_t) (0x7f - k) << 23);
        y = x - (e + t);
        y += 1.0f;
        y = floatOf (wordOf (y) + ((uint32_t) k << 23));
    }
    return y;
}

// tanh from expm1 of 2|x|: -t / (t + 2) below 1, 1 - 2 / (t + 2) up to 22, 1 beyond.
inline float tanhf (float x) noexcept
{
    const uint32_t ix = wordOf (x) & 0x7fffffffu;
    float z;
    if (ix >= 0x7f800000u) return ix > 0x7f800000u ? x + x : (wordOf (x) >> 31 ? -1.0f : 1.0f);
    if (ix < 0x41b00000u)
    {
        if (ix < 0x24000000u) return x * (1.0f + x);
        if (ix >= 0x3f800000u) { const float t = expm1f (2.0f * std::fabs (x)); z = 1.0f - 2.0f / (t + 2.0f); }
        else { const float t = expm1f (-2.0f * std::fabs (x)); z = -t / (t + 2.0f); }
    }
    else z = 1.0f - 1.0e-30f;
    return (wordOf (x) >> 31) == 0 ? z : -z;
}
}
