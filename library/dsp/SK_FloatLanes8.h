#pragma once

#include <cstdint>
#include <cstring>

// Eight float lanes as a GCC vector (two SSE registers on the baseline, one
// AVX2 register in an SK_SIMD_CLONES clone), for .cpp files that compute a
// function over a block. The helpers are always inlined into each clone: a
// call between a clone and a baseline helper would pass the vectors
// differently (hence no -Wpsabi note either).
#pragma GCC diagnostic ignored "-Wpsabi"
#define SK_LANE_INLINE inline __attribute__ ((always_inline))

namespace sk_lanes8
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

// out[i] = fn (in[i]) for n values, the last partial vector through a pad.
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
