#include "KestraneTableRun.h"

#include <immintrin.h>

namespace
{
bool detectAvx2() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2");
}

// Decided when the library loads, so the audio thread never waits on a guard.
const bool hasAvx2 = detectAvx2();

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

__attribute__ ((target ("avx2")))
void tableValuesAvx2 (const double* table, int size, const float* phase, float* out, int n) noexcept
{
    const __m128i top = _mm_set1_epi32 (size - 1), zero = _mm_setzero_si128(), sizes = _mm_set1_epi32 (size);
    const __m256d one = _mm256_set1_pd (1.0);
    int k = 0;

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
        const __m256d t = _mm256_sub_pd (_mm256_cvtps_pd (p), _mm256_cvtepi32_pd (whole));

        // A slow oscillator reads one pair of entries for many steps: then
        // two loads stand in for the gathers (the same values).
        const int first = _mm_cvtsi128_si32 (whole);
        const bool onePair = _mm_movemask_epi8 (_mm_cmpeq_epi32 (whole, _mm_set1_epi32 (first))) == 0xffff;
        const __m256d a = onePair ? _mm256_set1_pd (table[first]) : _mm256_i32gather_pd (table, whole, 8);
        const __m256d b = onePair ? _mm256_set1_pd (table[_mm_cvtsi128_si32 (next)]) : _mm256_i32gather_pd (table, next, 8);
        const __m256d v = _mm256_add_pd (_mm256_mul_pd (_mm256_sub_pd (one, t), a), _mm256_mul_pd (t, b));
        _mm_storeu_ps (out + k, _mm256_cvtpd_ps (v));
    }

    tableValues (table, size, phase + k, out + k, n - k);
}

}

void KestraneTableRun::run (sonderik::SK_QuadratureOsc& osc, const double* table, float* out, int n) noexcept
{
    if (n <= 0)
        return;

    alignas (32) float phase[maximumSteps];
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

    alignas (32) float phaseA[maximumSteps], phaseB[maximumSteps];

    if (! phasesOfPair (a, tableA, phaseA, b, tableB, phaseB, n))
    {
        run (a, tableA, outA, n);
        run (b, tableB, outB, n);
        return;
    }

    if (hasAvx2)
    {
        tableValuesAvx2 (tableA, a.tableSize, phaseA, outA, n);
        tableValuesAvx2 (tableB, b.tableSize, phaseB, outB, n);
    }
    else
    {
        tableValues (tableA, a.tableSize, phaseA, outA, n);
        tableValues (tableB, b.tableSize, phaseB, outB, n);
    }

    a.value = (double) outA[n - 1];
    b.value = (double) outB[n - 1];
}
