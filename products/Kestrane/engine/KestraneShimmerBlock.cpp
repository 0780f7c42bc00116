#include "KestraneShimmerBlock.h"
#include "simd/SK_InstructionSet.h"
#include "KestraneTableRun.h"
#include "KestraneDelayLanes.h"
#include "KestraneFastTanh8.h"
#include "KestraneLaneSpan.h"

#include "SK_Denormals.h"
#include "SK_ExactTanh.h"
#include "SK_ExactTanhLanes.h"
#include "SK_FloorGuard.h"
#include "SK_QuadratureOsc.h"
#include "SK_ShimmerPitchShifterBlock.h"
#include "SK_WrapIndex.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <immintrin.h>

namespace
{
constexpr int slice = KestraneShimmerBlock::slice;
constexpr float invalidLimit = skRunawayBoundFloat;

// Decided when the library loads, so the audio thread never waits on a guard.
const bool hasAvx2 = sk_simd::activeInstructionSet() == sk_simd::InstructionSet::avx2;

// The heads' state between frames.
struct Heads
{
    float head1, head2, gain1, gain2, smoothed1, smoothed2, target1, target2;
    int index;
};

// What the audio pass needs of every frame of a slice.
struct Reads
{
    alignas (32) float gain1[slice], gain2[slice], f1[slice], f2[slice];
    alignas (32) int a0[slice], a1[slice], b0[slice], b1[slice], slot[slice];
    bool direct1[slice], direct2[slice];
    bool anyDirect;
    float lowest, highest;   // the delays' span
};

struct Geometry
{
    float upper, lower, span, half, wobble, rate;
    double halfRange, margin, centre;
    float c1, cc1, c2, cc2;
    int size;

    explicit Geometry (const SK_ShimmerPitchShifter& p) noexcept
        : upper ((float) (p.window - p.margin)), lower ((float) p.margin), span ((float) p.range),
          half ((float) p.halfRange), wobble ((float) p.wobbleDepth), rate (p.rate),
          halfRange ((double) p.halfRange), margin ((double) p.margin), centre ((double) (p.margin + p.halfRange)),
          c1 (p.lines[0].smoothCoefficient), cc1 (p.lines[0].smoothComplement),
          c2 (p.lines[1].smoothCoefficient), cc2 (p.lines[1].smoothComplement), size (p.lines[0].size)
    {
    }

