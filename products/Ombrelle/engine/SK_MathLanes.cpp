#include "SK_MathLanes.h"
#include "SK_SimdClones.h"

#include <cstdint>
#include <cstring>

// The vector helpers are always inlined into each clone: a call between a
// clone and a baseline helper would pass the vectors differently.
#pragma GCC diagnostic ignored "-Wpsabi"
#define SK_LANE_INLINE inline __attribute__ ((always_inline))

namespace
{
typedef float v8sf __attribute__ ((vector_size (32)));
typedef int32_t v8si __attribute__ ((vector_size (32)));

SK_LANE_INLINE v8sf splat (float v) noexcept  { return v8sf {} + v; }
SK_LANE_INLINE v8si splatInt (int32_t v) noexcept { return v8si {} + v; }
SK_LANE_INLINE v8si bitsOf (v8sf v) noexcept  { return (v8si) v; }
SK_LANE_INLINE v8sf floatsOf (v8si v) noexcept { return (v8sf) v; }

SK_LANE_INLINE v8sf select (v8si mask, v8sf a, v8sf b) noexcept
{
    return floatsOf ((bitsOf (a) & mask) | (bitsOf (b) & ~mask));
}

SK_LANE_INLINE v8sf load (const float* p) noexcept  { v8sf v; std::memcpy (&v, p, sizeof v); return v; }
SK_LANE_INLINE void store (float* p, v8sf v) noexcept { std::memcpy (p, &v, sizeof v); }

SK_LANE_INLINE v8sf expLanes (v8sf x) noexcept   // x in [0, 88]
{
    const v8sf fx = x * splat (1.44269504088896341f) + splat (0.5f);
    const v8si k = __builtin_convertvector (fx, v8si);   // fx > 0: truncation is floor
    const v8sf kf = __builtin_convertvector (k, v8sf);
    v8sf r = x - kf * splat (0.693359375f);
    r = r - kf * splat (-2.12194440e-4f);
    const v8sf z = r * r;
    const v8sf p = ((((splat (1.9875691500e-4f) * r + splat (1.3981999507e-3f)) * r + splat (8.3334519073e-3f)) * r
                    + splat (4.1665795894e-2f)) * r + splat (1.6666665459e-1f)) * r + splat (5.0000001201e-1f);
    const v8sf e = p * z + r + splat (1.0f);
    return floatsOf (bitsOf (e) + (k << 23));
}

SK_LANE_INLINE v8sf tanhLanes (v8sf x) noexcept
{
    const v8si sign = bitsOf (x) & splatInt ((int32_t) 0x80000000u);
    v8sf ax = floatsOf (bitsOf (x) & splatInt (0x7fffffff));
    const v8si nan = ax != ax;
    ax = select (ax > splat (9.0f), splat (9.0f), ax);
    ax = select (nan, splat (0.0f), ax);

    const v8sf z = ax * ax;
    const v8sf poly = ((((splat (-5.70498872745e-3f) * z + splat (2.06390887954e-2f)) * z - splat (5.37397155531e-2f)) * z
                       + splat (1.33314422036e-1f)) * z - splat (3.33332819422e-1f)) * z * ax + ax;
    const v8sf e = expLanes (ax + ax);
    const v8sf large = splat (1.0f) - splat (2.0f) / (e + splat (1.0f));
    const v8sf y = select (ax > splat (0.625f), large, poly);
    return select (nan, x + x, floatsOf (bitsOf (y) | sign));
}

template <typename Fn>
SK_LANE_INLINE void runLanes (const float* in, float* out, int n, Fn fn) noexcept
{
    int i = 0;

    for (; i + 8 <= n; i += 8)
        store (out + i, fn (load (in + i)));

    if (i < n)
    {
        float pad[8] = {};
        std::memcpy (pad, in + i, sizeof (float) * (size_t) (n - i));
        store (pad, fn (load (pad)));
        std::memcpy (out + i, pad, sizeof (float) * (size_t) (n - i));
    }
}
}

SK_SIMD_CLONES void SK_MathLanes::tanh (const float* in, float* out, int n) noexcept
{
    runLanes (in, out, n, [] (v8sf v) __attribute__ ((always_inline)) { return tanhLanes (v); });
}
