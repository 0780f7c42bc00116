#pragma once

#include "SK_FastSaturatingOnePoleLanes.h"
#include "SK_SimdClones.h"

#include <algorithm>

#if defined(__SSE2__)
// SK_FastSaturatingOnePoleLanes' recursions over a run whose inputs are
// shaped already. A saturating one-pole's step is one long chain from its
// state to the next; no delay position is worked out here, so the AVX2 clone
// fuses its multiply-adds (a shorter chain per sample, within float rounding
// of the baseline's result).
struct SK_FastSaturatingOnePoleRuns
{
    // One filter: lowpass[j] for shaped[j] (tanh4 of the input).
    SK_SIMD_CLONES static inline void lowpassShaped (const float* shaped, float* lowpass, int n, float g, float& state) noexcept
    {
        const __m128 gv = _mm_set_ss (g);
        const __m128 recip = SK_FastSaturatingOnePoleLanes::reciprocalGains (gv);
        __m128 s = _mm_set_ss (state);

        for (int j = 0; j < n; ++j)
            lowpass[j] = _mm_cvtss_f32 (SK_FastSaturatingOnePoleLanes::processLowpassShaped (_mm_set_ss (shaped[j]), gv, recip, s));

        state = _mm_cvtss_f32 (s);
    }

    // Four band limits side by side (lane k of sample j at 4 j + k): a low-pass
    // given its shaped input, less a second low-pass of its output. lanes
    // holds the shaped inputs and receives the outputs.
    SK_SIMD_CLONES static inline void bandLimits (float* lanes, int n, const float* lowGains, float* lowStates,
                                                  const float* highGains, float* highStates) noexcept
    {
        const __m128 lowG = _mm_loadu_ps (lowGains), highG = _mm_loadu_ps (highGains);
        const __m128 lowRecip = SK_FastSaturatingOnePoleLanes::reciprocalGains (lowG);
        const __m128 highRecip = SK_FastSaturatingOnePoleLanes::reciprocalGains (highG);
        __m128 low = _mm_loadu_ps (lowStates), high = _mm_loadu_ps (highStates);

        for (int j = 0; j < n; ++j)
        {
            const __m128 t = SK_FastSaturatingOnePoleLanes::processLowpassShaped (_mm_loadu_ps (lanes + 4 * j), lowG, lowRecip, low);
            _mm_storeu_ps (lanes + 4 * j, _mm_sub_ps (t, SK_FastSaturatingOnePoleLanes::processLowpass (t, highG, highRecip, high)));
        }

        _mm_storeu_ps (lowStates, low);
        _mm_storeu_ps (highStates, high);
    }

    // bandLimits and, beside it, lowpassShaped on an independent run (m
    // samples, m may be 0): the two recursions overlap, each with the steps
    // and results it has on its own.
    SK_SIMD_CLONES static inline void bandLimitsBeside (float* lanes, int n, const float* lowGains, float* lowStates,
                                                        const float* highGains, float* highStates,
                                                        const float* shaped, float* lowpass, int m, float g, float& state) noexcept
    {
        const __m128 lowG = _mm_loadu_ps (lowGains), highG = _mm_loadu_ps (highGains);
        const __m128 lowRecip = SK_FastSaturatingOnePoleLanes::reciprocalGains (lowG);
        const __m128 highRecip = SK_FastSaturatingOnePoleLanes::reciprocalGains (highG);
        __m128 low = _mm_loadu_ps (lowStates), high = _mm_loadu_ps (highStates);

        const __m128 gv = _mm_set_ss (g);
        const __m128 recip = SK_FastSaturatingOnePoleLanes::reciprocalGains (gv);
        __m128 s = _mm_set_ss (state);

        auto bandStep = [&] (int j)
        {
            const __m128 t = SK_FastSaturatingOnePoleLanes::processLowpassShaped (_mm_loadu_ps (lanes + 4 * j), lowG, lowRecip, low);
            _mm_storeu_ps (lanes + 4 * j, _mm_sub_ps (t, SK_FastSaturatingOnePoleLanes::processLowpass (t, highG, highRecip, high)));
        };

        auto singleStep = [&] (int j)
        {
            lowpass[j] = _mm_cvtss_f32 (SK_FastSaturatingOnePoleLanes::processLowpassShaped (_mm_set_ss (shaped[j]), gv, recip, s));
        };

        const int both = std::min (n, m);
        int j = 0;

        for (; j < both; ++j)
        {
            bandStep (j);
            singleStep (j);
        }

        for (int k = j; k < n; ++k)
            bandStep (k);

        for (int k = j; k < m; ++k)
            singleStep (k);

        _mm_storeu_ps (lowStates, low);
        _mm_storeu_ps (highStates, high);
        state = _mm_cvtss_f32 (s);
    }
};
#endif