    // subtracts or adds the range until inside, without a loop whose length
    // depends on the pitch setting
    float wrapIntoWindow (float position) const noexcept
    {
        if (position > upper)
            position -= span * std::ceil ((position - upper) / span);

        if (position < lower)
            position += span * std::ceil ((lower - position) / span);

        return position;
    }
};

//==============================================================================
// SK_DelayLine::readFractionalAt's indices and fraction.
void locate (int size, int writeIndex, float delay, int& i0, int& i1, float& f) noexcept
{
    if (! (delay >= 0.0f) || ! std::isfinite (delay))
        delay = 0.0f;

    const float fsize = (float) size;
    float pos = (float) writeIndex - delay;
    if (pos >= fsize) pos -= fsize;
    if (pos < 0.0f)   pos += fsize;

    const int whole = (int) pos;
    f = pos - (float) whole;
    i0 = skWrapIndex (whole - 1, size);
    i1 = skWrapIndex (whole, size);
}

// the glide of SK_SmoothedDelayWriteRun::process
float glide (float c, float cc, float& smoothed, float target) noexcept
{
    float d = c * smoothed + cc * target;
    smoothed = d;
    if (skFloorGuard (d) != d || d != d)
    {
        d = 0.0f;
        smoothed = 0.0f;
    }
    return d;
}

// The positions frame by frame (any machine, any value).
void positions (const Geometry& g, Heads& h, const float* w1, const float* w2, Reads& out, int n) noexcept
{
    out.anyDirect = true;   // the general audio pass

    for (int k = 0; k < n; ++k)
    {
        h.head1 = g.wrapIntoWindow (skFiniteOrZero (h.head1 + g.rate));
        h.head2 = g.wrapIntoWindow (h.head1 + g.half);

        const float r = (float) (std::abs ((double) h.head1 - g.halfRange + g.margin) / g.centre);
        h.gain2 = r;
        h.gain1 = 1.0f - r;
        out.gain1[k] = h.gain1;
        out.gain2[k] = h.gain2;

        const float t1 = h.head1 + w1[k] * g.wobble;
        const float t2 = h.head2 + w2[k] * g.wobble;
        h.target1 = t1 <= invalidLimit ? 0.0f : t1;
        h.target2 = t2 <= invalidLimit ? 0.0f : t2;

        const float d1 = glide (g.c1, g.cc1, h.smoothed1, h.target1);
        const float d2 = glide (g.c2, g.cc2, h.smoothed2, h.target2);

        out.direct1[k] = ! (d1 > 0.0001f);
        out.direct2[k] = ! (d2 > 0.0001f);
        locate (g.size, h.index, out.direct1[k] ? 0.0f : d1, out.a0[k], out.a1[k], out.f1[k]);
        locate (g.size, h.index, out.direct2[k] ? 0.0f : d2, out.b0[k], out.b1[k], out.f2[k]);

        if (h.index >= g.size || h.index < 0)
            h.index = ((h.index % g.size) + g.size) % g.size;
        out.slot[k] = h.index;
        ++h.index;
    }
}

// head1 of every frame of a slice into head1[], and h.head1 moved on.
__attribute__ ((target ("avx2")))
void sweepHeads (const Geometry& g, Heads& h, float* head1, int n) noexcept
{
    // The sweep. A whole-sample rate from a whole-sample head adds exactly,
    // so frame k's head is head + (k + 1) rate while no frame leaves the
    // window (wrapIntoWindow leaves those alone); otherwise frame by frame.
    bool swept = false;

    if (g.rate == std::floor (g.rate) && h.head1 == std::floor (h.head1)
        && std::abs (h.head1) < 4194304.0f && std::abs (g.rate) < 16384.0f)
    {
        const __m256 start = _mm256_set1_ps (h.head1), rate = _mm256_set1_ps (g.rate);
        const __m256 lower = _mm256_set1_ps (g.lower), upper = _mm256_set1_ps (g.upper);
        const __m256 steps = _mm256_setr_ps (1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f);
        __m256 outside = _mm256_setzero_ps();

        for (int k = 0; k < n; k += 8)
        {
            const __m256 v = _mm256_add_ps (start, _mm256_mul_ps (_mm256_add_ps (steps, _mm256_set1_ps ((float) k)), rate));
            outside = _mm256_or_ps (outside, _mm256_or_ps (_mm256_cmp_ps (v, lower, _CMP_LT_OQ), _mm256_cmp_ps (v, upper, _CMP_GT_OQ)));
            _mm256_store_ps (head1 + k, v);
        }

        // lanes past n may leave the window without harm: then check the frames
        swept = _mm256_movemask_ps (outside) == 0;

        if (! swept)
        {
            swept = true;
            for (int k = 0; k < n; ++k)
                if (head1[k] < g.lower || head1[k] > g.upper)
                    swept = false;
        }

        if (swept)
            h.head1 = head1[n - 1];
    }

    if (! swept)
        for (int k = 0; k < n; ++k)
        {
            h.head1 = g.wrapIntoWindow (skFiniteOrZero (h.head1 + g.rate));
            head1[k] = h.head1;
        }
}

// positions on eight frames at a time. Returns false, with h untouched, where a
// value leaves the ranges the lanes handle (a runaway glide, an index more
// than one length out); the frame-by-frame form then runs.
__attribute__ ((target ("avx2")))
bool positionsAvx2 (const Geometry& g, Heads& state, const float* w1, const float* w2, Reads& out, int n) noexcept
{
    alignas (32) float head1[slice], head2[slice], t1[slice], t2[slice], d1[slice], d2[slice], in1[slice], in2[slice];
    alignas (32) int pre[slice];
    Heads h = state;

    sweepHeads (g, h, head1, n);

    // The write index (before and after its wrap)
    if (h.index >= 0 && h.index + n <= g.size)
    {
        for (int k = 0; k < n; ++k)
            pre[k] = out.slot[k] = h.index + k;
        h.index += n;
    }
    else
    {
        for (int k = 0; k < n; ++k)
        {
            pre[k] = h.index;

            if (h.index >= g.size || h.index < 0)
                h.index = ((h.index % g.size) + g.size) % g.size;
            out.slot[k] = h.index;
            ++h.index;
        }
    }

    // Lanes past the end repeat the last frame.
    const int n8 = (n + 7) & ~7;
    for (int k = n; k < n8; ++k)
    {
        head1[k] = head1[n - 1];
        pre[k] = pre[n - 1];
        in1[k] = w1[n - 1];
        in2[k] = w2[n - 1];
    }
    std::copy (w1, w1 + n, in1);
    std::copy (w2, w2 + n, in2);

    const __m256 upper = _mm256_set1_ps (g.upper), lower = _mm256_set1_ps (g.lower), span = _mm256_set1_ps (g.span);
    const __m256 half = _mm256_set1_ps (g.half), wobble = _mm256_set1_ps (g.wobble), one = _mm256_set1_ps (1.0f);
    const __m256 invalid = _mm256_set1_ps (invalidLimit), zero = _mm256_setzero_ps();
    const __m256d halfRange = _mm256_set1_pd (g.halfRange), margin = _mm256_set1_pd (g.margin), centre = _mm256_set1_pd (g.centre);
    const __m256d magnitude = _mm256_castsi256_pd (_mm256_set1_epi64x (0x7fffffffffffffffLL));

    for (int k = 0; k < n8; k += 8)
    {
        const __m256 h1 = _mm256_load_ps (head1 + k);
        __m256 h2 = _mm256_add_ps (h1, half);
        const __m256 down = _mm256_sub_ps (h2, _mm256_mul_ps (span, _mm256_ceil_ps (_mm256_div_ps (_mm256_sub_ps (h2, upper), span))));
        h2 = _mm256_blendv_ps (h2, down, _mm256_cmp_ps (h2, upper, _CMP_GT_OQ));
        const __m256 up = _mm256_add_ps (h2, _mm256_mul_ps (span, _mm256_ceil_ps (_mm256_div_ps (_mm256_sub_ps (lower, h2), span))));
        h2 = _mm256_blendv_ps (h2, up, _mm256_cmp_ps (h2, lower, _CMP_LT_OQ));
        _mm256_store_ps (head2 + k, h2);

        const __m256d lo = _mm256_and_pd (_mm256_add_pd (_mm256_sub_pd (_mm256_cvtps_pd (_mm256_castps256_ps128 (h1)), halfRange), margin), magnitude);
        const __m256d hi = _mm256_and_pd (_mm256_add_pd (_mm256_sub_pd (_mm256_cvtps_pd (_mm256_extractf128_ps (h1, 1)), halfRange), margin), magnitude);
        const __m256 r = _mm256_set_m128 (_mm256_cvtpd_ps (_mm256_div_pd (hi, centre)), _mm256_cvtpd_ps (_mm256_div_pd (lo, centre)));
        _mm256_store_ps (out.gain2 + k, r);
        _mm256_store_ps (out.gain1 + k, _mm256_sub_ps (one, r));

        const __m256 a = _mm256_add_ps (h1, _mm256_mul_ps (_mm256_load_ps (in1 + k), wobble));
        const __m256 b = _mm256_add_ps (h2, _mm256_mul_ps (_mm256_load_ps (in2 + k), wobble));
        _mm256_store_ps (t1 + k, _mm256_blendv_ps (a, zero, _mm256_cmp_ps (a, invalid, _CMP_LE_OQ)));
        _mm256_store_ps (t2 + k, _mm256_blendv_ps (b, zero, _mm256_cmp_ps (b, invalid, _CMP_LE_OQ)));
    }

    // The glides, unguarded: checked below.
    {
        float s1 = h.smoothed1, s2 = h.smoothed2;
        const float c1 = g.c1, cc1 = g.cc1, c2 = g.c2, cc2 = g.cc2;

        for (int k = 0; k < n; ++k)
        {
            s1 = c1 * s1 + cc1 * t1[k];
            s2 = c2 * s2 + cc2 * t2[k];
            d1[k] = s1;
            d2[k] = s2;
        }

        for (int k = n; k < n8; ++k)
        {
            d1[k] = s1;
            d2[k] = s2;
        }

        h.smoothed1 = s1;
        h.smoothed2 = s2;
    }

    kestrane::LaneChecks checks (d1[0], g.size);
    for (int k = 0; k < n8; k += 8)
    {
        kestrane::locateLanes (checks, d1, pre, k, out.a0, out.a1, out.f1);
        kestrane::locateLanes (checks, d2, pre, k, out.b0, out.b1, out.f2);
    }

    if (_mm256_movemask_ps (checks.bad) != 0 || ! _mm256_testz_si256 (checks.outside, checks.outside))
        return false;

    out.lowest = KestraneLaneSpan::lowest (_mm_min_ps (_mm256_castps256_ps128 (checks.lowest), _mm256_extractf128_ps (checks.lowest, 1)));
    out.highest = KestraneLaneSpan::highest (_mm_max_ps (_mm256_castps256_ps128 (checks.highest), _mm256_extractf128_ps (checks.highest, 1)));
    out.anyDirect = _mm256_movemask_ps (checks.direct) != 0;

    if (out.anyDirect)
        for (int k = 0; k < n; ++k)
        {
            out.direct1[k] = ! (d1[k] > 0.0001f);
            out.direct2[k] = ! (d2[k] > 0.0001f);
        }

    h.head2 = head2[n - 1];
    h.gain1 = out.gain1[n - 1];
    h.gain2 = out.gain2[n - 1];
    h.target1 = t1[n - 1];
    h.target2 = t2[n - 1];
    state = h;
    return true;
}

//==============================================================================
struct Voice
{
    float headSum, smoothedSum, filterState, lastInput, out1, out2;
};

// The audio, frame by frame.
void audio (const Reads& r, Voice& v, float* data1, float* data2, float mix, float g, float G, float* samples, int n) noexcept
{
    for (int k = 0; k < n; ++k)
    {
        const float x = skFiniteOrZero (samples[k]);

        float guarded = x + 1.0f;
        skKeepValue (guarded);
        v.lastInput = guarded - 1.0f;

        v.out1 = r.direct1[k] ? x : (1.0f - r.f1[k]) * data1[r.a0[k]] + r.f1[k] * data1[r.a1[k]];
        v.out2 = r.direct2[k] ? x : (1.0f - r.f2[k]) * data1[r.b0[k]] + r.f2[k] * data1[r.b1[k]];
        data1[r.slot[k]] = v.lastInput;
        data2[r.slot[k]] = v.lastInput;

        v.headSum = v.out1 * r.gain1[k] + v.out2 * r.gain2[k];
        v.smoothedSum = (v.smoothedSum - v.headSum) * 0.75f + v.headSum;

        const float m = (1.0f - mix) * x + mix * v.smoothedSum;
        const float lp = (g * m + v.filterState) * G;
        v.filterState = skFlushTinyOrInvalid (2.0f * lp - v.filterState);
        samples[k] = m - lp;
    }
}

// The same with eight frames' reads gathered at once: only where every read
// lies at least eight frames behind the write and no head reads directly, so
// no read in a group of eight meets a write of the same group.
__attribute__ ((target ("avx2,fma"), optimize ("fp-contract=off")))
void audioAvx2 (const Reads& r, Voice& v, float* data1, float* data2, float mix, float g, float G, float* samples, int n,
                bool exact) noexcept
{
    alignas (32) float x[slice], written[slice], heads[slice], o1[slice], o2[slice];
    std::fill (std::copy (samples, samples + n, x), x + slice, 0.0f);

    const __m256 one = _mm256_set1_ps (1.0f), finiteLimit = _mm256_set1_ps (FLT_MAX), signBit = _mm256_set1_ps (-0.0f);
    const float keep = 1.0f - mix;
    const __m128 gLane = _mm_set_ss (g), GLane = _mm_set_ss (G), twoLane = _mm_set_ss (2.0f);

    // The filter's state runs unflushed through the slice (its flush is off
    // the per-frame chain, at the end). 2 lp is exact, so 2 lp - state fused
    // rounds as the multiply and subtract do.
    float smoothed = v.smoothedSum;
    __m128 state = _mm_set_ss (v.filterState);

    // Not exact: both recurrences as one fused step each. The smoothing as
    // 0.75 s + 0.25 h; the filter's next state 2 lp - s as (2G - 1) s + 2Gg m,
    // with lp taken off the chain.
    const __m128 threeQuarters = _mm_set_ss (0.75f), stateFactor = _mm_set_ss ((float) (2.0 * (double) G - 1.0));
    const __m128 inputFactor = _mm_set_ss ((float) (2.0 * (double) G * (double) g));
    __m128 smoothedLane = _mm_set_ss (smoothed);

    for (int k0 = 0; k0 < n; k0 += 8)
    {
        __m256 in = _mm256_load_ps (x + k0);
        in = _mm256_and_ps (in, _mm256_cmp_ps (_mm256_andnot_ps (signBit, in), finiteLimit, _CMP_LE_OQ));
        _mm256_store_ps (x + k0, in);
        _mm256_store_ps (written + k0, _mm256_sub_ps (_mm256_add_ps (in, one), one));

        const __m256 f1 = _mm256_load_ps (r.f1 + k0), f2 = _mm256_load_ps (r.f2 + k0);
        const __m256 a0 = _mm256_i32gather_ps (data1, _mm256_load_si256 ((const __m256i*) (r.a0 + k0)), 4);
        const __m256 a1 = _mm256_i32gather_ps (data1, _mm256_load_si256 ((const __m256i*) (r.a1 + k0)), 4);
        const __m256 b0 = _mm256_i32gather_ps (data1, _mm256_load_si256 ((const __m256i*) (r.b0 + k0)), 4);
        const __m256 b1 = _mm256_i32gather_ps (data1, _mm256_load_si256 ((const __m256i*) (r.b1 + k0)), 4);
        const __m256 h1 = _mm256_add_ps (_mm256_mul_ps (_mm256_sub_ps (one, f1), a0), _mm256_mul_ps (f1, a1));
        const __m256 h2 = _mm256_add_ps (_mm256_mul_ps (_mm256_sub_ps (one, f2), b0), _mm256_mul_ps (f2, b1));
        _mm256_store_ps (o1 + k0, h1);
        _mm256_store_ps (o2 + k0, h2);
        _mm256_store_ps (heads + k0, _mm256_add_ps (_mm256_mul_ps (h1, _mm256_load_ps (r.gain1 + k0)),
                                                    _mm256_mul_ps (h2, _mm256_load_ps (r.gain2 + k0))));

        const int k1 = std::min (n, k0 + 8);

        if (! exact)
        {
            for (int k = k0; k < k1; ++k)
            {
                data1[r.slot[k]] = written[k];
                data2[r.slot[k]] = written[k];

                smoothedLane = _mm_fmadd_ss (threeQuarters, smoothedLane, _mm_set_ss (0.25f * heads[k]));
                const float m = keep * x[k] + mix * _mm_cvtss_f32 (smoothedLane);
                const __m128 mLane = _mm_set_ss (m);
                const __m128 lp = _mm_mul_ss (_mm_add_ss (_mm_mul_ss (gLane, mLane), state), GLane);
                state = _mm_fmadd_ss (stateFactor, state, _mm_mul_ss (inputFactor, mLane));
                samples[k] = m - _mm_cvtss_f32 (lp);
            }

            continue;
        }

        for (int k = k0; k < k1; ++k)
        {
            data1[r.slot[k]] = written[k];
            data2[r.slot[k]] = written[k];

            const float hs = heads[k];
            smoothed = (smoothed - hs) * 0.75f + hs;
            const float m = keep * x[k] + mix * smoothed;
            const __m128 lp = _mm_mul_ss (_mm_add_ss (_mm_mul_ss (gLane, _mm_set_ss (m)), state), GLane);
            state = _mm_fmsub_ss (twoLane, lp, state);
            samples[k] = m - _mm_cvtss_f32 (lp);
        }
    }

    // A state that went invalid stays so to the end: then what left the
    // filter is cleaned.
    const float last = _mm_cvtss_f32 (state);
    if (! (std::abs (last) <= FLT_MAX))
        for (int k = 0; k < n; ++k)
            samples[k] = skFiniteOrZero (samples[k]);

    v.smoothedSum = exact ? smoothed : _mm_cvtss_f32 (smoothedLane);
    v.filterState = skFlushTinyOrInvalid (last);

    v.headSum = heads[n - 1];
    v.lastInput = written[n - 1];
    v.out1 = o1[n - 1];
    v.out2 = o2[n - 1];
}

// First-order recursions over eight lanes: y[k] = x[k] + a y[k - 1] from
// y[-1] = 0, in three doubling steps (a, a^2, a^4 as factors).
__attribute__ ((target ("avx2,fma"), always_inline)) inline
__m256 scan8 (__m256 x, __m256 a1, __m256 a2, __m256 a4) noexcept
{
    const __m256 zero = _mm256_setzero_ps();
    x = _mm256_fmadd_ps (a1, _mm256_blend_ps (_mm256_permutevar8x32_ps (x, _mm256_setr_epi32 (0, 0, 1, 2, 3, 4, 5, 6)), zero, 0x01), x);
    x = _mm256_fmadd_ps (a2, _mm256_blend_ps (_mm256_permutevar8x32_ps (x, _mm256_setr_epi32 (0, 0, 0, 1, 2, 3, 4, 5)), zero, 0x03), x);
    return _mm256_fmadd_ps (a4, _mm256_blend_ps (_mm256_permutevar8x32_ps (x, _mm256_setr_epi32 (0, 0, 0, 0, 0, 1, 2, 3)), zero, 0x0f), x);
}

// The factors of one recursion: a, a^2, a^4 and a^(k + 1) per lane
struct Recursion
{
    __m256 a1, a2, a4, powers;

