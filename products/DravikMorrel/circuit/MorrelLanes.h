#pragma once

#include "SK_Denormals.h"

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

// tanh(x) / x as a rational function of x^2 on |x| <= tanhClamp, relative
// error below 4e-7; beyond the clamp tanh is 1 in single precision.
constexpr float tanhClamp = 7.90531110763549805f;

struct TanhRatio { V p, q; };

inline TanhRatio tanhRatio (V xc) noexcept
{
    // Estrin's scheme: the recursion that runs this waits for it.
    const V z = xc * xc;
    const V z2 = z * z;
    const V z4 = z2 * z2;
    const V p01 = all (4.89352455891786e-03f) + all (6.37261928875436e-04f) * z;
    const V p23 = all (1.48572235717979e-05f) + all (5.12229709037114e-08f) * z;
    const V p45 = all (-8.60467152213735e-11f) + all (2.00018790482477e-13f) * z;
    const V p6 = all (-2.76076847742355e-16f);
    const V p = (p01 + z2 * p23) + z4 * (p45 + z2 * p6);
    const V q01 = all (4.89352518554385e-03f) + all (2.26843463243900e-03f) * z;
    const V q23 = all (1.18534705686654e-04f) + all (1.19825839466702e-06f) * z;
    const V q = q01 + z2 * q23;
    return { p, q };
}

inline V tanh (V x) noexcept
{
    const V xc = clampHighFirst (x, all (-tanhClamp), all (tanhClamp));
    const TanhRatio r = tanhRatio (xc);
    return xc * r.p / r.q;
}

inline D flushTinyOrInvalid (D v) noexcept
{
    const D a = absolute (v);
    return _mm_and_pd (v, _mm_and_pd (_mm_cmpge_pd (a, allD (1.0e-300)), _mm_cmple_pd (a, allD (DBL_MAX))));
}

}
