#include "KestraneTableRun.h"
#include "simd/SK_InstructionSet.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <immintrin.h>

namespace
{
// Decided when the library loads, so the audio thread never waits on a guard.
const bool hasAvx2 = sk_simd::activeInstructionSet() == sk_simd::InstructionSet::avx2;

// One oscillator's steps: phase[k] is the phase frame k reads at. A step that
// wraps goes through the oscillator itself (it draws its random values
// there); every other step is the same add.
float phasesOf (sonderik::SK_QuadratureOsc& lfo, const double* table, float* phase, int n) noexcept
{
    const float fsize = (float) lfo.tableSize;
    const float inc = lfo.increment;
    float p = lfo.phase;

    // Forward from a phase that is not negative: only the top can be passed.
    if (inc >= 0.0f && p >= 0.0f)
    {
        for (int k = 0; k < n; ++k)
        {
            phase[k] = p;
            p += inc;

            if (p >= fsize)
            {
                lfo.phase = phase[k];
                lfo.nextTableValue (table);
                p = lfo.phase;
            }
        }

        lfo.phase = p;
        return n > 0 ? phase[n - 1] : 0.0f;
    }

    for (int k = 0; k < n; ++k)
    {
        phase[k] = p;
        const float next = p + inc;

        if (next >= fsize || next < 0.0f)
        {
            lfo.phase = p;
            lfo.nextTableValue (table);
            p = lfo.phase;
        }
        else
        {
            p = next;
        }
    }

    lfo.phase = p;
    return n > 0 ? phase[n - 1] : 0.0f;
}

// Two oscillators' forward steps in one loop (two independent chains), where
// both qualify; false, with nothing changed, otherwise.
bool phasesOfPair (sonderik::SK_QuadratureOsc& a, const double* tableA, float* phaseA,
                   sonderik::SK_QuadratureOsc& b, const double* tableB, float* phaseB, int n) noexcept
{
    const float sizeA = (float) a.tableSize, sizeB = (float) b.tableSize;
    const float incA = a.increment, incB = b.increment;
    float pa = a.phase, pb = b.phase;

    if (! (incA >= 0.0f && pa >= 0.0f && incB >= 0.0f && pb >= 0.0f))
        return false;

    for (int k = 0; k < n; ++k)
    {
        phaseA[k] = pa;
        phaseB[k] = pb;
        pa += incA;
        pb += incB;

        if (pa >= sizeA)
        {
            a.phase = phaseA[k];
            a.nextTableValue (tableA);
            pa = a.phase;
        }

        if (pb >= sizeB)
        {
            b.phase = phaseB[k];
            b.nextTableValue (tableB);
            pb = b.phase;
        }
    }

    a.phase = pa;
    b.phase = pb;
    return true;
}

void tableValues (const double* table, int size, const float* phase, float* out, int n) noexcept
{
    for (int k = 0; k < n; ++k)
        out[k] = sonderik::SK_QuadratureOsc::interpolateLinear (table, size, phase[k]);
}

// A forward step p + inc, with p on the float grid of its binade
// [2^e, 2^(e+1)) and the sum still below 2^(e+1), rounds inc to that grid and
// adds exactly (no tie: then the rounding would depend on p's last bit). So
// while the phases stay in one binade they are p + j delta, each sum exact:
// the bits of the step-by-step adds. False where that does not hold.
bool closedSteps (float p, float inc, float fsize, float& delta, float& bound) noexcept
{
    uint32_t bits;
    std::memcpy (&bits, &p, sizeof bits);
    const uint32_t e = bits >> 23;   // p is not negative here

    if (e < 24 || e > 253 || ! (inc >= 0.0f))
        return false;

    // the grid's step u = 2^(e - 150) and its inverse, both powers of two
    float u, top;
    const uint32_t uBits = (e - 23) << 23, topBits = (e + 1) << 23;
    std::memcpy (&u, &uBits, sizeof u);
    std::memcpy (&top, &topBits, sizeof top);
    const uint64_t inverseBits = (uint64_t) (1023 + 150 - e) << 52;
    double inverse;
    std::memcpy (&inverse, &inverseBits, sizeof inverse);

    const double q = (double) inc * inverse;   // exact: a power of two
    if (! (q < 2097152.0))   // 8 delta stays inside the binade's 2^24 steps
        return false;

    double m = std::floor (q);
    const double rest = q - m;
    if (rest == 0.5)
        return false;
    if (rest > 0.5)
        m += 1.0;

    delta = (float) (m * (double) u);
    bound = std::min (top, fsize);
    return true;
}

// interpolateLinear on two lanes of doubles
__attribute__ ((target ("avx2"), always_inline)) inline
__m128 interpolateHalf (__m128 p, __m128i whole, __m256d a, __m256d b) noexcept
{
    const __m256d t = _mm256_sub_pd (_mm256_cvtps_pd (p), _mm256_cvtepi32_pd (whole));
    return _mm256_cvtpd_ps (_mm256_add_pd (_mm256_mul_pd (_mm256_sub_pd (_mm256_set1_pd (1.0), t), a), _mm256_mul_pd (t, b)));
}

// The same from the fraction p - whole taken in float (exact: p lies in
// [whole, whole + 1) and whole is not negative).
__attribute__ ((target ("avx2"), always_inline)) inline
__m128 interpolateFraction (__m128 fraction, __m256d a, __m256d b) noexcept
{
    const __m256d t = _mm256_cvtps_pd (fraction);
    return _mm256_cvtpd_ps (_mm256_add_pd (_mm256_mul_pd (_mm256_sub_pd (_mm256_set1_pd (1.0), t), a), _mm256_mul_pd (t, b)));
}

// Entries at[j] into a[j] and at[j] + 1 into b[j], four steps: two rows of
// two pairs, split into the entries and their neighbours.
__attribute__ ((target ("avx2"), always_inline)) inline
void pairsAt (const double* table, const int* at, __m256d& a, __m256d& b) noexcept
{
    const __m256d even = _mm256_insertf128_pd (_mm256_castpd128_pd256 (_mm_loadu_pd (table + at[0])), _mm_loadu_pd (table + at[2]), 1);
    const __m256d odd = _mm256_insertf128_pd (_mm256_castpd128_pd256 (_mm_loadu_pd (table + at[1])), _mm_loadu_pd (table + at[3]), 1);
    a = _mm256_unpacklo_pd (even, odd);
    b = _mm256_unpackhi_pd (even, odd);
}

// The entries of eight steps that read at most table[first .. first + 2],
// chosen, not gathered: second marks the steps whose entry is first + 1.
__attribute__ ((target ("avx2"), always_inline)) inline
void chosenPairs (const double* table, int first, __m256i second, __m256d& aLo, __m256d& bLo, __m256d& aHi, __m256d& bHi) noexcept
{
    const __m256d e0 = _mm256_broadcast_sd (table + first), e1 = _mm256_broadcast_sd (table + first + 1);
    const __m256d e2 = _mm256_broadcast_sd (table + first + 2);
    const __m256d sLo = _mm256_castsi256_pd (_mm256_cvtepi32_epi64 (_mm256_castsi256_si128 (second)));
    const __m256d sHi = _mm256_castsi256_pd (_mm256_cvtepi32_epi64 (_mm256_extracti128_si256 (second, 1)));
    aLo = _mm256_blendv_pd (e0, e1, sLo);
    bLo = _mm256_blendv_pd (e1, e2, sLo);
    aHi = _mm256_blendv_pd (e0, e1, sHi);
    bHi = _mm256_blendv_pd (e1, e2, sHi);
}

// The entries of eight steps gathered, the following entry wrapping past the
// table's last (top) to its first.
__attribute__ ((target ("avx2"), always_inline)) inline
void gatheredPairs (const double* table, __m256i whole, __m128i wLo, __m128i wHi, __m256i one, __m256i top, __m256i sizes, __m256d& aLo, __m256d& bLo,
                    __m256d& aHi, __m256d& bHi) noexcept
{
    __m256i following = _mm256_add_epi32 (whole, one);
    following = _mm256_sub_epi32 (following, _mm256_and_si256 (_mm256_cmpgt_epi32 (following, top), sizes));
    aLo = _mm256_i32gather_pd (table, wLo, 8);
    aHi = _mm256_i32gather_pd (table, wHi, 8);
    bLo = _mm256_i32gather_pd (table, _mm256_castsi256_si128 (following), 8);
    bHi = _mm256_i32gather_pd (table, _mm256_extracti128_si256 (following, 1), 8);
}

// A forward run on AVX2: eight steps at a time in closed form (see
// closedSteps), their table values read straight from the phases in
// registers; across a binade's end or a wrap eight steps one by one.
__attribute__ ((target ("avx2")))
void runForwardAvx2 (sonderik::SK_QuadratureOsc& lfo, const double* table, float* out, int n) noexcept
{
    const int size = lfo.tableSize;
    const float fsize = (float) size;
    const float inc = lfo.increment;
    const __m256i top = _mm256_set1_epi32 (size - 1), sizes = _mm256_set1_epi32 (size), one = _mm256_set1_epi32 (1);
    float p = lfo.phase;
    int k = 0;

    while (k < n)
    {
        float delta, bound;

        if (n - k >= 8 && closedSteps (p, inc, fsize, delta, bound))
        {
            // j delta and 8 delta are exact (delta has at most 21 bits)
            const __m256 steps = _mm256_mul_ps (_mm256_setr_ps (0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f), _mm256_set1_ps (delta));
            const float eight = 8.0f * delta, seven = 7.0f * delta;

            for (; k + 8 <= n; k += 8)
            {
                const float next = p + eight;
                if (! (next < bound))
                    break;

                // phases in [0, size): no index leaves the table
                const __m256 phase = _mm256_add_ps (_mm256_set1_ps (p), steps);
                const __m256i whole = _mm256_cvttps_epi32 (phase);
                const int first = (int) p, last = (int) (p + seven);
                const __m256 fraction = _mm256_sub_ps (phase, _mm256_cvtepi32_ps (whole));
                const __m128i wLo = _mm256_castsi256_si128 (whole), wHi = _mm256_extracti128_si256 (whole, 1);
                __m256d aLo, bLo, aHi, bHi;

                if (last - first <= 1 && first + 2 < size)
                {
                    // at most two neighbouring entries: chosen, not gathered
                    chosenPairs (table, first, _mm256_cmpgt_epi32 (whole, _mm256_set1_epi32 (first)), aLo, bLo, aHi, bHi);
                }
                else if (last + 2 <= size)
                {
                    // no step reads across the table's end: each step's pair
                    // of entries is one 16-byte load (the gathers' values)
                    alignas (32) int at[8];
                    _mm256_store_si256 ((__m256i*) at, whole);
                    pairsAt (table, at, aLo, bLo);
                    pairsAt (table, at + 4, aHi, bHi);
                }
                else
                {
                    gatheredPairs (table, whole, wLo, wHi, one, top, sizes, aLo, bLo, aHi, bHi);
                }

                _mm256_storeu_ps (out + k, _mm256_set_m128 (interpolateFraction (_mm256_extractf128_ps (fraction, 1), aHi, bHi),
                                                             interpolateFraction (_mm256_castps256_ps128 (fraction), aLo, bLo)));
                p = next;
            }
        }

        // Step by step across a binade's end or a wrap (eight steps), or to the end
        const int stop = std::min (n, k + 8);

        for (; k < stop; ++k)
        {
            out[k] = sonderik::SK_QuadratureOsc::interpolateLinear (table, size, p);
            const float at = p;
            p += inc;

            if (p >= fsize)
            {
                lfo.phase = at;
                lfo.nextTableValue (table);
                p = lfo.phase;
            }
        }
    }

    lfo.phase = p;
}

__attribute__ ((target ("avx2")))
void tableValuesAvx2 (const double* table, int size, const float* phase, float* out, int n) noexcept
{
    const __m128i top = _mm_set1_epi32 (size - 1), zero = _mm_setzero_si128(), sizes = _mm_set1_epi32 (size);
    const __m256i top8 = _mm256_set1_epi32 (size - 1), sizes8 = _mm256_set1_epi32 (size), one8 = _mm256_set1_epi32 (1);
    int k = 0;

    for (; k + 8 <= n; k += 8)
    {
        const __m256 p = _mm256_loadu_ps (phase + k);
        const __m256i whole = _mm256_cvttps_epi32 (p);
        const __m256i outside = _mm256_or_si256 (_mm256_cmpgt_epi32 (_mm256_setzero_si256(), whole), _mm256_cmpgt_epi32 (whole, top8));

        if (! _mm256_testz_si256 (outside, outside))
        {
            tableValues (table, size, phase + k, out + k, 8);
            continue;
        }

        const __m128 pLo = _mm256_castps256_ps128 (p), pHi = _mm256_extractf128_ps (p, 1);
        const __m128i wLo = _mm256_castsi256_si128 (whole), wHi = _mm256_extracti128_si256 (whole, 1);
        const int first = _mm_cvtsi128_si32 (wLo);

        // A slow oscillator reads at most two neighbouring entries over eight
        // steps: then the entries are chosen, not gathered (the same values).
        const __m256i second = _mm256_cmpeq_epi32 (whole, _mm256_set1_epi32 (first + 1));
        const __m256i either = _mm256_or_si256 (second, _mm256_cmpeq_epi32 (whole, _mm256_set1_epi32 (first)));

        __m256d aLo, bLo, aHi, bHi;

        if (_mm256_movemask_epi8 (either) == -1 && first + 2 < size)
        {
            chosenPairs (table, first, second, aLo, bLo, aHi, bHi);
        }
        else
        {
            gatheredPairs (table, whole, wLo, wHi, one8, top8, sizes8, aLo, bLo, aHi, bHi);
        }

        _mm256_storeu_ps (out + k, _mm256_set_m128 (interpolateHalf (pHi, wHi, aHi, bHi), interpolateHalf (pLo, wLo, aLo, bLo)));
    }

    for (; k + 4 <= n; k += 4)
    {
        const __m128 p = _mm_loadu_ps (phase + k);
        const __m128i whole = _mm_cvttps_epi32 (p);
        const __m128i outside = _mm_or_si128 (_mm_cmplt_epi32 (whole, zero), _mm_cmpgt_epi32 (whole, top));

        if (_mm_movemask_epi8 (outside) != 0)
        {
            tableValues (table, size, phase + k, out + k, 4);
            continue;
        }

        __m128i next = _mm_add_epi32 (whole, _mm_set1_epi32 (1));
        next = _mm_sub_epi32 (next, _mm_and_si128 (_mm_cmpgt_epi32 (next, top), sizes));
        const __m256d a = _mm256_i32gather_pd (table, whole, 8);
        const __m256d b = _mm256_i32gather_pd (table, next, 8);
        _mm_storeu_ps (out + k, interpolateHalf (p, whole, a, b));
    }

    tableValues (table, size, phase + k, out + k, n - k);
}

}

