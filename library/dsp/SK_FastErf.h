#pragma once

#include <array>
#include <cmath>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

// Double-precision erf of two values at once, without branches: a degree-9
// Taylor polynomial about the nearest multiple of 1/16 (|x| < 6), +-1 beyond.
// Relative error below 1e-14 against the C library's erf (checked over a
// dense sweep), so a float taken from it is the library's float but for a
// rare rounding tie. The coefficient rows are built once, on first use: call
// erfTable() off the audio thread before playing.
namespace sk_fast
{
struct ErfTable
{
    static constexpr int degree = 9;
    static constexpr int rowsPerUnit = 16;
    static constexpr double limit = 6.0;
    static constexpr int numRows = (int) (limit * rowsPerUnit) + 1;

    // rows[k][n]: the n-th Taylor coefficient of erf about k / 16.
    std::array<std::array<double, degree + 1>, numRows> rows {};

    ErfTable() noexcept
    {
        const double twoOverRootPi = 1.1283791670955126;

        for (int k = 0; k < numRows; ++k)
        {
            const double c = (double) k / rowsPerUnit;
            const double scale = twoOverRootPi * std::exp (-c * c);
            // erf^(n)(c) = (-1)^(n-1) 2/sqrt(pi) H_(n-1)(c) e^(-c^2), H physicists' Hermite
            double hPrev = 0.0, h = 1.0, factorial = 1.0;
            rows[(size_t) k][0] = k == 0 ? 0.0 : std::erf (c);

            for (int n = 1; n <= degree; ++n)
            {
                factorial *= (double) n;
                const double sign = (n & 1) != 0 ? 1.0 : -1.0;
                rows[(size_t) k][(size_t) n] = sign * scale * h / factorial;
                const double hNext = 2.0 * c * h - 2.0 * (double) (n - 1) * hPrev;
                hPrev = h;
                h = hNext;
            }
        }
    }
};

inline const ErfTable& erfTable() noexcept
{
    static const ErfTable table;
    return table;
}

#if defined(__SSE2__)
// erf of both lanes. The polynomial runs in Estrin's order (shallow, so two
// lanes cost little more latency than one); beyond 6 the result is +-1, NaN
// stays NaN.
inline __m128d erf2 (__m128d x, const ErfTable& table) noexcept
{
    const __m128d signBit = _mm_set1_pd (-0.0);
    const __m128d limit = _mm_set1_pd (ErfTable::limit);
    const __m128d a = _mm_andnot_pd (signBit, x);
    const __m128d inside = _mm_cmplt_pd (a, limit);      // false for NaN
    const __m128d nan = _mm_cmpunord_pd (x, x);
    const __m128d clamped = _mm_and_pd (a, inside);        // outside: row 0, result replaced

    const __m128i rows = _mm_cvttpd_epi32 (_mm_add_pd (_mm_mul_pd (clamped, _mm_set1_pd (ErfTable::rowsPerUnit)), _mm_set1_pd (0.5)));
    const __m128d t = _mm_sub_pd (clamped, _mm_mul_pd (_mm_cvtepi32_pd (rows), _mm_set1_pd (1.0 / ErfTable::rowsPerUnit)));

    const double* r0 = table.rows[(size_t) _mm_cvtsi128_si32 (rows)].data();
    const double* r1 = table.rows[(size_t) _mm_cvtsi128_si32 (_mm_shuffle_epi32 (rows, 1))].data();
    const auto c = [r0, r1] (int n) { return _mm_setr_pd (r0[n], r1[n]); };

    static_assert (ErfTable::degree == 9);
    const __m128d t2 = _mm_mul_pd (t, t);
    const __m128d t4 = _mm_mul_pd (t2, t2);
    const __m128d t8 = _mm_mul_pd (t4, t4);
    const __m128d q0 = _mm_add_pd (c (1), _mm_mul_pd (c (2), t));
    const __m128d q1 = _mm_add_pd (c (3), _mm_mul_pd (c (4), t));
    const __m128d q2 = _mm_add_pd (c (5), _mm_mul_pd (c (6), t));
    const __m128d q3 = _mm_add_pd (c (7), _mm_mul_pd (c (8), t));
    const __m128d low = _mm_add_pd (q0, _mm_mul_pd (q1, t2));
    const __m128d high = _mm_add_pd (q2, _mm_mul_pd (q3, t2));
    const __m128d p = _mm_add_pd (_mm_add_pd (low, _mm_mul_pd (high, t4)), _mm_mul_pd (c (9), t8));
    __m128d y = _mm_add_pd (c (0), _mm_mul_pd (p, t));

    y = _mm_or_pd (_mm_and_pd (inside, y), _mm_andnot_pd (inside, _mm_set1_pd (1.0)));
    y = _mm_or_pd (y, _mm_and_pd (signBit, x));
    return _mm_or_pd (_mm_andnot_pd (nan, y), _mm_and_pd (nan, x));
}

// One value through the two-lane form.
inline double erf (double x) noexcept
{
    return _mm_cvtsd_f64 (erf2 (_mm_set1_pd (x), erfTable()));
}
#endif
}
