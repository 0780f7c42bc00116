#pragma once

#include "SK_ShimmerPitchShifter.h"

#include <cstdint>

#if defined(__GNUC__) && ! defined(__clang__) && defined(__x86_64__)
 #include <immintrin.h>
 #define SK_SHIMMER_RATES_AVX2 1
#endif

// SK_ShimmerPitchShifter::rateForSemitones over a run, four at a time where
// the processor has AVX2 and FMA. The rate moves the read heads, so it must
// keep the bits of the C library's powf: 2^y is the same double-precision
// table (2^(i/32)) and cubic, with the same fused steps, that its FMA powf
// evaluates for a base of exactly 2 (whose log2 is exactly 1). Other
// processors, and values outside +-64 semitones, take the scalar call.
class SK_ShimmerPitchShifterRates
{
public:
    static void compute (const float* semitones, float* rates, int n) noexcept
    {
        int i = 0;

       #if defined(SK_SHIMMER_RATES_AVX2)
        if (hasFusedUnits())
            i = computeFused (semitones, rates, n);
       #endif

        for (; i < n; ++i)
            rates[i] = SK_ShimmerPitchShifter::rateForSemitones (semitones[i]);
    }

private:
   #if defined(SK_SHIMMER_RATES_AVX2)
    // looked up once when the library loads, not on the audio thread
    static inline const bool fusedUnits = []
    {
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
    }();

    static bool hasFusedUnits() noexcept { return fusedUnits; }

    // The run's full groups of four; returns how many samples it did.
    __attribute__ ((target ("avx2,fma"))) static int computeFused (const float* semitones, float* rates, int n) noexcept
    {
        static constexpr std::uint64_t table[32] {
            0x3ff0000000000000ULL, 0x3fefd9b0d3158574ULL, 0x3fefb5586cf9890fULL, 0x3fef9301d0125b51ULL,
            0x3fef72b83c7d517bULL, 0x3fef54873168b9aaULL, 0x3fef387a6e756238ULL, 0x3fef1e9df51fdee1ULL,
            0x3fef06fe0a31b715ULL, 0x3feef1a7373aa9cbULL, 0x3feedea64c123422ULL, 0x3feece086061892dULL,
            0x3feebfdad5362a27ULL, 0x3feeb42b569d4f82ULL, 0x3feeab07dd485429ULL, 0x3feea47eb03a5585ULL,
            0x3feea09e667f3bcdULL, 0x3fee9f75e8ec5f74ULL, 0x3feea11473eb0187ULL, 0x3feea589994cce13ULL,
            0x3feeace5422aa0dbULL, 0x3feeb737b0cdc5e5ULL, 0x3feec49182a3f090ULL, 0x3feed503b23e255dULL,
            0x3feee89f995ad3adULL, 0x3feeff76f2fb5e47ULL, 0x3fef199bdd85529cULL, 0x3fef3720dcef9069ULL,
            0x3fef5818dcfba487ULL, 0x3fef7c97337b9b5fULL, 0x3fefa4afa2a490daULL, 0x3fefd0765b6e4540ULL,
        };

        const __m256d shift = _mm256_set1_pd (0x1.8p+52 / 32);
        const __m256d c0 = _mm256_set1_pd (0x1.c6af84b912394p-5), c1 = _mm256_set1_pd (0x1.ebfce50fac4f3p-3);
        const __m256d c2 = _mm256_set1_pd (0x1.62e42ff0c52d6p-1), oneD = _mm256_set1_pd (1.0);
        const __m128 twelve = _mm_set1_ps (12.0f), one = _mm_set1_ps (1.0f);
        const __m128 limit = _mm_set1_ps (64.0f), magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
        const __m256i mask = _mm256_set1_epi64x (31);

        int i = 0;

        for (; i + 4 <= n; i += 4)
        {
            const __m128 st = _mm_loadu_ps (semitones + i);

            // NaN compares false: such a group stops the run
            if (_mm_movemask_ps (_mm_cmplt_ps (_mm_and_ps (st, magnitude), limit)) != 15)
                break;

            const __m256d xd = _mm256_cvtps_pd (_mm_div_ps (st, twelve));
            __m256d kd = _mm256_add_pd (xd, shift);
            const __m256i ki = _mm256_castpd_si256 (kd);
            kd = _mm256_sub_pd (kd, shift);
            const __m256d r = _mm256_sub_pd (xd, kd);

            const __m256i t = _mm256_add_epi64 (_mm256_i64gather_epi64 ((const long long*) table, _mm256_and_si256 (ki, mask), 8),
                                                 _mm256_slli_epi64 (ki, 47));
            const __m256d s = _mm256_castsi256_pd (t);
            const __m256d z = _mm256_fmadd_pd (c0, r, c1);
            const __m256d r2 = _mm256_mul_pd (r, r);
            __m256d y = _mm256_fmadd_pd (c2, r, oneD);
            y = _mm256_fmadd_pd (z, r2, y);
            y = _mm256_mul_pd (y, s);

            _mm_storeu_ps (rates + i, _mm_sub_ps (one, _mm256_cvtpd_ps (y)));
        }

        return i;
    }
   #endif
};
