#pragma once

#include <emmintrin.h>

// The smallest and largest of four float lanes, as a float (min/max order:
// a lane that is not a number gives what _mm_min_ps/_mm_max_ps give).
struct KestraneLaneSpan
{
    [[gnu::always_inline]] static inline float lowest (__m128 v) noexcept
    {
        v = _mm_min_ps (v, _mm_movehl_ps (v, v));
        v = _mm_min_ss (v, _mm_shuffle_ps (v, v, 1));
        return _mm_cvtss_f32 (v);
    }

    [[gnu::always_inline]] static inline float highest (__m128 v) noexcept
    {
        v = _mm_max_ps (v, _mm_movehl_ps (v, v));
        v = _mm_max_ss (v, _mm_shuffle_ps (v, v, 1));
        return _mm_cvtss_f32 (v);
    }
};
