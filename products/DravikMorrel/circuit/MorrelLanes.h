#pragma once

#include "MorrelNetworkMap.h"
#include "MorrelTrapezoidalNetwork.h"
#include "SK_Denormals.h"
#include "SK_OnePoleFilter.h"
#include "SK_SmoothedGain.h"
#include "SK_SvfFilter.h"

#include <cfloat>
#include <cstdint>
#include <emmintrin.h>

// The two channels of the circuit as vector lanes: a float vector carries
// channel a in lanes 0 and 2, channel b in lanes 1 and 3; a double vector
// carries a and b. Each helper does what its scalar counterpart does to both
// channels at once; states are loaded from the scalar objects at the start of
// a block part and stored back at its end, so the objects stay the truth.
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

inline V select (V mask, V a, V b) noexcept    { return _mm_or_ps (_mm_and_ps (mask, a), _mm_andnot_ps (mask, b)); }
inline D select (D mask, D a, D b) noexcept    { return _mm_or_pd (_mm_and_pd (mask, a), _mm_andnot_pd (mask, b)); }
inline V absolute (V v) noexcept               { return _mm_andnot_ps (_mm_set1_ps (-0.0f), v); }
inline D absolute (D v) noexcept               { return _mm_andnot_pd (_mm_set1_pd (-0.0), v); }

// lo > x ? lo : (x < hi ? x : hi), as the scalar clamps read it (NaN gives lo).
inline V clampLowFirst (V x, V lo, V hi) noexcept
{
    return select (_mm_cmpgt_ps (lo, x), lo, select (_mm_cmplt_ps (x, hi), x, hi));
}

// x < lo ? lo : (x < hi ? x : hi) (NaN gives hi).
inline V clampHighFirst (V x, V lo, V hi) noexcept
{
    return select (_mm_cmplt_ps (x, lo), lo, select (_mm_cmplt_ps (x, hi), x, hi));
}

