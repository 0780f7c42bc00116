#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "SK_InstructionSet.h"

#if SK_SIMD_WITH_AVX2
 #include <immintrin.h>
#elif defined(__SSE2__)
 #include <emmintrin.h>
#endif

// N floats, doubles or integers handled as one value: the one vector type of
// the DSP code. It is a compiler vector, so a width the instruction set lacks
// (eight floats on SSE2, any width on a CPU without x86 vectors) is split by
// the compiler, and the same kernel source serves every instruction set.
//
// Isa says which instance of a kernel the value lives in (sk_simd::Baseline or
// sk_simd::Avx2, see SK_InstructionSet.h); it changes only mulAdd. Everything
// else is one IEEE operation per lane with its own rounding, so a kernel that
// never calls mulAdd gives the same bits on every path ("exact"); one that
// does ("fused") rounds once per multiply-add where the CPU can.
//
// Every operation is always inlined: a kernel is built once per instruction
// set by inlining it whole into that set's instance.
//
// clang's flatten stops at calls it was not asked to inline, so a lambda
// inside a kernel is marked too: [] (auto v) SK_LANES_LAMBDA { ... }.
#pragma GCC diagnostic ignored "-Wpsabi"
#define SK_LANES_INLINE inline __attribute__ ((always_inline))
#define SK_LANES_LAMBDA __attribute__ ((always_inline))

namespace sk_simd
{
template <typename T> struct LaneBits;
template <> struct LaneBits<float>   { using Int = int32_t; };
template <> struct LaneBits<double>  { using Int = int64_t; };
template <> struct LaneBits<int32_t> { using Int = int32_t; };
template <> struct LaneBits<int64_t> { using Int = int64_t; };

template <typename T, int N, typename Isa = Baseline>
struct SK_Lanes
{
    static_assert (N >= 1 && (N & (N - 1)) == 0, "a power of two lanes");
    typedef T Native __attribute__ ((vector_size (sizeof (T) * N)));
    using Int = typename LaneBits<T>::Int;
    using Mask = SK_Lanes<Int, N, Isa>;          // all bits set where true
    static constexpr int size = N;

    Native v;

    SK_LANES_INLINE SK_Lanes() noexcept : v {} {}
    SK_LANES_INLINE SK_Lanes (Native n) noexcept : v (n) {}
    template <typename S, typename = std::enable_if_t<std::is_arithmetic<S>::value>>
    SK_LANES_INLINE SK_Lanes (S x) noexcept : v ((T) x - Native {}) {}   // every lane x (x - 0 keeps -0)

    SK_LANES_INLINE static SK_Lanes load (const T* p) noexcept { SK_Lanes r; std::memcpy (&r.v, p, sizeof (Native)); return r; }
    SK_LANES_INLINE void store (T* p) const noexcept { std::memcpy (p, &v, sizeof (Native)); }
    SK_LANES_INLINE T operator[] (int i) const noexcept { return v[i]; }
    SK_LANES_INLINE void set (int i, T x) noexcept { v[i] = x; }

    // The lanes' bits read as the other kind (float <-> integer of its width).
    template <typename U>
    SK_LANES_INLINE SK_Lanes<U, N * (int) sizeof (T) / (int) sizeof (U), Isa> bitsAs() const noexcept
    {
        using R = SK_Lanes<U, N * (int) sizeof (T) / (int) sizeof (U), Isa>;
        return R { (typename R::Native) v };
    }
    SK_LANES_INLINE Mask bits() const noexcept { return bitsAs<Int>(); }

    // Each lane converted (float to integer truncates, as a C cast).
    template <typename U>
    SK_LANES_INLINE SK_Lanes<U, N, Isa> convertTo() const noexcept
    {
        return { __builtin_convertvector (v, typename SK_Lanes<U, N, Isa>::Native) };
    }