    __attribute__ ((target ("avx2"))) explicit Recursion (double a) noexcept
    {
        alignas (32) float p[8];
        double x = a;
        for (auto& v : p)
        {
            v = (float) x;
            x *= a;
        }

        a1 = _mm256_set1_ps ((float) a);
        a2 = _mm256_set1_ps ((float) (a * a));
        a4 = _mm256_set1_ps ((float) (a * a * a * a));
        powers = _mm256_load_ps (p);
    }
};

// locate on eight lanes for delays of at least nine samples and at most
// nine short of the length, from write indices below the length (one wrap at
// most): then its checks and clamps change nothing. The mask returned marks
// the lanes in that range (not a number is not).
struct Locator
{
    __m256 low, high, fsize;
    __m256i sizes, top, minusOne;

    __attribute__ ((target ("avx2"))) explicit Locator (int size) noexcept
        : low (_mm256_set1_ps (9.0f)), high (_mm256_set1_ps ((float) size - 9.0f)), fsize (_mm256_set1_ps ((float) size)),
          sizes (_mm256_set1_epi32 (size)), top (_mm256_set1_epi32 (size - 1)), minusOne (_mm256_set1_epi32 (-1))
    {
    }

    __attribute__ ((target ("avx2"), always_inline)) inline
    __m256 locate (__m256 delay, __m256 writeIndex, __m256i& i0, __m256i& i1, __m256& fraction) const noexcept
    {
        __m256 pos = _mm256_sub_ps (writeIndex, delay);
        pos = _mm256_blendv_ps (pos, _mm256_add_ps (pos, fsize), _mm256_cmp_ps (pos, _mm256_setzero_ps(), _CMP_LT_OQ));
        const __m256i whole = _mm256_cvttps_epi32 (pos);
        fraction = _mm256_sub_ps (pos, _mm256_cvtepi32_ps (whole));

        // whole - 1 may be -1, whole may be the length (a sum rounded up to it)
        const __m256i before = _mm256_add_epi32 (whole, minusOne);
        i0 = _mm256_add_epi32 (before, _mm256_and_si256 (_mm256_cmpgt_epi32 (_mm256_setzero_si256(), before), sizes));
        i1 = _mm256_sub_epi32 (whole, _mm256_and_si256 (_mm256_cmpgt_epi32 (whole, top), sizes));

        return _mm256_and_ps (_mm256_cmp_ps (delay, low, _CMP_GE_OQ), _mm256_cmp_ps (delay, high, _CMP_LE_OQ));
    }
};

// One head's two reads for eight frames. A head's reads over eight frames
// mostly lie within 24 samples (up to nearly three samples a frame): then
// three loads and lane permutes stand in for the gathers (far cheaper on
// some machines), the same values.
__attribute__ ((target ("avx2"), always_inline)) inline
void readPair (const float* data, int size, __m256i i0, __m256i i1, __m256& r0, __m256& r1) noexcept
{
    const int base = _mm_cvtsi128_si32 (_mm256_castsi256_si128 (i0));
    const __m256i at = _mm256_set1_epi32 (base), reach = _mm256_set1_epi32 (23);
    const __m256i rel0 = _mm256_sub_epi32 (i0, at), rel1 = _mm256_sub_epi32 (i1, at);
    const __m256i farthest = _mm256_max_epu32 (rel0, rel1);

    if (base + 24 <= size && _mm256_movemask_epi8 (_mm256_cmpeq_epi32 (_mm256_min_epu32 (farthest, reach), farthest)) == -1)
    {
        const __m256 v0 = _mm256_loadu_ps (data + base), v1 = _mm256_loadu_ps (data + base + 8), v2 = _mm256_loadu_ps (data + base + 16);

        r0 = kestrane::pickLanes (v0, v1, v2, rel0);
        r1 = kestrane::pickLanes (v0, v1, v2, rel1);
        return;
    }

    r0 = _mm256_i32gather_ps (data, i0, 4);
    r1 = _mm256_i32gather_ps (data, i1, 4);
}

// Positions and audio in one pass over groups of eight frames. The heads,
// gains and targets of the slice come first (lanes); then each step runs one
// group's glides ahead of the group it reads and plays, so that the glides'
// chain overlaps the reads, and the output's recursions run as lanes. Only
// where the heads' memory does not wrap within the slice; positions keep
// their bits (no fused steps there), the rest moves within float rounding. A
// group the lanes do not handle (see positionsAvx2 and audioAvx2) and all
// after it take the frame-by-frame forms.
__attribute__ ((target ("avx2,fma"), optimize ("fp-contract=off")))
void fusedAvx2 (const Geometry& g, Heads& h, Voice& v, const float* w1, const float* w2, float* data1, float* data2,
                float mix, float fg, float fG, float* samples, int n) noexcept
{
    alignas (32) float head1[slice], gain2[slice], t1[slice], t2[slice], pairs[2 * slice];

    const int index0 = h.index;
    Heads swept = h;
    sweepHeads (g, swept, head1, n);
    const int n8 = (n + 7) & ~7;
    for (int k = n; k < n8; ++k)
        head1[k] = head1[n - 1];

    const __m256 one = _mm256_set1_ps (1.0f), zero = _mm256_setzero_ps(), signBit = _mm256_set1_ps (-0.0f);

    // The heads' targets and the second head's gain
    {
        const __m256 upper = _mm256_set1_ps (g.upper), lower = _mm256_set1_ps (g.lower), span = _mm256_set1_ps (g.span);
        const __m256 half = _mm256_set1_ps (g.half), wobble = _mm256_set1_ps (g.wobble), invalid = _mm256_set1_ps (invalidLimit);
        const __m256 offset = _mm256_set1_ps ((float) (g.margin - g.halfRange)), invCentre = _mm256_set1_ps ((float) (1.0 / g.centre));
        const __m256 complement1 = _mm256_set1_ps (g.cc1), complement2 = _mm256_set1_ps (g.cc2);

        for (int k = 0; k < n8; k += 8)
        {
            const __m256 hd1 = _mm256_load_ps (head1 + k);
            __m256 hd2 = _mm256_add_ps (hd1, half);

            // wrapIntoWindow: a head at most one span above the window moves
            // down by one span (the quotient's ceiling is 1) and lands inside;
            // other heads take the general steps.
            const __m256 above = _mm256_cmp_ps (hd2, upper, _CMP_GT_OQ);
            const __m256 once = _mm256_blendv_ps (hd2, _mm256_sub_ps (hd2, span), above);
            const __m256 simple = _mm256_and_ps (_mm256_cmp_ps (_mm256_sub_ps (hd2, upper), span, _CMP_LE_OQ),
                                                 _mm256_cmp_ps (once, lower, _CMP_GE_OQ));

            if (_mm256_movemask_ps (simple) == 0xff)
            {
                hd2 = once;
            }
            else
            {
                const __m256 down = _mm256_sub_ps (hd2, _mm256_mul_ps (span, _mm256_ceil_ps (_mm256_div_ps (_mm256_sub_ps (hd2, upper), span))));
                hd2 = _mm256_blendv_ps (hd2, down, above);
                const __m256 up = _mm256_add_ps (hd2, _mm256_mul_ps (span, _mm256_ceil_ps (_mm256_div_ps (_mm256_sub_ps (lower, hd2), span))));
                hd2 = _mm256_blendv_ps (hd2, up, _mm256_cmp_ps (hd2, lower, _CMP_LT_OQ));
            }

            _mm256_store_ps (gain2 + k, _mm256_mul_ps (_mm256_andnot_ps (signBit, _mm256_add_ps (hd1, offset)), invCentre));

            const __m256 ta = _mm256_add_ps (hd1, _mm256_mul_ps (_mm256_load_ps (w1 + k), wobble));
            const __m256 tb = _mm256_add_ps (hd2, _mm256_mul_ps (_mm256_load_ps (w2 + k), wobble));
            const __m256 ua = _mm256_blendv_ps (ta, zero, _mm256_cmp_ps (ta, invalid, _CMP_LE_OQ));
            const __m256 ub = _mm256_blendv_ps (tb, zero, _mm256_cmp_ps (tb, invalid, _CMP_LE_OQ));
            _mm256_store_ps (t1 + k, ua);
            _mm256_store_ps (t2 + k, ub);

            // the glides' inputs cc t, the two lines' side by side
            const __m256 pa = _mm256_mul_ps (complement1, ua), pb = _mm256_mul_ps (complement2, ub);
            const __m256 lo = _mm256_unpacklo_ps (pa, pb), hi = _mm256_unpackhi_ps (pa, pb);
            _mm256_store_ps (pairs + 2 * k, _mm256_permute2f128_ps (lo, hi, 0x20));
            _mm256_store_ps (pairs + 2 * k + 8, _mm256_permute2f128_ps (lo, hi, 0x31));

            if (k + 8 >= n8)
                h.head2 = _mm256_cvtss_f32 (_mm256_permutevar8x32_ps (hd2, _mm256_set1_epi32 (n - 1 - k)));
        }
    }

    // The glides (unguarded: checked with the group), one group ahead, both
    // lines' in one register: c s + (cc t), the same steps as one at a time.
    // Their lanes are built in registers (a vector load of eight scalar
    // stores would wait for the stores).
    __m128 glides = _mm_setr_ps (h.smoothed1, h.smoothed2, 0.0f, 0.0f);
    const __m128 coefficients = _mm_setr_ps (g.c1, g.c2, 0.0f, 0.0f);

    const auto glideGroup = [&] (int k0, __m256& v1, __m256& v2) noexcept
    {
        __m128 r[8];
        const int m = std::min (8, n - k0);

        for (int j = 0; j < 8; ++j)
        {
            if (j < m)
                glides = _mm_add_ps (_mm_mul_ps (coefficients, glides), _mm_castpd_ps (_mm_load_sd ((const double*) (pairs + 2 * (k0 + j)))));
            r[j] = glides;
        }

        const __m128 p01 = _mm_movelh_ps (r[0], r[1]), p23 = _mm_movelh_ps (r[2], r[3]);
        const __m128 p45 = _mm_movelh_ps (r[4], r[5]), p67 = _mm_movelh_ps (r[6], r[7]);
        v1 = _mm256_set_m128 (_mm_shuffle_ps (p45, p67, _MM_SHUFFLE (2, 0, 2, 0)), _mm_shuffle_ps (p01, p23, _MM_SHUFFLE (2, 0, 2, 0)));
        v2 = _mm256_set_m128 (_mm_shuffle_ps (p45, p67, _MM_SHUFFLE (3, 1, 3, 1)), _mm_shuffle_ps (p01, p23, _MM_SHUFFLE (3, 1, 3, 1)));
    };

    // The smoothing s = 0.75 s + 0.25 h and the filter's state
    // s = (2G - 1) s + 2Gg m, with lp = (g m + s) G taken off the chain.
    const Recursion smoothing (0.75), filter (2.0 * (double) fG - 1.0);
    const float keep = 1.0f - mix, inputFactor = (float) (2.0 * (double) fG * (double) fg);
    __m256 smoothed = _mm256_set1_ps (v.smoothedSum), state = _mm256_set1_ps (v.filterState);
    __m256 heads = zero, written = zero, o1 = zero, o2 = zero;

    __m128 before = glides;
    __m256 d1, d2;
    glideGroup (0, d1, d2);

    const Locator locator (g.size);

    for (int k0 = 0; k0 < n; k0 += 8)
    {
        const __m128 next = glides;
        __m256 following1 = d1, following2 = d2;
        if (k0 + 8 < n)
            glideGroup (k0 + 8, following1, following2);

        const __m256 pre = _mm256_cvtepi32_ps (_mm256_add_epi32 (_mm256_set1_epi32 (index0 + k0), _mm256_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7)));
        __m256 fa, fb;
        __m256i ia0, ia1, ib0, ib1;
        const __m256 inRange = _mm256_and_ps (locator.locate (d1, pre, ia0, ia1, fa), locator.locate (d2, pre, ib0, ib1, fb));

        if (_mm256_movemask_ps (inRange) != 0xff)
        {
            // the rest frame by frame, from the state before this group
            h.smoothed1 = _mm_cvtss_f32 (before);
            h.smoothed2 = _mm_cvtss_f32 (_mm_shuffle_ps (before, before, 1));
            h.index = index0 + k0;
            if (k0 > 0)
                h.head1 = head1[k0 - 1];
            v.smoothedSum = _mm256_cvtss_f32 (smoothed);
            v.filterState = skFlushTinyOrInvalid (_mm256_cvtss_f32 (state));

            Reads reads;
            positions (g, h, w1 + k0, w2 + k0, reads, n - k0);
            audio (reads, v, data1, data2, mix, fg, fG, samples + k0, n - k0);
            return;
        }

        before = next;
        d1 = following1;
        d2 = following2;

        // the reads (at least nine frames behind the writes: none meets this group's)
        __m256 ra0, ra1, rb0, rb1;
        readPair (data1, g.size, ia0, ia1, ra0, ra1);
        readPair (data1, g.size, ib0, ib1, rb0, rb1);
        o1 = _mm256_add_ps (_mm256_mul_ps (_mm256_sub_ps (one, fa), ra0), _mm256_mul_ps (fa, ra1));
        o2 = _mm256_add_ps (_mm256_mul_ps (_mm256_sub_ps (one, fb), rb0), _mm256_mul_ps (fb, rb1));
        const __m256 g2 = _mm256_load_ps (gain2 + k0);
        heads = _mm256_fmadd_ps (o1, _mm256_sub_ps (one, g2), _mm256_mul_ps (o2, g2));

        // the input, written to both lines
        const int m = std::min (8, n - k0);
        alignas (32) float x[8];

        if (m == 8)
        {
            _mm256_store_ps (x, _mm256_loadu_ps (samples + k0));
        }
        else
        {
            std::fill (x + m, x + 8, 0.0f);
            std::copy (samples + k0, samples + n, x);
        }

        __m256 in = _mm256_load_ps (x);
        in = _mm256_and_ps (in, _mm256_cmp_ps (_mm256_andnot_ps (signBit, in), _mm256_set1_ps (FLT_MAX), _CMP_LE_OQ));
        written = _mm256_sub_ps (_mm256_add_ps (in, one), one);

        if (m == 8)
        {
            _mm256_storeu_ps (data1 + index0 + k0, written);
            _mm256_storeu_ps (data2 + index0 + k0, written);
        }
        else
        {
            _mm256_store_ps (x, written);
            for (int j = 0; j < m; ++j)
                data1[index0 + k0 + j] = data2[index0 + k0 + j] = x[j];
        }

        // the smoothing and the output filter as lanes
        const __m256i lastLane = _mm256_set1_epi32 (m - 1);
        const __m256 sm = _mm256_fmadd_ps (smoothing.powers, smoothed,
                                           scan8 (_mm256_mul_ps (_mm256_set1_ps (0.25f), heads), smoothing.a1, smoothing.a2, smoothing.a4));
        const __m256 mixed = _mm256_fmadd_ps (_mm256_set1_ps (keep), in, _mm256_mul_ps (_mm256_set1_ps (mix), sm));
        const __m256 states = _mm256_fmadd_ps (filter.powers, state,
                                               scan8 (_mm256_mul_ps (_mm256_set1_ps (inputFactor), mixed), filter.a1, filter.a2, filter.a4));
        const __m256 previous = _mm256_blend_ps (_mm256_permutevar8x32_ps (states, _mm256_setr_epi32 (0, 0, 1, 2, 3, 4, 5, 6)), state, 0x01);
        const __m256 lp = _mm256_mul_ps (_mm256_fmadd_ps (_mm256_set1_ps (fg), mixed, previous), _mm256_set1_ps (fG));
        const __m256 out = _mm256_sub_ps (mixed, lp);

        smoothed = _mm256_permutevar8x32_ps (sm, lastLane);
        state = _mm256_permutevar8x32_ps (states, lastLane);

        if (m == 8)
        {
            _mm256_storeu_ps (samples + k0, out);
        }
        else
        {
            _mm256_store_ps (x, out);
            std::copy (x, x + m, samples + k0);
        }
    }