inline V flushTinyOrInvalid (V v) noexcept
{
    const V a = absolute (v);
    return _mm_and_ps (v, _mm_and_ps (_mm_cmpge_ps (a, all (1.0e-30f)), _mm_cmple_ps (a, all (FLT_MAX))));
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

// SK_OnePoleFilter on both lanes.
struct OnePole
{
    V g, G, s;

    OnePole (const SK_OnePoleFilter& a, const SK_OnePoleFilter& b) noexcept
        : g (pair (a.g, b.g)), G (pair (a.G, b.G)), s (pair (a.state, b.state)) {}

    void store (SK_OnePoleFilter& a, SK_OnePoleFilter& b) const noexcept   { a.state = laneA (s); b.state = laneB (s); }

    // Products kept apart from their sums (no fused multiply-add), as the
    // scalar filter rounds them: these recursions pass every rounding on.
    inline V lowpass (V x) noexcept
    {
        V gx = g * x;
        skKeepValue (gx);
        V y = (gx + s) * G;
        skKeepValue (y);
        s = flushTinyOrInvalid ((y + y) - s);
        return y;
    }

    inline V highpass (V x) noexcept   { return x - lowpass (x); }
};

// SK_SmoothedGain on both lanes.
struct Smoother
{
    V target, complement, coefficient, value;

    // A glide whose next value equals its value stays there: settled, it
    // skips the step and gives the same values.
    bool settled;

    Smoother (const SK_SmoothedGain& a, const SK_SmoothedGain& b) noexcept
        : target (pair (a.target, b.target)), complement (pair (a.complement, b.complement)),
          coefficient (pair (a.coefficient, b.coefficient)), value (pair (a.value, b.value)),
          settled (_mm_movemask_ps (_mm_cmpeq_ps (next(), value)) == 0xf) {}

    void store (SK_SmoothedGain& a, SK_SmoothedGain& b) const noexcept   { a.value = laneA (value); b.value = laneB (value); }

    inline V next() const noexcept
    {
        V t = target * complement;
        V v = value * coefficient;
        skKeepValue (t);
        skKeepValue (v);
        return flushTinyOrInvalid (t + v);
    }

    inline V tick() noexcept
    {
        if (! settled)
            value = next();

        return value;
    }
};

// SK_SvfFilter on both lanes (double precision, as the scalar form).
struct Svf
{
    D a1, a2, a3, m0, m1, m2, ic1, ic2, band, low;

    Svf (const SK_SvfFilter& a, const SK_SvfFilter& b) noexcept
        : a1 (pairD (a.a1, b.a1)), a2 (pairD (a.a2, b.a2)), a3 (pairD (a.a3, b.a3)),
          m0 (pairD (a.m0, b.m0)), m1 (pairD (a.m1, b.m1)), m2 (pairD (a.m2, b.m2)),
          ic1 (pairD (a.ic1eq, b.ic1eq)), ic2 (pairD (a.ic2eq, b.ic2eq)),
          band (pairD (a.bandOutput, b.bandOutput)), low (pairD (a.lowOutput, b.lowOutput)) {}

    void store (SK_SvfFilter& a, SK_SvfFilter& b) const noexcept
    {
        a.ic1eq = laneA (ic1); b.ic1eq = laneB (ic1);
        a.ic2eq = laneA (ic2); b.ic2eq = laneB (ic2);
        a.bandOutput = laneA (band); b.bandOutput = laneB (band);
        a.lowOutput = laneA (low); b.lowOutput = laneB (low);
    }

    inline D process (D x) noexcept
    {
        const D u = x - ic2;
        const D bandNow = a1 * ic1 + a2 * u;
        const D lowNow = ic2 + a2 * ic1 + a3 * u;

        band = flushDenormal (bandNow);
        low = flushDenormal (lowNow);
        ic1 = finiteOrZero (flushDenormal (allD (2.0) * bandNow - ic1));
        ic2 = finiteOrZero (flushDenormal (allD (2.0) * lowNow - ic2));

        return m0 * x + m1 * band + m2 * low;
    }

    inline V process (V x) noexcept   { return narrow (process (widen (x))); }
};

inline D flushTinyOrInvalid (D v) noexcept
{
    const D a = absolute (v);
    return _mm_and_pd (v, _mm_and_pd (_mm_cmpge_pd (a, allD (1.0e-300)), _mm_cmple_pd (a, allD (DBL_MAX))));
}

// MorrelTrapezoidalNetwork on both lanes (same rate on both); coefficients
// per lane, index as the scalar form's.
struct Network
{
    static constexpr int order = MorrelTrapezoidalNetwork::order;
    D s[order];
    D p[order + 1];
    D g;

    Network (const MorrelTrapezoidalNetwork& a, const MorrelTrapezoidalNetwork& b) noexcept
        : g (allD (a.g))
    {
        for (int k = 0; k < order; ++k)
            s[k] = pairD (a.states[k], b.states[k]);
        for (int k = 0; k <= order; ++k)
            p[k] = allD (a.gPowers[k]);
    }

    void store (MorrelTrapezoidalNetwork& a, MorrelTrapezoidalNetwork& b) const noexcept
    {
        for (int k = 0; k < order; ++k)
        {
            a.states[k] = laneA (s[k]);
            b.states[k] = laneB (s[k]);
        }
    }

    // inverseLoop: 1 / loopGain (d), formed off the recursion.
    inline D process (D u, const D* d, const D* n, D inverseLoop) noexcept
    {
        D open[order];
        open[4] = s[4];
        open[3] = s[3] + p[1] * s[4];
        open[2] = (s[2] + p[1] * s[3]) + p[2] * s[4];
        open[1] = (s[1] + p[1] * s[2]) + (p[2] * s[3] + p[3] * s[4]);
        open[0] = ((s[0] + p[1] * s[1]) + (p[2] * s[2] + p[3] * s[3])) + p[4] * s[4];

        const D feedback = u - (((d[0] * open[0] + d[1] * open[1]) + (d[2] * open[2] + d[3] * open[3])) + d[4] * open[4]);
        const D top = feedback * inverseLoop;

        D x[order];
        for (int k = 0; k < order; ++k)
            x[k] = p[order - k] * top + open[k];

        const D y = ((n[order] * top + n[0] * x[0]) + (n[1] * x[1] + n[2] * x[2])) + (n[3] * x[3] + n[4] * x[4]);

        for (int k = 0; k < order - 1; ++k)
            s[k] = flushTinyOrInvalid (x[k] + g * x[k + 1]);
        s[order - 1] = flushTinyOrInvalid (x[order - 1] + g * top);

        return y;
    }
};

// Two lanes' maps, entry by entry.
struct NetworkMapLanes
{
    static constexpr int order = MorrelNetworkMap::order;
    D A[order][order], b[order], c[order], e;

    void set (const MorrelNetworkMap& ma, const MorrelNetworkMap& mb) noexcept
    {
        for (int k = 0; k < order; ++k)
        {
            for (int j = 0; j < order; ++j)
                A[k][j] = pairD (ma.A[k][j], mb.A[k][j]);
            b[k] = pairD (ma.b[k], mb.b[k]);
            c[k] = pairD (ma.c[k], mb.c[k]);
        }
        e = pairD (ma.e, mb.e);
    }

    // One step on Network's states, with its guard.
    inline D process (D* s, D u) const noexcept
    {
        const D y = ((c[0] * s[0] + c[1] * s[1]) + (c[2] * s[2] + c[3] * s[3])) + (c[4] * s[4] + e * u);
        D next[order];

        for (int k = 0; k < order; ++k)
            next[k] = ((A[k][0] * s[0] + A[k][1] * s[1]) + (A[k][2] * s[2] + A[k][3] * s[3])) + (A[k][4] * s[4] + b[k] * u);

        for (int k = 0; k < order; ++k)
            s[k] = flushTinyOrInvalid (next[k]);

        return y;
    }
};
}