    SK_LANES_INLINE friend SK_Lanes operator+ (SK_Lanes a, SK_Lanes b) noexcept { return { a.v + b.v }; }
    SK_LANES_INLINE friend SK_Lanes operator- (SK_Lanes a, SK_Lanes b) noexcept { return { a.v - b.v }; }
    SK_LANES_INLINE friend SK_Lanes operator* (SK_Lanes a, SK_Lanes b) noexcept { return { a.v * b.v }; }
    SK_LANES_INLINE friend SK_Lanes operator/ (SK_Lanes a, SK_Lanes b) noexcept { return { a.v / b.v }; }
    SK_LANES_INLINE friend SK_Lanes operator- (SK_Lanes a) noexcept { return { -a.v }; }
    SK_LANES_INLINE friend SK_Lanes operator& (SK_Lanes a, SK_Lanes b) noexcept { return fromBits (a.bits().v & b.bits().v); }
    SK_LANES_INLINE friend SK_Lanes operator| (SK_Lanes a, SK_Lanes b) noexcept { return fromBits (a.bits().v | b.bits().v); }
    SK_LANES_INLINE friend SK_Lanes operator^ (SK_Lanes a, SK_Lanes b) noexcept { return fromBits (a.bits().v ^ b.bits().v); }
    SK_LANES_INLINE friend SK_Lanes operator~ (SK_Lanes a) noexcept { return fromBits (~a.bits().v); }
    SK_LANES_INLINE friend SK_Lanes operator<< (SK_Lanes a, int s) noexcept { return { a.v << s }; }
    SK_LANES_INLINE friend SK_Lanes operator>> (SK_Lanes a, int s) noexcept { return { a.v >> s }; }   // arithmetic for signed lanes
    SK_LANES_INLINE SK_Lanes& operator+= (SK_Lanes b) noexcept { v += b.v; return *this; }
    SK_LANES_INLINE SK_Lanes& operator-= (SK_Lanes b) noexcept { v -= b.v; return *this; }
    SK_LANES_INLINE SK_Lanes& operator*= (SK_Lanes b) noexcept { v *= b.v; return *this; }