    // what the frame-by-frame form holds after the last frame
    const __m256i lastLane = _mm256_set1_epi32 ((n - 1) & 7);
    v.headSum = _mm256_cvtss_f32 (_mm256_permutevar8x32_ps (heads, lastLane));
    v.lastInput = _mm256_cvtss_f32 (_mm256_permutevar8x32_ps (written, lastLane));
    v.out1 = _mm256_cvtss_f32 (_mm256_permutevar8x32_ps (o1, lastLane));
    v.out2 = _mm256_cvtss_f32 (_mm256_permutevar8x32_ps (o2, lastLane));
    h.gain2 = gain2[n - 1];
    h.gain1 = 1.0f - h.gain2;
    h.target1 = t1[n - 1];
    h.target2 = t2[n - 1];
    h.head1 = swept.head1;
    h.smoothed1 = _mm_cvtss_f32 (glides);
    h.smoothed2 = _mm_cvtss_f32 (_mm_shuffle_ps (glides, glides, 1));
    h.index = index0 + n;
    v.smoothedSum = _mm256_cvtss_f32 (smoothed);

    // A state that went invalid stays so to the end: then what left the
    // filter is cleaned.
    const float finalState = _mm256_cvtss_f32 (state);
    if (! (std::abs (finalState) <= FLT_MAX))
        for (int k = 0; k < n; ++k)
            samples[k] = skFiniteOrZero (samples[k]);

