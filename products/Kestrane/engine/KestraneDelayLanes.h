#pragma once

#include "SK_FloorGuardLanes.h"

#include <cfloat>
#include <cmath>
#include <immintrin.h>

// SK_DelayLine::readFractionalAt's read indices and fraction, and the glide
// checks of SK_SmoothedDelayWriteRun, for eight frames on AVX2 lanes (only
// for code compiled for AVX2). Values the lanes do not handle (a runaway
// glide, an index more than one length out) are flagged, so that the caller
// can take the frame-by-frame form instead.
namespace kestrane
{
inline const float runawayFloat = skFloorGuardLimit();

// What the lanes found over a slice's delays.
struct LaneChecks
{
    __m256 bad, direct, lowest, highest;
    __m256i outside;
    int size;

    __attribute__ ((target ("avx2"))) LaneChecks (float first, int s) noexcept
        : bad (_mm256_setzero_ps()), direct (_mm256_setzero_ps()), lowest (_mm256_set1_ps (first)),
          highest (lowest), outside (_mm256_setzero_si256()), size (s)
    {
    }
};

// skWrapIndex for indices at most one length out (others are flagged)
inline __attribute__ ((target ("avx2"))) __m256i wrapLanes (__m256i i, __m256i sizes, __m256i top) noexcept
{
    const __m256i negative = _mm256_cmpgt_epi32 (_mm256_setzero_si256(), i);
    const __m256i beyond = _mm256_cmpgt_epi32 (i, top);
    return _mm256_add_epi32 (i, _mm256_sub_epi32 (_mm256_and_si256 (negative, sizes), _mm256_and_si256 (beyond, sizes)));
}

// locate for eight frames; a frame that reads directly (delay not above
// 0.0001) is only flagged in c.direct, its indices are those of no delay
inline __attribute__ ((target ("avx2"))) void locateLanes (LaneChecks& c, const float* d, const int* pre, int k, int* i0, int* i1, float* f) noexcept
{
    const __m256 runaway = _mm256_set1_ps (runawayFloat);
    const __m256 nearZero = _mm256_set1_ps (0.0001f), fsize = _mm256_set1_ps ((float) c.size), zero = _mm256_setzero_ps();
    const __m256 finiteLimit = _mm256_set1_ps (FLT_MAX), signBit = _mm256_set1_ps (-0.0f);
    const __m256i sizes = _mm256_set1_epi32 (c.size), top = _mm256_set1_epi32 (c.size - 1), none = _mm256_set1_epi32 (-1);

    const __m256 v = _mm256_load_ps (d + k);
    c.bad = _mm256_or_ps (c.bad, _mm256_cmp_ps (v, v, _CMP_UNORD_Q));
    c.bad = _mm256_or_ps (c.bad, _mm256_cmp_ps (v, runaway, _CMP_LE_OQ));
    c.lowest = _mm256_min_ps (c.lowest, v);
    c.highest = _mm256_max_ps (c.highest, v);

    const __m256 isDirect = _mm256_cmp_ps (v, nearZero, _CMP_NGT_UQ);
    c.direct = _mm256_or_ps (c.direct, isDirect);

    // readFractionalAt: a negative or non-finite delay (or a direct frame) reads at 0
    const __m256 usable = _mm256_and_ps (_mm256_andnot_ps (isDirect, _mm256_cmp_ps (v, zero, _CMP_GE_OQ)),
                                         _mm256_cmp_ps (_mm256_andnot_ps (signBit, v), finiteLimit, _CMP_LE_OQ));
    const __m256 delay = _mm256_and_ps (v, usable);

    __m256 pos = _mm256_sub_ps (_mm256_cvtepi32_ps (_mm256_load_si256 ((const __m256i*) (pre + k))), delay);
    pos = _mm256_blendv_ps (pos, _mm256_sub_ps (pos, fsize), _mm256_cmp_ps (pos, fsize, _CMP_GE_OQ));
    pos = _mm256_blendv_ps (pos, _mm256_add_ps (pos, fsize), _mm256_cmp_ps (pos, zero, _CMP_LT_OQ));
    const __m256i whole = _mm256_cvttps_epi32 (pos);
    _mm256_store_ps (f + k, _mm256_sub_ps (pos, _mm256_cvtepi32_ps (whole)));

    const __m256i first = wrapLanes (_mm256_add_epi32 (whole, none), sizes, top);
    const __m256i second = wrapLanes (whole, sizes, top);
    const __m256i zeroI = _mm256_setzero_si256();
    __m256i out = _mm256_or_si256 (_mm256_cmpgt_epi32 (zeroI, first), _mm256_cmpgt_epi32 (first, top));
    out = _mm256_or_si256 (out, _mm256_or_si256 (_mm256_cmpgt_epi32 (zeroI, second), _mm256_cmpgt_epi32 (second, top)));
    c.outside = _mm256_or_si256 (c.outside, out);
    _mm256_store_si256 ((__m256i*) (i0 + k), first);
    _mm256_store_si256 ((__m256i*) (i1 + k), second);
}

// Lanes of three consecutive loads by index (0..23): bits 0..2 within a
// load, bits 3 and 4 which load. Reads within 24 samples take three loads
// and lane permutes instead of a gather (far cheaper on some machines).
__attribute__ ((target ("avx2"), always_inline)) inline
__m256 pickLanes (__m256 v0, __m256 v1, __m256 v2, __m256i rel) noexcept
{
    const __m256 low = _mm256_blendv_ps (_mm256_permutevar8x32_ps (v0, rel), _mm256_permutevar8x32_ps (v1, rel),
                                         _mm256_castsi256_ps (_mm256_slli_epi32 (rel, 28)));
    return _mm256_blendv_ps (low, _mm256_permutevar8x32_ps (v2, rel), _mm256_castsi256_ps (_mm256_slli_epi32 (rel, 27)));
}

}
