#pragma once

#include "SK_SvfFilter.h"

#include <cstddef>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

// Two SK_SvfFilter steps (the left and right channel of one band) run as the
// two lanes of one vector. Each lane does the same double operations, in the
// same order, as SK_SvfFilter::processSample, so the result is bit-identical;
// no multiply is fused with an add. load() takes the states and the design,
// store() hands the states back.
class SK_SvfFilterPair
{
public:
   #if defined(__SSE2__)
    void load (const SK_SvfFilter& l, const SK_SvfFilter& r) noexcept
    {
        ic1 = _mm_set_pd (r.ic1eq, l.ic1eq);
        ic2 = _mm_set_pd (r.ic2eq, l.ic2eq);
        bandOut = _mm_set_pd (r.bandOutput, l.bandOutput);
        lowOut = _mm_set_pd (r.lowOutput, l.lowOutput);
        a1 = _mm_set_pd (r.a1, l.a1);
        a2 = _mm_set_pd (r.a2, l.a2);
        a3 = _mm_set_pd (r.a3, l.a3);
        m0 = _mm_set_pd (r.m0, l.m0);
        m1 = _mm_set_pd (r.m1, l.m1);
        m2 = _mm_set_pd (r.m2, l.m2);
    }

    void store (SK_SvfFilter& l, SK_SvfFilter& r) const noexcept
    {
        _mm_storel_pd (&l.ic1eq, ic1);   _mm_storeh_pd (&r.ic1eq, ic1);
        _mm_storel_pd (&l.ic2eq, ic2);   _mm_storeh_pd (&r.ic2eq, ic2);
        _mm_storel_pd (&l.bandOutput, bandOut);   _mm_storeh_pd (&r.bandOutput, bandOut);
        _mm_storel_pd (&l.lowOutput, lowOut);     _mm_storeh_pd (&r.lowOutput, lowOut);
    }

    // Input and result: two floats in the low half, as processSample takes
    // and returns them.
    inline __m128 processSample (__m128 input) noexcept
    {
        const __m128d x = _mm_cvtps_pd (input);
        const __m128d u = _mm_sub_pd (x, ic2);
        const __m128d band = _mm_add_pd (_mm_mul_pd (a1, ic1), _mm_mul_pd (a2, u));
        const __m128d low = _mm_add_pd (_mm_add_pd (ic2, _mm_mul_pd (a2, ic1)), _mm_mul_pd (a3, u));

        bandOut = flush (band);
        lowOut = flush (low);
        const __m128d two = _mm_set1_pd (2.0);
        ic1 = finiteOrZero (flush (_mm_sub_pd (_mm_mul_pd (two, band), ic1)));
        ic2 = finiteOrZero (flush (_mm_sub_pd (_mm_mul_pd (two, low), ic2)));

        const __m128d y = _mm_add_pd (_mm_add_pd (_mm_mul_pd (m0, x), _mm_mul_pd (m1, bandOut)), _mm_mul_pd (m2, lowOut));
        return _mm_cvtpd_ps (y);
    }

    // A cascade of pairs over a block: in[i] through pairs[0], its result
    // through pairs[1], and so on, into out[i]. Pair k runs sample t - k at
    // step t, so the steps of one iteration are independent of each other;
    // every pair still sees its inputs in order, so the result is the same
    // as running the cascade sample by sample.
    template <size_t count>
    static void processCascade (SK_SvfFilterPair (&pairs)[count], const __m128* in, __m128* out, int numSamples) noexcept
    {
        constexpr int numPairs = (int) count;
        __m128 carry[count];

        for (int t = 0; t < numSamples + numPairs - 1; ++t)
        {
            for (int k = numPairs - 1; k >= 0; --k)
            {
                const int i = t - k;

                if (i < 0 || i >= numSamples)
                    continue;

                carry[(size_t) k] = pairs[(size_t) k].processSample (k == 0 ? in[i] : carry[(size_t) k - 1]);

                if (k == numPairs - 1)
                    out[i] = carry[(size_t) k];
            }
        }
    }

    // skFlushDenormal per lane.
    static inline __m128d flush (__m128d v) noexcept
    {
        const __m128d guard = _mm_set1_pd (0.10000000149011612);
        __m128d t = _mm_add_pd (v, guard);
        skKeepValue (t);
        return _mm_sub_pd (t, guard);
    }

    // skFiniteOrZero per lane: NaN and Inf fail the comparison.
    static inline __m128d finiteOrZero (__m128d v) noexcept
    {
        const __m128d magnitude = _mm_andnot_pd (_mm_set1_pd (-0.0), v);
        return _mm_and_pd (_mm_cmple_pd (magnitude, _mm_set1_pd (DBL_MAX)), v);
    }

    static inline __m128 finiteOrZero (__m128 v) noexcept
    {
        const __m128 magnitude = _mm_andnot_ps (_mm_set1_ps (-0.0f), v);
        return _mm_and_ps (_mm_cmple_ps (magnitude, _mm_set1_ps (FLT_MAX)), v);
    }

    __m128d ic1, ic2, bandOut, lowOut;
    __m128d a1, a2, a3, m0, m1, m2;
   #endif
};