    v.filterState = skFlushTinyOrInvalid (finalState);
}

// The limiter, the C library's tanhf bits
void limit (float* samples, int n) noexcept
{
    int k = 0;
    for (; k + 4 <= n; k += 4)
        _mm_storeu_ps (samples + k, sk_exact::tanhf4 (_mm_loadu_ps (samples + k)));
    for (; k < n; ++k)
        samples[k] = sk_exact::tanhf (samples[k]);
}

__attribute__ ((target ("avx2")))
void limitExactAvx2 (float* samples, int n) noexcept
{
    int k = 0;
    for (; k + 8 <= n; k += 8)
        _mm256_storeu_ps (samples + k, sk_exact::tanhf8 (_mm256_loadu_ps (samples + k)));
    limit (samples + k, n - k);
}

// AVX2 machines: the fast tanh
__attribute__ ((target ("avx2,fma")))
void limitAvx2 (float* samples, int n) noexcept
{
    int k = 0;
    for (; k + 8 <= n; k += 8)
        _mm256_storeu_ps (samples + k, kestrane::fastTanh8 (_mm256_loadu_ps (samples + k)));
    limit (samples + k, n - k);
}

void processSlice (SK_ShimmerPitchShifter& p, float* samples, int n, bool exact) noexcept
{
    using Osc = sonderik::SK_QuadratureOsc;
    const Geometry geometry (p);
    alignas (32) float w1[slice], w2[slice];
    Reads reads;

    // The wobble oscillators
    {
        auto& lfo1 = p.lfos[0];
        auto& lfo2 = p.lfos[1];
        KestraneTableRun::runPair (lfo1, lfo1.getTable (Osc::sine), w1, lfo2, lfo2.getTable (Osc::sine), w2, n);
    }

    auto& line1 = p.lines[0];
    auto& line2 = p.lines[1];
    Heads heads { p.headPosition1, p.headPosition2, p.gain1, p.gain2, line1.smoothedDelay, line2.smoothedDelay,
                  line1.targetDelay, line2.targetDelay, line1.writeIndex };

    auto& filter = p.outputFilter;
    Voice voice { p.headSum, p.smoothedSum, filter.state, line1.lastInput, line1.lastOutput, line2.lastOutput };

    if (hasAvx2 && ! exact && heads.index >= 0 && heads.index + n <= geometry.size)
    {
        // lanes past the end repeat the last frame
        for (int k = n; k < ((n + 7) & ~7); ++k)
        {
            w1[k] = w1[n - 1];
            w2[k] = w2[n - 1];
        }

        fusedAvx2 (geometry, heads, voice, w1, w2, line1.buffer.data(), line2.buffer.data(), p.mix, filter.g, filter.G, samples, n);
    }
    else
    {
        if (! (hasAvx2 && positionsAvx2 (geometry, heads, w1, w2, reads, n)))
            positions (geometry, heads, w1, w2, reads, n);

        const float reach = 8.0f + 1.0f;

        if (hasAvx2 && ! reads.anyDirect && reads.lowest >= reach && reads.highest <= (float) geometry.size - reach)
            audioAvx2 (reads, voice, line1.buffer.data(), line2.buffer.data(), p.mix, filter.g, filter.G, samples, n, exact);
        else
            audio (reads, voice, line1.buffer.data(), line2.buffer.data(), p.mix, filter.g, filter.G, samples, n);
    }

    // The limiter feeds nothing back.
    if (hasAvx2 && exact)
        limitExactAvx2 (samples, n);
    else if (hasAvx2)
        limitAvx2 (samples, n);
    else
        limit (samples, n);

    line1.writeIndex = line2.writeIndex = heads.index;
    line1.smoothedDelay = heads.smoothed1;
    line2.smoothedDelay = heads.smoothed2;
    line1.targetDelay = heads.target1;
    line2.targetDelay = heads.target2;
    line1.lastInput = line2.lastInput = voice.lastInput;
    line1.lastOutput = voice.out1;
    line2.lastOutput = voice.out2;

    p.headPosition1 = heads.head1;
    p.headPosition2 = heads.head2;
    p.gain1 = heads.gain1;
    p.gain2 = heads.gain2;
    p.headSum = voice.headSum;
    p.smoothedSum = voice.smoothedSum;
    filter.state = voice.filterState;
}
}

void KestraneShimmerBlock::process (SK_ShimmerPitchShifter& p, float* samples, int count, bool exact) noexcept
{
    const auto& lines = p.lines;

    if (count <= 0)
        return;

    // A run of a few frames (a feedback loop shorter than a block runs frame
    // by frame) costs less in the library's form than in the passes.
    if (count < 4 || ! (lines[0].size == lines[1].size && lines[0].writeIndex == lines[1].writeIndex && lines[0].size > 2 * slice))
    {
        skShimmerProcessBlock (p, samples, count);
        return;
    }

    for (int start = 0; start < count; start += slice)
        processSlice (p, samples + start, std::min (slice, count - start), exact);

    p.output = samples[count - 1];
}
