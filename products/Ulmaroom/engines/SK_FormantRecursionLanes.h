#pragma once

#include <cfloat>
#include <cstring>

#if defined(__SSE2__)
 #include <emmintrin.h>

// The formant bank's two band-passes in series, four formants as the lanes of
// one vector: one 256-bit vector where the caller is built for AVX, two
// 128-bit halves on the baseline. Each lane runs the two-lane SSE2 step's
// operations in its order. Inlined into the caller, so it takes the caller's
// target (and its fusing of multiply-adds).
struct SK_FormantRecursionLanes
{
    typedef double Vector __attribute__ ((vector_size (32)));
    typedef long long Bits __attribute__ ((vector_size (32)));
    typedef float Floats __attribute__ ((vector_size (16)));

    [[gnu::always_inline]] static inline void join (__m128d low, __m128d high, Vector& v) noexcept
    {
        alignas (32) double t[4];
        _mm_store_pd (t, low);
        _mm_store_pd (t + 2, high);
        std::memcpy (&v, t, sizeof v);
    }

    [[gnu::always_inline]] static inline void split (const Vector& v, __m128d& low, __m128d& high) noexcept
    {
        alignas (32) double t[4];
        std::memcpy (t, &v, sizeof v);
        low = _mm_load_pd (t);
        high = _mm_load_pd (t + 2);
    }

    // a state out of [1e-300, DBL_MAX] in magnitude (NaN included) becomes 0
    [[gnu::always_inline]] static inline void flush (Vector& v) noexcept
    {
        const Bits bits = (Bits) v;
        const Vector m = (Vector) (bits & (long long) 0x7fffffffffffffffLL);
        const Bits keep = (m >= 1.0e-300) & (m <= DBL_MAX);
        v = (Vector) (bits & keep);
    }

    // low, high: the designs (c0, c1, c2, d1, d2) of lanes 0-1 and 2-3
    [[gnu::always_inline]] static inline void step (double input, const __m128d* low, const __m128d* high, Vector& za1, Vector& za2,
                                                   Vector& zb1, Vector& zb2, float* out) noexcept
    {
        const Vector c0 = __builtin_shufflevector (low[0], high[0], 0, 1, 2, 3);
        const Vector c1 = __builtin_shufflevector (low[1], high[1], 0, 1, 2, 3);
        const Vector c2 = __builtin_shufflevector (low[2], high[2], 0, 1, 2, 3);
        const Vector d1 = __builtin_shufflevector (low[3], high[3], 0, 1, 2, 3);
        const Vector d2 = __builtin_shufflevector (low[4], high[4], 0, 1, 2, 3);
        const Vector x = Vector {} + input;

        const Vector yA = x * c0 + za1;
        za1 = (x * c1 + za2) - d1 * yA;
        flush (za1);
        za2 = x * c2 - d2 * yA;
        flush (za2);

        const Vector u = __builtin_convertvector (__builtin_convertvector (yA, Floats), Vector);
        const Vector yB = u * c0 + zb1;
        zb1 = (u * c1 + zb2) - d1 * yB;
        flush (zb1);
        zb2 = u * c2 - d2 * yB;
        flush (zb2);

        const Floats y = __builtin_convertvector (yB, Floats);
        std::memcpy (out, &y, sizeof y);
    }
};
#endif