void KestraneTableRun::run (sonderik::SK_QuadratureOsc& osc, const double* table, float* out, int n) noexcept
{
    if (n <= 0)
        return;

    alignas (32) float phase[maximumSteps];

    if (hasAvx2 && osc.increment >= 0.0f && osc.phase >= 0.0f)
    {
        runForwardAvx2 (osc, table, out, n);
        osc.value = (double) out[n - 1];
        return;
    }

    phasesOf (osc, table, phase, n);

    if (hasAvx2)
        tableValuesAvx2 (table, osc.tableSize, phase, out, n);
    else
        tableValues (table, osc.tableSize, phase, out, n);

    osc.value = (double) out[n - 1];
}

void KestraneTableRun::runPair (sonderik::SK_QuadratureOsc& a, const double* tableA, float* outA,
                                sonderik::SK_QuadratureOsc& b, const double* tableB, float* outB, int n) noexcept
{
    if (n <= 0)
        return;

    // AVX2 machines step each one in closed form, no chain to overlap
    if (hasAvx2)
    {
        run (a, tableA, outA, n);
        run (b, tableB, outB, n);
        return;
    }

    alignas (32) float phaseA[maximumSteps], phaseB[maximumSteps];

    if (! phasesOfPair (a, tableA, phaseA, b, tableB, phaseB, n))
    {
        run (a, tableA, outA, n);
        run (b, tableB, outB, n);
        return;
    }

    tableValues (tableA, a.tableSize, phaseA, outA, n);
    tableValues (tableB, b.tableSize, phaseB, outB, n);

    a.value = (double) outA[n - 1];
    b.value = (double) outB[n - 1];
}
