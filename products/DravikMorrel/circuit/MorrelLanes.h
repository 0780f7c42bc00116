#pragma once

#include "SK_Denormals.h"
#include "SK_RationalTanh.h"

#include <cfloat>
#include <cstdint>
#include <emmintrin.h>

// The two channels of the circuit as vector lanes: a float vector carries
// channel a in lanes 0 and 2, channel b in lanes 1 and 3; a double vector
// carries a and b. Each helper does what its scalar counterpart does to both
// channels at once; the lane classes (Morrel*Lanes) load their states from
// the scalar objects at the start of a block part and store them back at its
// end, so the objects stay the truth.
namespace morrel::lanes
{
using V = __m128;
using D = __m128d;

inline V pair (float a, float b) noexcept      { return _mm_setr_ps (a, b, a, b); }
inline V all (float v) noexcept                { return _mm_set1_ps (v); }
inline D pairD (double a, double b) noexcept   { return _mm_setr_pd (a, b); }
inline D allD (double v) noexcept              { return _mm_set1_pd (v); }
inline float laneA (V v) noexcept              { return _mm_cvtss_f32 (v); }
inline float laneB (V v) noexcept              { return _mm_cvtss_f32 (_mm_shuffle_ps (v, v, 1)); }
inline double laneA (D v) noexcept             { return _mm_cvtsd_f64 (v); }
inline double laneB (D v) noexcept             { return _mm_cvtsd_f64 (_mm_unpackhi_pd (v, v)); }

inline D widen (V v) noexcept                  { return _mm_cvtps_pd (v); }
inline V narrow (D d) noexcept                 { const V v = _mm_cvtpd_ps (d); return _mm_movelh_ps (v, v); }

// Masks are all ones or all zeros per lane: the sign bit decides, which the
// AVX2 clones read with one blend.
typedef int MaskLanes __attribute__ ((vector_size (16)));
inline V select (V mask, V a, V b) noexcept
{
    return (V) ((MaskLanes) mask < 0 ? (MaskLanes) a : (MaskLanes) b);
}

inline D select (D mask, D a, D b) noexcept    { return _mm_or_pd (_mm_and_pd (mask, a), _mm_andnot_pd (mask, b)); }
inline V absolute (V v) noexcept               { return _mm_andnot_ps (_mm_set1_ps (-0.0f), v); }
inline D absolute (D v) noexcept               { return _mm_andnot_pd (_mm_set1_pd (-0.0), v); }

// lo > x ? lo : (x < hi ? x : hi), as the scalar clamps read it (NaN gives
// hi), for lo < hi: min and max give the same values (only a zero at lo
// might change its sign; no clamp here has a zero bound).
inline V clampLowFirst (V x, V lo, V hi) noexcept
{
    return _mm_max_ps (_mm_min_ps (x, hi), lo);
}

// x < lo ? lo : (x < hi ? x : hi) (NaN gives hi), the same for lo < hi.
inline V clampHighFirst (V x, V lo, V hi) noexcept
{
    return _mm_max_ps (_mm_min_ps (x, hi), lo);
}

// y > -limit ? (y < limit ? y : limit) : -limit (NaN gives -limit).
inline V clampSymmetric (V y, V limit) noexcept
{
    return _mm_min_ps (_mm_max_ps (y, -limit), limit);
}

// v where 1e-30 <= |v| <= FLT_MAX, else 0. Positive floats order as their
// bits, so the range is one signed compare on the magnitude's bits moved
// down by 1e-30's (four instructions instead of five, the same lanes).
inline V flushTinyOrInvalid (V v) noexcept
{
    const __m128i low = _mm_castps_si128 (all (1.0e-30f));
    const __m128i high = _mm_castps_si128 (all (FLT_MAX));
    const __m128i minimum = _mm_set1_epi32 (INT32_MIN);
    const __m128i magnitude = _mm_and_si128 (_mm_castps_si128 (v), _mm_set1_epi32 (INT32_MAX));
    const __m128i moved = _mm_add_epi32 (magnitude, _mm_sub_epi32 (minimum, low));
    const __m128i limit = _mm_add_epi32 (_mm_add_epi32 (minimum, _mm_set1_epi32 (1)), _mm_sub_epi32 (high, low));
    return _mm_and_ps (v, _mm_castsi128_ps (_mm_cmpgt_epi32 (limit, moved)));
}

inline D flushDenormal (D v) noexcept
{
    const D guard = allD (0.10000000149011612);
    D t = v + guard;
    skKeepValue (t);
    return t - guard;
}

inline D finiteOrZero (D v) noexcept
{
    return _mm_and_pd (v, _mm_cmple_pd (absolute (v), allD (DBL_MAX)));
}

// tanh through the library's rational (sk_tanh), clamped where it reaches 1.
constexpr float tanhClamp = sk_tanh::rationalTanhClamp;

struct TanhRatio { V p, q; };

inline TanhRatio tanhRatio (V xc) noexcept
{
    const auto r = sk_tanh::rationalRatio (sk_simd::SK_Lanes<float, 4> (xc * xc));
    return { r.p.v, r.q.v };
}

inline V tanh (V x) noexcept
{
    return sk_tanh::rationalTanhOfClamped (sk_simd::SK_Lanes<float, 4> (clampHighFirst (x, all (-tanhClamp), all (tanhClamp)))).v;
}

inline D flushTinyOrInvalid (D v) noexcept
{
    const D a = absolute (v);
    return _mm_and_pd (v, _mm_and_pd (_mm_cmpge_pd (a, allD (1.0e-300)), _mm_cmple_pd (a, allD (DBL_MAX))));
}

}