    // Ordered compares (false where a lane is NaN), except !=, which is true there.
    SK_LANES_INLINE friend Mask operator<  (SK_Lanes a, SK_Lanes b) noexcept { return { (typename Mask::Native) (a.v <  b.v) }; }
    SK_LANES_INLINE friend Mask operator<= (SK_Lanes a, SK_Lanes b) noexcept { return { (typename Mask::Native) (a.v <= b.v) }; }
    SK_LANES_INLINE friend Mask operator>  (SK_Lanes a, SK_Lanes b) noexcept { return { (typename Mask::Native) (a.v >  b.v) }; }
    SK_LANES_INLINE friend Mask operator>= (SK_Lanes a, SK_Lanes b) noexcept { return { (typename Mask::Native) (a.v >= b.v) }; }
    SK_LANES_INLINE friend Mask operator== (SK_Lanes a, SK_Lanes b) noexcept { return { (typename Mask::Native) (a.v == b.v) }; }
    SK_LANES_INLINE friend Mask operator!= (SK_Lanes a, SK_Lanes b) noexcept { return { (typename Mask::Native) (a.v != b.v) }; }

private:
    SK_LANES_INLINE static SK_Lanes fromBits (typename Mask::Native b) noexcept { return { (Native) b }; }
};

// mask ? a : b, lane by lane (a mask from a compare: every bit of a lane alike).
template <typename T, int N, typename Isa>
SK_LANES_INLINE SK_Lanes<T, N, Isa> select (typename SK_Lanes<T, N, Isa>::Mask mask, SK_Lanes<T, N, Isa> a, SK_Lanes<T, N, Isa> b) noexcept
{
    using L = SK_Lanes<T, N, Isa>;
    return { (typename L::Native) ((a.bits().v & mask.v) | (b.bits().v & ~mask.v)) };
}

// a where it is below b, else b (so b where either is NaN), as minps does.
template <typename T, int N, typename Isa>
SK_LANES_INLINE SK_Lanes<T, N, Isa> min (SK_Lanes<T, N, Isa> a, SK_Lanes<T, N, Isa> b) noexcept { return { a.v < b.v ? a.v : b.v }; }

template <typename T, int N, typename Isa>
SK_LANES_INLINE SK_Lanes<T, N, Isa> max (SK_Lanes<T, N, Isa> a, SK_Lanes<T, N, Isa> b) noexcept { return { a.v > b.v ? a.v : b.v }; }

template <typename T, int N, typename Isa>
SK_LANES_INLINE SK_Lanes<T, N, Isa> abs (SK_Lanes<T, N, Isa> a) noexcept { return a & ~SK_Lanes<T, N, Isa> (T (-0.0)); }

// The rounded integer (to nearest, ties to even) of each lane, for |x| < 2^22
// (floats) or 2^51 (doubles), as cvtps2dq gives it in the default rounding.
template <typename T, int N, typename Isa>
SK_LANES_INLINE typename SK_Lanes<T, N, Isa>::Mask roundToInt (SK_Lanes<T, N, Isa> x) noexcept
{
    using L = SK_Lanes<T, N, Isa>;
    const L shifter (std::is_same<T, float>::value ? T (12582912.0) : T (6755399441055744.0));   // 1.5 * 2^mantissa bits
    return ((x + shifter) - shifter).template convertTo<typename L::Int>();
}

// Whether every lane of a mask is set / any is (on x86 its 16-byte parts
// folded to one SSE register by and / or, then one movemask).
template <bool every, typename T, int N, typename Isa>
SK_LANES_INLINE bool maskTest (SK_Lanes<T, N, Isa> mask) noexcept
{
   #if defined(__SSE2__)
    if constexpr (sizeof (mask.v) >= 16)
    {
        __m128i folded, part;
        std::memcpy (&folded, &mask.v, 16);
        for (size_t at = 16; at < sizeof (mask.v); at += 16)
        {
            std::memcpy (&part, (const char*) &mask.v + at, 16);
            folded = every ? _mm_and_si128 (folded, part) : _mm_or_si128 (folded, part);
        }
        const int bits = _mm_movemask_epi8 (folded);
        return every ? bits == 0xffff : bits != 0;
    }
   #endif
    bool result = every;
    for (int i = 0; i < N; ++i)
        result = every ? (result && mask.v[i] != 0) : (result || mask.v[i] != 0);
    return result;
}

template <typename T, int N, typename Isa>
SK_LANES_INLINE bool allOf (SK_Lanes<T, N, Isa> mask) noexcept { return maskTest<true> (mask); }

template <typename T, int N, typename Isa>
SK_LANES_INLINE bool anyOf (SK_Lanes<T, N, Isa> mask) noexcept { return maskTest<false> (mask); }

// a * b + c. Fused (one rounding) in the AVX2/FMA instance, two roundings on
// the baseline: a kernel that calls it is a "fused" kernel and its paths may
// differ in the last bits.
template <typename T, int N>
SK_LANES_INLINE SK_Lanes<T, N, Baseline> mulAdd (SK_Lanes<T, N, Baseline> a, SK_Lanes<T, N, Baseline> b, SK_Lanes<T, N, Baseline> c) noexcept
{
    return a * b + c;
}

#if SK_SIMD_WITH_AVX2
// Only ever inlined into the AVX2 instances (SK_InstructionSet.h), so the
// builtins are expanded where FMA is enabled. Under clang, which checks
// builtins where they are written, the multiply-add is left to contract.
template <typename T, int N>
SK_LANES_INLINE SK_Lanes<T, N, Avx2> mulAdd (SK_Lanes<T, N, Avx2> a, SK_Lanes<T, N, Avx2> b, SK_Lanes<T, N, Avx2> c) noexcept
{
   #if defined(__clang__)
    #pragma clang fp contract(fast)
    return { a.v * b.v + c.v };
   #else
    using L = SK_Lanes<T, N, Avx2>;
    if constexpr (std::is_same<T, float>::value && N == 4)
        return { (typename L::Native) __builtin_ia32_vfmaddps ((__v4sf) a.v, (__v4sf) b.v, (__v4sf) c.v) };
    else if constexpr (std::is_same<T, float>::value && N == 8)
        return { (typename L::Native) __builtin_ia32_vfmaddps256 ((__v8sf) a.v, (__v8sf) b.v, (__v8sf) c.v) };
    else if constexpr (std::is_same<T, double>::value && N == 2)
        return { (typename L::Native) __builtin_ia32_vfmaddpd ((__v2df) a.v, (__v2df) b.v, (__v2df) c.v) };
    else if constexpr (std::is_same<T, double>::value && N == 4)
        return { (typename L::Native) __builtin_ia32_vfmaddpd256 ((__v4df) a.v, (__v4df) b.v, (__v4df) c.v) };
    else
    {
        static_assert (sizeof (T) * N > 32, "mulAdd: whole AVX registers");
        using H = SK_Lanes<T, N / 2, Avx2>;
        H lo[3], hi[3];
        std::memcpy (lo, &a.v, sizeof (H)); std::memcpy (hi, (const char*) &a.v + sizeof (H), sizeof (H));
        std::memcpy (lo + 1, &b.v, sizeof (H)); std::memcpy (hi + 1, (const char*) &b.v + sizeof (H), sizeof (H));
        std::memcpy (lo + 2, &c.v, sizeof (H)); std::memcpy (hi + 2, (const char*) &c.v + sizeof (H), sizeof (H));
        const H l = mulAdd (lo[0], lo[1], lo[2]), h = mulAdd (hi[0], hi[1], hi[2]);
        L r;
        std::memcpy (&r.v, &l.v, sizeof (H));
        std::memcpy ((char*) &r.v + sizeof (H), &h.v, sizeof (H));
        return r;
    }
   #endif
}
#endif

// n values in, n values out through fn, a vector at a time; a short tail goes
// through a padded vector, so fn sees whole vectors only.
template <typename L, typename T, typename Fn>
SK_LANES_INLINE void mapLanes (const T* in, T* out, int n, Fn fn) noexcept
{
    int i = 0;
    for (; i + L::size <= n; i += L::size)
        fn (L::load (in + i)).store (out + i);

    if (i < n)
    {
        T pad[L::size] = {};
        std::memcpy (pad, in + i, sizeof (T) * (size_t) (n - i));
        fn (L::load (pad)).store (pad);
        std::memcpy (out + i, pad, sizeof (T) * (size_t) (n - i));
    }
}
}
