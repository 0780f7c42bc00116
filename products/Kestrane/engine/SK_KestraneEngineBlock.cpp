// Block form of the engine's frame. Frames run in sub-blocks: the parts that do
// not depend on the memory (input stage, oscillators, smoothers, tap times) run
// first for the whole sub-block, then the taps are read as runs of frames and
// the loop written. A run ends before any frame whose tap would read a sample
// written earlier in the same run, so every read sees what a frame-by-frame
// engine sees; a loop shorter than a run is therefore still computed frame by
// frame. Delay times and read positions keep processSample's roundings (a
// delay time off by one unit in the last place would move a tap audibly);
// with exactBits every other step does too, so the two give the same bits,
// otherwise AVX2/FMA machines take the faster steps exactBits describes.
#include "SK_KestraneEngine.h"
#include "KestraneShimmerBlock.h"
#include "KestraneTableRun.h"
#include "KestraneDelayLanes.h"
#include "KestraneFastTanh8.h"
#include "KestraneLaneSpan.h"
#include "SK_ExactAtanLanes.h"
#include "SK_Denormals.h"
#include "SK_ExactTanhLanes.h"
#include "SK_ExactTanhLanes8.h"
#include "SK_QuadratureOsc.h"
#include "SK_SimdClones.h"
#include "SK_SmoothedDelayWrite.h"
#include "SK_WrapIndex.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <immintrin.h>

namespace
{
constexpr float invalidLimit = -9.94626945e17f;

// count ticks of a smoother into out. One at rest (a tick gives its value
// back) gives that value for every tick: it is not stepped, its value is
// left in out[0] only, and the result is true.
bool tickOrHold (SK_SmoothedGain& s, float* out, int count) noexcept
{
    const float next = skFlushTinyOrInvalid (s.target * s.complement + s.value * s.coefficient);

    if (next == s.value)
    {
        out[0] = next;
        return true;
    }

    for (int k = 0; k < count; ++k)
        out[k] = s.tick();
    return false;
}

// Three biquads in series over n frames, pipelined across lanes: lane j runs
// section j two frames behind lane j - 1, so a section's output has two
// iterations to reach the next lane and the lanes' steps overlap. Each lane
// takes processSample's steps; the tiny/invalid flush of the states moves to
// the end of the run (off the per-frame chain), and an output that is not
// finite leaves as 0. With toFloat a section's output is rounded to float
// before the next takes it.
typedef double SK_Lanes4 __attribute__ ((vector_size (32)));
typedef float SK_FloatLanes4 __attribute__ ((vector_size (16)));
typedef long long SK_Masks4 __attribute__ ((vector_size (32)));

SK_SIMD_CLONES_EXACT
void zeroNonFinite (double* out, int n) noexcept
{
    for (int k = 0; k < n; ++k)
        out[k] = std::abs (out[k]) <= DBL_MAX ? out[k] : 0.0;
}

// A cascade's three sections as the lanes of one vector, each a frame behind
// the one before: lead in and lead out, shared by the plain and the fused run.
// Kept out of line so they never take the fused run's contractions.
struct CascadeLanes
{
    SK_BiquadFilter* sections[3];
    bool toFloat;
    SK_Lanes4 older, newer, a0, a1, a2, b1, b2, z1, z2;

    double between (double v) const noexcept { return toFloat ? (double) (float) v : v; }
};

// False when the run is too short for lanes; then it has run frame by frame.
[[gnu::noinline]] bool startCascade (CascadeLanes& c, const double* in, double* out, int n) noexcept
{
    auto& f0 = *c.sections[0];
    auto& f1 = *c.sections[1];
    auto& f2 = *c.sections[2];

    if (n < 5)
    {
        for (int k = 0; k < n; ++k)
            out[k] = f2.processSample (c.between (f1.processSample (c.between (f0.processSample (in[k])))));
        zeroNonFinite (out, n);
        return false;
    }

    // Lead in: section 0 runs frames 0..3, section 1 frames 0..1.
    const double s00 = c.between (f0.processSample (in[0]));
    const double s01 = c.between (f0.processSample (in[1]));
    const double s02 = c.between (f0.processSample (in[2]));
    const double s03 = c.between (f0.processSample (in[3]));
    const double s10 = c.between (f1.processSample (s00));
    const double s11 = c.between (f1.processSample (s01));

    // The lanes' outputs of the iterations t - 2 and t - 1
    c.older = SK_Lanes4 { s02, s10, 0.0, 0.0 };
    c.newer = SK_Lanes4 { s03, s11, 0.0, 0.0 };
    c.a0 = c.a1 = c.a2 = c.b1 = c.b2 = c.z1 = c.z2 = SK_Lanes4 {};

    for (int j = 0; j < 3; ++j)
    {
        const auto& f = *c.sections[j];
        c.a0[j] = f.a0; c.a1[j] = f.a1; c.a2[j] = f.a2; c.b1[j] = f.b1; c.b2[j] = f.b2;
        c.z1[j] = f.z1; c.z2[j] = f.z2;
    }

    return true;
}

[[gnu::noinline]] void finishCascade (CascadeLanes& c, double* out, int n) noexcept
{
    for (int j = 0; j < 3; ++j)
    {
        c.sections[j]->z1 = skFlushTinyOrInvalid (c.z1[j]);
        c.sections[j]->z2 = skFlushTinyOrInvalid (c.z2[j]);
    }

    // Lead out: section 1 finishes two frames, section 2 four.
    auto& f1 = *c.sections[1];
    auto& f2 = *c.sections[2];
    const double s1a = c.between (f1.processSample (c.older[0]));
    const double s1b = c.between (f1.processSample (c.newer[0]));
    out[n - 4] = f2.processSample (c.older[1]);
    out[n - 3] = f2.processSample (c.newer[1]);
    out[n - 2] = f2.processSample (s1a);
    out[n - 1] = f2.processSample (s1b);

    zeroNonFinite (out, n);
}

SK_SIMD_CLONES_EXACT
void runCascade (SK_BiquadFilter& f0, SK_BiquadFilter& f1, SK_BiquadFilter& f2, const double* in, double* out,
                 int n, bool toFloat) noexcept
{
    CascadeLanes c { { &f0, &f1, &f2 }, toFloat, {}, {}, {}, {}, {}, {}, {}, {}, {} };

    if (! startCascade (c, in, out, n))
        return;

    const SK_Lanes4 a0 = c.a0, a1 = c.a1, a2 = c.a2, b1 = c.b1, b2 = c.b2;
    SK_Lanes4 z1 = c.z1, z2 = c.z2, older = c.older, newer = c.newer;

    for (int t = 4; t < n; ++t)
    {
        const SK_Lanes4 x { in[t], older[0], older[1], 0.0 };
        const SK_Lanes4 y = x * a0 + z1;
        z1 = x * a1 + z2 - b1 * y;
        z2 = x * a2 - b2 * y;

        out[t - 4] = y[2];
        older = newer;
        newer = toFloat ? __builtin_convertvector (__builtin_convertvector (y, SK_FloatLanes4), SK_Lanes4) : y;
    }

    c.z1 = z1; c.z2 = z2; c.older = older; c.newer = newer;
    finishCascade (c, out, n);
}

// runCascade on AVX2/FMA machines: the states' updates fused (one rounding
// fewer each, a shorter chain from frame to frame); y keeps its separate
// multiply and add, which is the shorter path from z1.
__attribute__ ((target ("avx2,fma"), optimize ("fp-contract=off")))
void runCascadeFused (SK_BiquadFilter& f0, SK_BiquadFilter& f1, SK_BiquadFilter& f2, const double* in, double* out,
                 int n, bool toFloat) noexcept
{
    CascadeLanes c { { &f0, &f1, &f2 }, toFloat, {}, {}, {}, {}, {}, {}, {}, {}, {} };

    if (! startCascade (c, in, out, n))
        return;

    const SK_Lanes4 a0 = c.a0, a1 = c.a1, a2 = c.a2, b1 = c.b1, b2 = c.b2;
    SK_Lanes4 z1 = c.z1, z2 = c.z2, older = c.older, newer = c.newer;

    for (int t = 4; t < n; ++t)
    {
        const SK_Lanes4 x { in[t], older[0], older[1], 0.0 };
        const SK_Lanes4 y = (SK_Lanes4) _mm256_add_pd ((__m256d) (x * a0), (__m256d) z1);
        z1 = (SK_Lanes4) _mm256_fnmadd_pd ((__m256d) b1, (__m256d) y, _mm256_fmadd_pd ((__m256d) x, (__m256d) a1, (__m256d) z2));
        z2 = (SK_Lanes4) _mm256_fnmadd_pd ((__m256d) b2, (__m256d) y, (__m256d) (x * a2));

        out[t - 4] = y[2];
        older = newer;
        newer = toFloat ? __builtin_convertvector (__builtin_convertvector (y, SK_FloatLanes4), SK_Lanes4) : y;
    }

    c.z1 = z1; c.z2 = z2; c.older = older; c.newer = newer;
    finishCascade (c, out, n);
}

// Lowest and highest delay of a tap over a sub-block; not valid once one is
// not a number.
struct Span
{
    float lo, hi;
    bool valid;
};

Span spanOf (const float* delays, int count) noexcept
{
    __m128 bad = _mm_setzero_ps();
    __m128 lo = _mm_set1_ps (delays[0]), hi = lo;
    int k = 0;

    for (; k + 4 <= count; k += 4)
    {
        const __m128 d = _mm_loadu_ps (delays + k);
        bad = _mm_or_ps (bad, _mm_cmpunord_ps (d, d));
        lo = _mm_min_ps (lo, d);
        hi = _mm_max_ps (hi, d);
    }

    for (; k < count; ++k)
    {
        const __m128 d = _mm_set1_ps (delays[k]);
        bad = _mm_or_ps (bad, _mm_cmpunord_ps (d, d));
        lo = _mm_min_ps (lo, d);
        hi = _mm_max_ps (hi, d);
    }

    lo = _mm_min_ps (lo, _mm_movehl_ps (lo, lo));
    lo = _mm_min_ss (lo, _mm_shuffle_ps (lo, lo, 1));
    hi = _mm_max_ps (hi, _mm_movehl_ps (hi, hi));
    hi = _mm_max_ss (hi, _mm_shuffle_ps (hi, hi, 1));
    return { _mm_cvtss_f32 (lo), _mm_cvtss_f32 (hi), _mm_movemask_ps (bad) == 0 };
}

// Decided when the library loads, so the audio thread never waits on a guard.
bool detectAvx2() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
}

const bool hasAvx2 = detectAvx2();

// The loop's limiter: tanhf of the sum rounded to float, four or eight lanes,
// then clamped to [-1, 1] in double.
void limitLoop (const double* loop, double* limited, int k, int end) noexcept
{
    alignas (16) float out[4];

    for (; k + 4 <= end; k += 4)
    {
        const __m128 v = _mm_movelh_ps (_mm_cvtpd_ps (_mm_loadu_pd (loop + k)), _mm_cvtpd_ps (_mm_loadu_pd (loop + k + 2)));
        _mm_store_ps (out, sk_exact::tanhf4 (v));
        for (int i = 0; i < 4; ++i)
            limited[k + i] = std::clamp ((double) out[i], -1.0, 1.0);
    }
    for (; k < end; ++k)
        limited[k] = std::clamp ((double) sk_exact::tanhf ((float) loop[k]), -1.0, 1.0);
}

__attribute__ ((target ("avx2")))
void limitLoopExactAvx2 (const double* loop, double* limited, int k, int end) noexcept
{
    const __m256d low = _mm256_set1_pd (-1.0), high = _mm256_set1_pd (1.0);

    // std::clamp's order: below the low end first, then above the high end
    auto clamp = [low, high] (__m256d v) __attribute__ ((target ("avx2")))
    {
        v = _mm256_blendv_pd (v, low, _mm256_cmp_pd (v, low, _CMP_LT_OQ));
        return _mm256_blendv_pd (v, high, _mm256_cmp_pd (high, v, _CMP_LT_OQ));
    };

    for (; k + 8 <= end; k += 8)
    {
        const __m256 v = _mm256_set_m128 (_mm256_cvtpd_ps (_mm256_loadu_pd (loop + k + 4)), _mm256_cvtpd_ps (_mm256_loadu_pd (loop + k)));
        const __m256 t = sk_exact::tanhf8 (v);
        _mm256_storeu_pd (limited + k, clamp (_mm256_cvtps_pd (_mm256_castps256_ps128 (t))));
        _mm256_storeu_pd (limited + k + 4, clamp (_mm256_cvtps_pd (_mm256_extractf128_ps (t, 1))));
    }
    limitLoop (loop, limited, k, end);
}

// AVX2 machines: the fast tanh, already within [-1, 1] (so no clamp).
__attribute__ ((target ("avx2,fma")))
void limitLoopAvx2 (const double* loop, double* limited, int k, int end) noexcept
{
    for (; k + 8 <= end; k += 8)
    {
        const __m256 v = _mm256_set_m128 (_mm256_cvtpd_ps (_mm256_loadu_pd (loop + k + 4)), _mm256_cvtpd_ps (_mm256_loadu_pd (loop + k)));
        const __m256 t = kestrane::fastTanh8 (v);
        _mm256_storeu_pd (limited + k, _mm256_cvtps_pd (_mm256_castps256_ps128 (t)));
        _mm256_storeu_pd (limited + k + 4, _mm256_cvtps_pd (_mm256_extractf128_ps (t, 1)));
    }
    limitLoop (loop, limited, k, end);
}

// The pre-delay over a sub-block with SK_SmoothedDelayWriteRun::process's
// bits: the two glides first (they do not depend on the audio), the read
// indices on lanes, then the reads and writes. False, with nothing changed,
// where the lanes cannot stand in for the frame-by-frame form.
__attribute__ ((target ("avx2")))
bool preDelayRunAvx2 (SK_SmoothedDelayWriteRun& line, SK_SmoothedGain& glide, double fs, const float* in, float* out,
                      int count) noexcept
{
    constexpr int n8max = 128;
    alignas (32) float d[n8max], f[n8max];
    alignas (32) int pre[n8max], i0[n8max], i1[n8max], slot[n8max];

    if (count > n8max || count <= 0 || line.size <= 0)
        return false;

    // The glides, unguarded (checked on the lanes). A settled time glide
    // gives its value at every tick.
    SK_SmoothedGain ms = glide;
    float smoothed = line.smoothed, target = line.target;
    const float settled = skFlushTinyOrInvalid (ms.target * ms.complement + ms.value * ms.coefficient);
    const float c = line.coefficient, cc = line.complement;

    if (settled == ms.value)
    {
        // A delay glide that gives its value back at one step does at every step.
        target = (float) ((double) settled * fs * 0.001);
        const float next = c * smoothed + cc * target;

        if (next == smoothed)
        {
            const __m256 settledDelay = _mm256_set1_ps (smoothed);
            for (int k = 0; k < count; k += 8)
                _mm256_store_ps (d + k, settledDelay);
        }
        else
            for (int k = 0; k < count; ++k)
                d[k] = smoothed = c * smoothed + cc * target;
    }
    else
    {
        for (int k = 0; k < count; ++k)
        {
            target = (float) ((double) ms.tick() * fs * 0.001);
            d[k] = smoothed = c * smoothed + cc * target;
        }
    }

    int index = line.writeIndex;
    const int size = line.size;
    if (index >= 0 && index + count <= size)
    {
        const __m256i steps = _mm256_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7);
        for (int k = 0; k < count; k += 8)
        {
            const __m256i at = _mm256_add_epi32 (_mm256_set1_epi32 (index + k), steps);
            _mm256_store_si256 ((__m256i*) (pre + k), at);
            _mm256_store_si256 ((__m256i*) (slot + k), at);
        }
        index += count;
    }
    else
    {
        for (int k = 0; k < count; ++k)
        {
            pre[k] = index;
            if (index >= size || index < 0)
                index = ((index % size) + size) % size;
            slot[k] = index;
            ++index;
        }
    }

    const int n8 = (count + 7) & ~7;
    for (int k = count; k < n8; ++k)
    {
        d[k] = d[count - 1];
        pre[k] = pre[count - 1];
    }

    kestrane::LaneChecks checks (d[0], size);
    for (int k = 0; k < n8; k += 8)
        kestrane::locateLanes (checks, d, pre, k, i0, i1, f);

    if (_mm256_movemask_ps (checks.bad) != 0 || ! _mm256_testz_si256 (checks.outside, checks.outside))
        return false;

    float* data = line.data;
    float lastInput = line.lastInput, lastOutput = line.lastOutput;
    int k = 0;

    // Eight frames' reads gathered at once where every read lies at least
    // eight frames behind the write: no read meets a write of its group.
    __m128 l = _mm_min_ps (_mm256_castps256_ps128 (checks.lowest), _mm256_extractf128_ps (checks.lowest, 1));
    __m128 h = _mm_max_ps (_mm256_castps256_ps128 (checks.highest), _mm256_extractf128_ps (checks.highest, 1));
    l = _mm_min_ps (l, _mm_movehl_ps (l, l));
    l = _mm_min_ss (l, _mm_shuffle_ps (l, l, 1));
    h = _mm_max_ps (h, _mm_movehl_ps (h, h));
    h = _mm_max_ss (h, _mm_shuffle_ps (h, h, 1));
    const float reach = 8.0f + 1.0f;

    if (_mm256_movemask_ps (checks.direct) == 0 && _mm_cvtss_f32 (l) >= reach && _mm_cvtss_f32 (h) <= (float) size - reach)
    {
        const __m256 one = _mm256_set1_ps (1.0f), zero = _mm256_setzero_ps();
        const __m256i steps = _mm256_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7), oneBack = _mm256_set1_epi32 (1);
        alignas (32) float written[8], read[8];

        for (; k + 8 <= count; k += 8)
        {
            const __m256 x = _mm256_loadu_ps (in + k);
            const __m256 inputs = _mm256_sub_ps (_mm256_add_ps (x, one), one);
            const __m256 fr = _mm256_load_ps (f + k);
            const __m256i lower = _mm256_load_si256 ((const __m256i*) (i0 + k));
            const __m256i upper = _mm256_load_si256 ((const __m256i*) (i1 + k));

            // A settled delay reads eight neighbouring pairs: two loads give
            // what the gathers would.
            const int base = i1[k];
            const __m256i ramp = _mm256_add_epi32 (_mm256_set1_epi32 (base), steps);
            const __m256i same = _mm256_and_si256 (_mm256_cmpeq_epi32 (upper, ramp),
                                                   _mm256_cmpeq_epi32 (lower, _mm256_sub_epi32 (ramp, oneBack)));
            const bool straight = base >= 1 && base + 8 <= size && _mm256_movemask_epi8 (same) == -1;

            const __m256 older = straight ? _mm256_loadu_ps (data + base - 1) : _mm256_i32gather_ps (data, lower, 4);
            const __m256 newer = straight ? _mm256_loadu_ps (data + base) : _mm256_i32gather_ps (data, upper, 4);
            const __m256 v = _mm256_add_ps (_mm256_mul_ps (_mm256_sub_ps (one, fr), older), _mm256_mul_ps (fr, newer));
            const __m256 toWrite = _mm256_add_ps (_mm256_mul_ps (v, zero), inputs);
            _mm256_storeu_ps (out + k, v);
            _mm256_store_ps (read, v);

            // Eight slots without a wrap take one store.
            if (slot[k + 7] == slot[k] + 7)
            {
                _mm256_storeu_ps (data + slot[k], toWrite);
            }
            else
            {
                _mm256_store_ps (written, toWrite);
                for (int i = 0; i < 8; ++i)
                    data[slot[k + i]] = written[i];
            }

            lastOutput = read[7];
        }

        if (k > 0)
        {
            float guarded = in[k - 1] + 1.0f;
            skKeepValue (guarded);
            lastInput = guarded - 1.0f;
        }
    }

    for (; k < count; ++k)
    {
        const float x = in[k];
        float guarded = x + 1.0f;
        skKeepValue (guarded);
        lastInput = guarded - 1.0f;

        lastOutput = ! (d[k] > 0.0001f) ? x : (1.0f - f[k]) * data[i0[k]] + f[k] * data[i1[k]];
        out[k] = lastOutput;
        data[slot[k]] = lastOutput * 0.0f + lastInput;
    }

    glide = ms;
    line.smoothed = smoothed;
    line.target = target;
    line.writeIndex = index;
    line.lastInput = lastInput;
    line.lastOutput = lastOutput;
    return true;
}

// The lanes of the diffusion times: eight triangles, then sixteen smoothers
// (even diffusers first). Frame k's sixteen delays go to frames[k].
struct DiffuserLanes
{
    float *phase, *increment, *value, *coefficient, *complement, *raw;
    float *base, *delay, *dCoefficient, *dComplement, *target;
    double rate;
    float depthMs, floorMs;
    float wholeSamplesPerMs;   // rate / 1000 where that is a whole number, else 0
};

// (float) ((double) ms * rate * 0.001) for a float ms is ms * (rate / 1000)
// rounded once to float where rate / 1000 is a whole number r: ms * rate is
// exact in double, 0.001 is off by 2.1e-17 of itself, less than half a unit in
// the last place of the exact double ms * r, so the double product is ms * r
// and one float multiply gives the same rounding.
float wholeSamplesPerMsOf (double rate) noexcept
{
    const double r = rate / 1000.0;
    return r >= 1.0 && r < 65536.0 && r == std::floor (r) && r * 1000.0 == rate ? (float) r : 0.0f;
}

void stepDiffuserLanes (DiffuserLanes& L, float (*frames)[16], int count) noexcept
{
    float *phase = L.phase, *increment = L.increment, *value = L.value, *coefficient = L.coefficient,
          *complement = L.complement, *raw = L.raw;
    float *base = L.base, *delay = L.delay, *dCoefficient = L.dCoefficient, *dComplement = L.dComplement,
          *target = L.target;

    const __m128 one = _mm_set1_ps (1.0f), two = _mm_set1_ps (2.0f), four = _mm_set1_ps (4.0f);
    const __m128 signBit = _mm_set1_ps (-0.0f), tiny = _mm_set1_ps (1.0e-30f), huge = _mm_set1_ps (FLT_MAX);
    const __m128 depth = _mm_set1_ps (L.depthMs), floor = _mm_set1_ps (L.floorMs);
    const __m128d rate = _mm_set1_pd (L.rate), perMs = _mm_set1_pd (0.001);

    auto flush = [&] (__m128 v)
    {
        const __m128 a = _mm_andnot_ps (signBit, v);
        return _mm_and_ps (v, _mm_and_ps (_mm_cmpge_ps (a, tiny), _mm_cmple_ps (a, huge)));
    };

    auto toSamples = [&] (__m128 ms)
    {
        const __m128d lo = _mm_mul_pd (_mm_mul_pd (_mm_cvtps_pd (ms), rate), perMs);
        const __m128d hi = _mm_mul_pd (_mm_mul_pd (_mm_cvtps_pd (_mm_movehl_ps (ms, ms)), rate), perMs);
        return _mm_movelh_ps (_mm_cvtpd_ps (lo), _mm_cvtpd_ps (hi));
    };

    __m128 p[2], inc[2], v[2], c[2], cc[2], r[2];
    __m128 b[4], d[4], dc[4], dcc[4], t[4];

    for (int h = 0; h < 2; ++h)
    {
        p[h] = _mm_load_ps (phase + 4 * h);
        inc[h] = _mm_load_ps (increment + 4 * h);
        v[h] = _mm_load_ps (value + 4 * h);
        c[h] = _mm_load_ps (coefficient + 4 * h);
        cc[h] = _mm_load_ps (complement + 4 * h);
        r[h] = _mm_load_ps (raw + 4 * h);
    }

    for (int q = 0; q < 4; ++q)
    {
        b[q] = _mm_load_ps (base + 4 * q);
        d[q] = _mm_load_ps (delay + 4 * q);
        dc[q] = _mm_load_ps (dCoefficient + 4 * q);
        dcc[q] = _mm_load_ps (dComplement + 4 * q);
        t[q] = _mm_load_ps (target + 4 * q);
    }


    for (int k = 0; k < count; ++k)
    {
        for (int h = 0; h < 2; ++h)
        {
            __m128 ph = _mm_add_ps (p[h], inc[h]);
            ph = _mm_sub_ps (ph, _mm_and_ps (_mm_cmpgt_ps (ph, one), four));
            p[h] = ph;
            r[h] = _mm_sub_ps (_mm_andnot_ps (signBit, _mm_sub_ps (two, _mm_andnot_ps (signBit, ph))), one);
            v[h] = flush (_mm_add_ps (_mm_mul_ps (r[h], cc[h]), _mm_mul_ps (v[h], c[h])));

            const __m128 swing = _mm_mul_ps (depth, v[h]);
            t[h] = toSamples (_mm_max_ps (_mm_add_ps (b[h], swing), floor));
            t[h + 2] = toSamples (_mm_max_ps (_mm_sub_ps (b[h + 2], swing), floor));
        }

        for (int q = 0; q < 4; ++q)
        {
            d[q] = flush (_mm_add_ps (_mm_mul_ps (t[q], dcc[q]), _mm_mul_ps (d[q], dc[q])));
            _mm_store_ps (frames[k] + 4 * q, d[q]);
        }
    }

    for (int h = 0; h < 2; ++h)
    {
        _mm_store_ps (phase + 4 * h, p[h]);
        _mm_store_ps (value + 4 * h, v[h]);
        _mm_store_ps (raw + 4 * h, r[h]);
    }

    for (int q = 0; q < 4; ++q)
    {
        _mm_store_ps (delay + 4 * q, d[q]);
        _mm_store_ps (target + 4 * q, t[q]);
    }
}

// stepDiffuserLanes on eight lanes (AVX2 machines; no fused multiply-add,
// same bits), with the delays written straight to one row per lane
// (rows[0..7] the even lanes, rows[8..15] the odd), eight frames transposed
// at a time in registers, and each lane's lowest and highest delay over the
// run. The smoothers run unflushed through the sub-block and their states
// are flushed at the end: v stays within [-1, 1], a tiny one moves no delay,
// a delay that is tiny reads as 0 does. Not a number in any frame stays in
// the last one, so bad is taken from that (its span is then not used).
// (wholePerMs: the rate is whole samples per ms, so one float multiply turns
// ms into samples; see wholeSamplesPerMsOf)
template <bool wholePerMs>
__attribute__ ((target ("avx2"), always_inline))
inline void stepDiffuserRows (DiffuserLanes& L, float* const* rows, int count, float* lo, float* hi, float* bad) noexcept
{
    const __m256 one = _mm256_set1_ps (1.0f), two = _mm256_set1_ps (2.0f), four = _mm256_set1_ps (4.0f);
    const __m256 signBit = _mm256_set1_ps (-0.0f), tiny = _mm256_set1_ps (1.0e-30f), huge = _mm256_set1_ps (FLT_MAX);
    const __m256 depth = _mm256_set1_ps (L.depthMs), floor = _mm256_set1_ps (L.floorMs);
    const __m256d rate = _mm256_set1_pd (L.rate), perMs = _mm256_set1_pd (0.001);

#define SK_FLUSH8(x) _mm256_and_ps (x, _mm256_and_ps (_mm256_cmp_ps (_mm256_andnot_ps (signBit, x), tiny, _CMP_GE_OQ), \
                                                    _mm256_cmp_ps (_mm256_andnot_ps (signBit, x), huge, _CMP_LE_OQ)))
#define SK_TO_SAMPLES8(ms) _mm256_set_m128 ( \
        _mm256_cvtpd_ps (_mm256_mul_pd (_mm256_mul_pd (_mm256_cvtps_pd (_mm256_extractf128_ps (ms, 1)), rate), perMs)), \
        _mm256_cvtpd_ps (_mm256_mul_pd (_mm256_mul_pd (_mm256_cvtps_pd (_mm256_castps256_ps128 (ms)), rate), perMs)))

    __m256 p = _mm256_loadu_ps (L.phase), inc = _mm256_loadu_ps (L.increment), v = _mm256_loadu_ps (L.value);
    const __m256 c = _mm256_loadu_ps (L.coefficient), cc = _mm256_loadu_ps (L.complement);
    __m256 r = _mm256_loadu_ps (L.raw);
    const __m256 bEven = _mm256_loadu_ps (L.base), bOdd = _mm256_loadu_ps (L.base + 8);
    __m256 dEven = _mm256_loadu_ps (L.delay), dOdd = _mm256_loadu_ps (L.delay + 8);
    const __m256 dcEven = _mm256_loadu_ps (L.dCoefficient), dcOdd = _mm256_loadu_ps (L.dCoefficient + 8);
    const __m256 dccEven = _mm256_loadu_ps (L.dComplement), dccOdd = _mm256_loadu_ps (L.dComplement + 8);
    __m256 tEven = _mm256_loadu_ps (L.target), tOdd = _mm256_loadu_ps (L.target + 8);

    const __m256 perMsFloat = _mm256_set1_ps (L.wholeSamplesPerMs);

    auto step = [&] () __attribute__ ((target ("avx2"), always_inline))
    {
        const __m256 ph0 = _mm256_add_ps (p, inc);
        const __m256 ph = _mm256_blendv_ps (ph0, _mm256_sub_ps (ph0, four), _mm256_cmp_ps (ph0, one, _CMP_GT_OQ));
        p = ph;
        r = _mm256_sub_ps (_mm256_andnot_ps (signBit, _mm256_sub_ps (two, _mm256_andnot_ps (signBit, ph))), one);
        v = _mm256_add_ps (_mm256_mul_ps (r, cc), _mm256_mul_ps (v, c));

        const __m256 swing = _mm256_mul_ps (depth, v);
        const __m256 up = _mm256_max_ps (_mm256_add_ps (bEven, swing), floor);
        const __m256 down = _mm256_max_ps (_mm256_sub_ps (bOdd, swing), floor);

        if (wholePerMs)
        {
            tEven = _mm256_mul_ps (up, perMsFloat);
            tOdd = _mm256_mul_ps (down, perMsFloat);
        }
        else
        {
            tEven = SK_TO_SAMPLES8 (up);
            tOdd = SK_TO_SAMPLES8 (down);
        }

        dEven = _mm256_add_ps (_mm256_mul_ps (tEven, dccEven), _mm256_mul_ps (dEven, dcEven));
        dOdd = _mm256_add_ps (_mm256_mul_ps (tOdd, dccOdd), _mm256_mul_ps (dOdd, dcOdd));
    };

    // Eight frames of eight lanes to eight rows of eight frames
    auto transposeStore = [] (const __m256* f, float* const* out, int k) __attribute__ ((target ("avx2"), always_inline))
    {
        __m256 t[8], u[8];
        for (int i = 0; i < 8; i += 2)
        {
            t[i] = _mm256_unpacklo_ps (f[i], f[i + 1]);
            t[i + 1] = _mm256_unpackhi_ps (f[i], f[i + 1]);
        }
        for (int i = 0; i < 8; i += 4)
        {
            u[i] = _mm256_shuffle_ps (t[i], t[i + 2], 0x44);
            u[i + 1] = _mm256_shuffle_ps (t[i], t[i + 2], 0xEE);
            u[i + 2] = _mm256_shuffle_ps (t[i + 1], t[i + 3], 0x44);
            u[i + 3] = _mm256_shuffle_ps (t[i + 1], t[i + 3], 0xEE);
        }
        for (int i = 0; i < 4; ++i)
        {
            _mm256_storeu_ps (out[i] + k, _mm256_permute2f128_ps (u[i], u[i + 4], 0x20));
            _mm256_storeu_ps (out[i + 4] + k, _mm256_permute2f128_ps (u[i], u[i + 4], 0x31));
        }
    };

    __m256 lowEven = dEven, highEven = dEven, lowOdd = dOdd, highOdd = dOdd;
    bool first = true;
    int k = 0;

    for (; k + 8 <= count; k += 8)
    {
        __m256 even[8], odd[8];

        for (int i = 0; i < 8; ++i)
        {
            step();
            even[i] = dEven;
            odd[i] = dOdd;
        }

        if (first)
        {
            lowEven = highEven = even[0];
            lowOdd = highOdd = odd[0];
            first = false;
        }

        for (int i = 0; i < 8; ++i)
        {
            lowEven = _mm256_min_ps (lowEven, even[i]);
            highEven = _mm256_max_ps (highEven, even[i]);
            lowOdd = _mm256_min_ps (lowOdd, odd[i]);
            highOdd = _mm256_max_ps (highOdd, odd[i]);
        }

        transposeStore (even, rows, k);
        transposeStore (odd, rows + 8, k);
    }

    for (; k < count; ++k)
    {
        step();

        if (first)
        {
            lowEven = highEven = dEven;
            lowOdd = highOdd = dOdd;
            first = false;
        }

        lowEven = _mm256_min_ps (lowEven, dEven);
        highEven = _mm256_max_ps (highEven, dEven);
        lowOdd = _mm256_min_ps (lowOdd, dOdd);
        highOdd = _mm256_max_ps (highOdd, dOdd);

        alignas (32) float e[8], o[8];
        _mm256_store_ps (e, dEven);
        _mm256_store_ps (o, dOdd);
        for (int i = 0; i < 8; ++i)
        {
            rows[i][k] = e[i];
            rows[i + 8][k] = o[i];
        }
    }

    _mm256_storeu_ps (lo, lowEven);
    _mm256_storeu_ps (lo + 8, lowOdd);
    _mm256_storeu_ps (hi, highEven);
    _mm256_storeu_ps (hi + 8, highOdd);
    _mm256_storeu_ps (bad, _mm256_cmp_ps (dEven, dEven, _CMP_UNORD_Q));
    _mm256_storeu_ps (bad + 8, _mm256_cmp_ps (dOdd, dOdd, _CMP_UNORD_Q));

    v = SK_FLUSH8 (v);
    dEven = SK_FLUSH8 (dEven);
    dOdd = SK_FLUSH8 (dOdd);
    _mm256_storeu_ps (L.phase, p);
    _mm256_storeu_ps (L.value, v);
    _mm256_storeu_ps (L.raw, r);
    _mm256_storeu_ps (L.delay, dEven);
    _mm256_storeu_ps (L.delay + 8, dOdd);
    _mm256_storeu_ps (L.target, tEven);
    _mm256_storeu_ps (L.target + 8, tOdd);
#undef SK_FLUSH8
#undef SK_TO_SAMPLES8
}

__attribute__ ((target ("avx2")))
void stepDiffuserRowsAvx2 (DiffuserLanes& L, float* const* rows, int count, float* lo, float* hi, float* bad) noexcept
{
    if (L.wholeSamplesPerMs > 0.0f)
        stepDiffuserRows<true> (L, rows, count, lo, hi, bad);
    else
        stepDiffuserRows<false> (L, rows, count, lo, hi, bad);
}

// The first frame from k on (up to end) whose delay leaves [lo, hi).
int endOfRange (const float* delays, int k, int end, float lo, float hi) noexcept
{
    const __m128 low = _mm_set1_ps (lo), high = _mm_set1_ps (hi);

    for (; k + 4 <= end; k += 4)
    {
        const __m128 d = _mm_loadu_ps (delays + k);
        const int inside = _mm_movemask_ps (_mm_and_ps (_mm_cmpge_ps (d, low), _mm_cmplt_ps (d, high)));
        if (inside != 0xf)
            return k + __builtin_ctz ((unsigned) ~inside);
    }

    while (k < end && delays[k] >= lo && delays[k] < hi)
        ++k;
    return k;
}

// Reads of a run whose delays share one whole part: the newer samples are
// consecutive in memory, so are the older ones.
SK_SIMD_CLONES_EXACT
void readConsecutive (const float* __restrict newer, const float* __restrict delays, float* __restrict values,
                      float whole, int count) noexcept
{
    for (int k = 0; k < count; ++k)
    {
        const float frac = delays[k] - whole;
        values[k] = frac * newer[k - 1] + (1.0f - frac) * newer[k];
    }
}

// readConsecutive for a delay that holds still: one fraction for the run.
SK_SIMD_CLONES_EXACT
void readConsecutiveSteady (const float* __restrict newer, float frac, float* __restrict values, int count) noexcept
{
    const float rest = 1.0f - frac;

    for (int k = 0; k < count; ++k)
        values[k] = frac * newer[k - 1] + rest * newer[k];
}

// readConsecutive for delays whose whole part is `whole` or whole + 1: the
// newer sample of frame k is newer[k] or newer[k - 1]. Eight frames at a time
// (AVX2 machines, no fused multiply-add: the same bits).
__attribute__ ((target ("avx2")))
void readAcrossOneAvx2 (const float* newer, const float* delays, float* values, int whole, int count) noexcept
{
    const __m256i next = _mm256_set1_epi32 (whole + 1);
    const __m256 one = _mm256_set1_ps (1.0f);
    int k = 0;

    for (; k + 8 <= count; k += 8)
    {
        const __m256 d = _mm256_loadu_ps (delays + k);
        const __m256i w = _mm256_cvttps_epi32 (d);
        const __m256 later = _mm256_castsi256_ps (_mm256_cmpeq_epi32 (w, next));
        const __m256 frac = _mm256_sub_ps (d, _mm256_cvtepi32_ps (w));
        const __m256 a = _mm256_loadu_ps (newer + k), b = _mm256_loadu_ps (newer + k - 1), c = _mm256_loadu_ps (newer + k - 2);
        const __m256 n = _mm256_blendv_ps (a, b, later);
        const __m256 o = _mm256_blendv_ps (b, c, later);
        _mm256_storeu_ps (values + k, _mm256_add_ps (_mm256_mul_ps (frac, o), _mm256_mul_ps (_mm256_sub_ps (one, frac), n)));
    }

    for (; k < count; ++k)
    {
        const int w = (int) delays[k];
        const float frac = delays[k] - (float) w;
        const float* p = newer - (w - whole);
        values[k] = frac * p[k - 1] + (1.0f - frac) * p[k];
    }
}

// Steps 10 and 11 and the output of step 17 for a run of frames, as lanes
// over the frames, each sum in processSample's order.
constexpr int rowLength = 128;

SK_SIMD_CLONES_EXACT
void sumReflections (const float* values, const bool* on, const float* gain, const float* mix,
                     float* __restrict outL, float* __restrict outR, int k0, int k1) noexcept
{
    for (int k = k0; k < k1; ++k)
        outL[k] = outR[k] = 0.0f;

    for (int n = 0; n < 8; ++n)
    {
        if (! on[n])
            continue;

        const float* v = values + n * rowLength;
        float* out = (n & 1) == 0 ? outL : outR;
        const float g = gain[n];

        for (int k = k0; k < k1; ++k)
            out[k] += v[k] * g * mix[k];
    }
}

// sumReflections eight frames at a time with the sums kept in registers
// across the taps (AVX2 machines; same adds in the same order, no fused
// multiply-add, same bits); the frames left over go through sumReflections.
// A steady mix: mix[0] holds every frame's (the caller leaves no frames over).
__attribute__ ((target ("avx2")))
void sumReflectionsAvx2 (const float* values, const bool* on, const float* gain, const float* mix, bool steadyMix,
                         float* __restrict outL, float* __restrict outR, int k0, int k1) noexcept
{
    int k = k0;

    for (; k + 8 <= k1; k += 8)
    {
        const __m256 m = steadyMix ? _mm256_set1_ps (mix[0]) : _mm256_loadu_ps (mix + k);
        __m256 sum[2] = { _mm256_setzero_ps(), _mm256_setzero_ps() };

        for (int n = 0; n < 8; ++n)
        {
            if (! on[n])
                continue;

            const __m256 v = _mm256_loadu_ps (values + n * rowLength + k);
            sum[n & 1] = _mm256_add_ps (sum[n & 1], _mm256_mul_ps (_mm256_mul_ps (v, _mm256_set1_ps (gain[n])), m));
        }

        _mm256_storeu_ps (outL + k, sum[0]);
        _mm256_storeu_ps (outR + k, sum[1]);
    }

    if (k < k1)
        sumReflections (values, on, gain, mix, outL, outR, k, k1);
}

SK_SIMD_CLONES_EXACT
void sumDiffusers (const float* values, const float* amounts, const float* on,
                   double* __restrict dL, double* __restrict dR, int k0, int k1) noexcept
{
    constexpr double invalid = (double) invalidLimit;

    for (int k = k0; k < k1; ++k)
        dL[k] = dR[k] = 0.0;

    for (int j = 0; j < 8; ++j)
    {
        const float* a = amounts + j * rowLength;
        const float* vl = values + 2 * j * rowLength;
        const float* vr = vl + rowLength;
        const float onL = on[2 * j], onR = on[2 * j + 1];

        for (int k = k0; k < k1; ++k)
        {
            const double l = dL[k] + (double) (vl[k] * a[k] * onL);
            const double r = dR[k] + (double) (vr[k] * a[k] * onR);
            dL[k] = l <= invalid ? 0.0 : l;
            dR[k] = r <= invalid ? 0.0 : r;
        }
    }
}

// sumDiffusers eight frames at a time with the sums kept in registers across
// the diffusers (AVX2 machines; the same adds in the same order, no fused
// multiply-add, same bits). Steady amounts: each row's first frame holds the
// amount of every frame. Returns the frames done.
template <bool steadyAmounts>
__attribute__ ((target ("avx2"), always_inline))
inline int sumDiffuserGroupsAvx2 (const float* values, const float* amounts, const float* on,
                                  double* __restrict dL, double* __restrict dR, int k, int k1) noexcept
{
    const __m256d invalid = _mm256_set1_pd ((double) invalidLimit);

    for (; k + 8 <= k1; k += 8)
    {
        __m256d l0 = _mm256_setzero_pd(), l1 = l0, r0 = l0, r1 = l0;

        for (int j = 0; j < 8; ++j)
        {
            const float* vl = values + 2 * j * rowLength + k;
            const __m256 a = steadyAmounts ? _mm256_set1_ps (amounts[j * rowLength])
                                           : _mm256_loadu_ps (amounts + j * rowLength + k);
            const __m256 pl = _mm256_mul_ps (_mm256_mul_ps (_mm256_loadu_ps (vl), a), _mm256_set1_ps (on[2 * j]));
            const __m256 pr = _mm256_mul_ps (_mm256_mul_ps (_mm256_loadu_ps (vl + rowLength), a), _mm256_set1_ps (on[2 * j + 1]));

            l0 = _mm256_add_pd (l0, _mm256_cvtps_pd (_mm256_castps256_ps128 (pl)));
            l1 = _mm256_add_pd (l1, _mm256_cvtps_pd (_mm256_extractf128_ps (pl, 1)));
            r0 = _mm256_add_pd (r0, _mm256_cvtps_pd (_mm256_castps256_ps128 (pr)));
            r1 = _mm256_add_pd (r1, _mm256_cvtps_pd (_mm256_extractf128_ps (pr, 1)));

            // l <= invalid ? 0 : l (a NaN stays)
            l0 = _mm256_andnot_pd (_mm256_cmp_pd (l0, invalid, _CMP_LE_OQ), l0);
            l1 = _mm256_andnot_pd (_mm256_cmp_pd (l1, invalid, _CMP_LE_OQ), l1);
            r0 = _mm256_andnot_pd (_mm256_cmp_pd (r0, invalid, _CMP_LE_OQ), r0);
            r1 = _mm256_andnot_pd (_mm256_cmp_pd (r1, invalid, _CMP_LE_OQ), r1);
        }

        _mm256_storeu_pd (dL + k, l0);
        _mm256_storeu_pd (dL + k + 4, l1);
        _mm256_storeu_pd (dR + k, r0);
        _mm256_storeu_pd (dR + k + 4, r1);
    }

    return k;
}

// The frames left over go through sumDiffusers (the caller leaves none with
// steady amounts).
__attribute__ ((target ("avx2")))
void sumDiffusersAvx2 (const float* values, const float* amounts, bool steadyAmounts, const float* on,
                       double* __restrict dL, double* __restrict dR, int k0, int k1) noexcept
{
    const int k = steadyAmounts ? sumDiffuserGroupsAvx2<true> (values, amounts, on, dL, dR, k0, k1)
                                : sumDiffuserGroupsAvx2<false> (values, amounts, on, dL, dR, k0, k1);

    if (k < k1)
        sumDiffusers (values, amounts, on, dL, dR, k, k1);
}

SK_SIMD_CLONES_EXACT
void mixOutput (float* __restrict left, float* __restrict right, const float* echo, bool echoOn, const float* pan,
                float w, const float* erL, const float* erR, const double* dL, const double* dR,
                const float* wet, const float* dry, const float* inL, const float* inR, int k0, int k1) noexcept
{
    for (int k = k0; k < k1; ++k)
    {
        const float e = echoOn ? echo[k] : 0.0f;
        const float eL = pan[k] * e;
        const float eR = (1.0f - pan[k]) * e;
        left[k] = (float) ((double) wet[2 * k] * ((double) (w * eL + (1.0f - w) * e + erL[k]) + dL[k])
                           + (double) (dry[2 * k] * inL[k]));
        right[k] = (float) ((double) wet[2 * k + 1] * ((double) (w * eR + (1.0f - w) * e + erR[k]) + dR[k])
                            + (double) (dry[2 * k + 1] * inR[k]));
    }
}

// mixOutput four frames at a time (AVX2 machines; no fused multiply-add, same
// bits); the frames left over go through mixOutput.
template <bool steadyLevels>
__attribute__ ((target ("avx2"), always_inline))
inline int mixGroupsAvx2 (float* __restrict left, float* __restrict right, const float* echo, bool echoOn, const float* pan,
                    float w, const float* erL, const float* erR, const double* dL, const double* dR,
                    const float* wet, const float* dry, const float* inL, const float* inR, int k0, int k1) noexcept
{
    const __m128 one = _mm_set1_ps (1.0f), width = _mm_set1_ps (w), rest = _mm_set1_ps (1.0f - w);
    int k = k0;

    for (; k + 4 <= k1; k += 4)
    {
        const __m128 e = echoOn ? _mm_loadu_ps (echo + k) : _mm_setzero_ps();
        const __m128 p = _mm_loadu_ps (pan + k);
        const __m128 eL = _mm_mul_ps (p, e);
        const __m128 eR = _mm_mul_ps (_mm_sub_ps (one, p), e);
        const __m128 shared = _mm_mul_ps (rest, e);
        const __m128 aL = _mm_add_ps (_mm_add_ps (_mm_mul_ps (width, eL), shared), _mm_loadu_ps (erL + k));
        const __m128 aR = _mm_add_ps (_mm_add_ps (_mm_mul_ps (width, eR), shared), _mm_loadu_ps (erR + k));

        __m128 wetL, wetR, dryL, dryR;

        if (steadyLevels)
        {
            wetL = wetR = _mm_set1_ps (wet[0]);
            dryL = dryR = _mm_set1_ps (dry[0]);
        }
        else
        {
            const __m128 w0 = _mm_loadu_ps (wet + 2 * k), w1 = _mm_loadu_ps (wet + 2 * k + 4);
            const __m128 d0 = _mm_loadu_ps (dry + 2 * k), d1 = _mm_loadu_ps (dry + 2 * k + 4);
            wetL = _mm_shuffle_ps (w0, w1, 0x88);
            wetR = _mm_shuffle_ps (w0, w1, 0xdd);
            dryL = _mm_shuffle_ps (d0, d1, 0x88);
            dryR = _mm_shuffle_ps (d0, d1, 0xdd);
        }

        const __m256d l = _mm256_add_pd (_mm256_mul_pd (_mm256_cvtps_pd (wetL), _mm256_add_pd (_mm256_cvtps_pd (aL), _mm256_loadu_pd (dL + k))),
                                         _mm256_cvtps_pd (_mm_mul_ps (dryL, _mm_loadu_ps (inL + k))));
        const __m256d r = _mm256_add_pd (_mm256_mul_pd (_mm256_cvtps_pd (wetR), _mm256_add_pd (_mm256_cvtps_pd (aR), _mm256_loadu_pd (dR + k))),
                                         _mm256_cvtps_pd (_mm_mul_ps (dryR, _mm_loadu_ps (inR + k))));
        _mm_storeu_ps (left + k, _mm256_cvtpd_ps (l));
        _mm_storeu_ps (right + k, _mm256_cvtpd_ps (r));
    }

    return k;
}

// Steady levels: wet[0] and dry[0] hold every tick's level (the caller leaves
// no frames over for mixOutput then).
__attribute__ ((target ("avx2")))
void mixOutputAvx2 (float* __restrict left, float* __restrict right, const float* echo, bool echoOn, const float* pan,
                    float w, const float* erL, const float* erR, const double* dL, const double* dR,
                    const float* wet, const float* dry, bool steadyLevels, const float* inL, const float* inR,
                    int k0, int k1) noexcept
{
    const int k = steadyLevels ? mixGroupsAvx2<true> (left, right, echo, echoOn, pan, w, erL, erR, dL, dR, wet, dry, inL, inR, k0, k1)
                               : mixGroupsAvx2<false> (left, right, echo, echoOn, pan, w, erL, erR, dL, dR, wet, dry, inL, inR, k0, k1);

    if (k < k1)
        mixOutput (left, right, echo, echoOn, pan, w, erL, erR, dL, dR, wet, dry, inL, inR, k, k1);
}

// The high-pass run's lead in and lead out, shared by its plain and fused
// forms (neither multiplies, so the fused form's contractions cannot reach them).
inline void clampedSums (const double* dL, const double* dR, double* out, int k0, int k1) noexcept
{
    for (int k = k0; k < k1; ++k)
        out[k] = std::clamp (dL[k] + dR[k], -1.0, 1.0);
}

inline void finishHighPass (SK_BiquadFilter& hp, __m128d z1, __m128d z2, double* out, int k0, int k1) noexcept
{
    hp.z1 = skFlushTinyOrInvalid (_mm_cvtsd_f64 (z1));
    hp.z2 = skFlushTinyOrInvalid (_mm_cvtsd_f64 (z2));
    zeroNonFinite (out + k0, k1 - k0);
}

// Step 14's high-pass over a run: the clamped sum of the two diffusion sums
// through SK_BiquadFilter::processSample's steps.
SK_SIMD_CLONES_EXACT
void highPassRun (SK_BiquadFilter& hp, const double* dL, const double* dR, double* out, int k0, int k1) noexcept
{
    clampedSums (dL, dR, out, k0, k1);

    const __m128d a0 = _mm_set_sd (hp.a0), a1 = _mm_set_sd (hp.a1), a2 = _mm_set_sd (hp.a2);
    const __m128d b1 = _mm_set_sd (hp.b1), b2 = _mm_set_sd (hp.b2);
    __m128d z1 = _mm_set_sd (hp.z1), z2 = _mm_set_sd (hp.z2);

    // The states' flush waits for the end of the run (off the per-frame
    // chain); an output that is not finite leaves as 0.
    for (int k = k0; k < k1; ++k)
    {
        const __m128d x = _mm_set_sd (out[k]);
        const __m128d y = _mm_add_sd (_mm_mul_sd (x, a0), z1);
        z1 = _mm_sub_sd (_mm_add_sd (_mm_mul_sd (x, a1), z2), _mm_mul_sd (b1, y));
        z2 = _mm_sub_sd (_mm_mul_sd (x, a2), _mm_mul_sd (b2, y));
        out[k] = _mm_cvtsd_f64 (y);
    }

    finishHighPass (hp, z1, z2, out, k0, k1);
}

// highPassRun on AVX2/FMA machines: the state updates fused.
__attribute__ ((target ("avx2,fma"), optimize ("fp-contract=off")))
void highPassRunFused (SK_BiquadFilter& hp, const double* dL, const double* dR, double* out, int k0, int k1) noexcept
{
    clampedSums (dL, dR, out, k0, k1);

    const __m128d a0 = _mm_set_sd (hp.a0), a1 = _mm_set_sd (hp.a1), a2 = _mm_set_sd (hp.a2);
    const __m128d b1 = _mm_set_sd (hp.b1), b2 = _mm_set_sd (hp.b2);
    __m128d z1 = _mm_set_sd (hp.z1), z2 = _mm_set_sd (hp.z2);

    for (int k = k0; k < k1; ++k)
    {
        const __m128d x = _mm_set_sd (out[k]);
        const __m128d y = _mm_add_sd (_mm_mul_sd (x, a0), z1);
        z1 = _mm_fnmadd_sd (b1, y, _mm_fmadd_sd (x, a1, z2));
        z2 = _mm_fnmadd_sd (b2, y, _mm_mul_sd (x, a2));
        out[k] = _mm_cvtsd_f64 (y);
    }

    finishHighPass (hp, z1, z2, out, k0, k1);
}

// The states of three biquads run as lanes 0..2 of one vector, flushed.
__attribute__ ((target ("avx2,fma"), optimize ("fp-contract=off"), always_inline)) inline
void storeLaneStates (__m256d z1, __m256d z2, SK_BiquadFilter& f0, SK_BiquadFilter& f1, SK_BiquadFilter& f2) noexcept
{
    alignas (32) double s1[4], s2[4];
    _mm256_store_pd (s1, z1);
    _mm256_store_pd (s2, z2);
    f0.z1 = skFlushTinyOrInvalid (s1[0]); f0.z2 = skFlushTinyOrInvalid (s2[0]);
    f1.z1 = skFlushTinyOrInvalid (s1[1]); f1.z2 = skFlushTinyOrInvalid (s2[1]);
    f2.z1 = skFlushTinyOrInvalid (s1[2]); f2.z2 = skFlushTinyOrInvalid (s2[2]);
}

// The two cut shelves and the loop's high-pass in one pass, as the lanes of
// one vector with runCascadeFused's and highPassRunFused's steps: lane 0 the
// low shelf, lane 1 the high shelf a few frames behind on lane 0's output
// rounded to float, lane 2 the high-pass on the clamped sum of the diffusion
// sums. Three independent chains share each iteration. A lane outside its
// frames keeps its states; the states' flush waits for the end, and an output
// that is not finite leaves as 0. With env given, the swell's follower runs
// along (a fourth chain, processSample's float steps, unflushed).
struct SwellFollowerRun
{
    float* env;
    float complement, coefficient, value, rectified;
};

__attribute__ ((target ("avx2,fma"), optimize ("fp-contract=off")))
void runShelvesAndHighPassFused (SK_BiquadFilter& low, SK_BiquadFilter& high, SK_BiquadFilter& hp, const double* reduced,
                                 const double* dL, const double* dR, double* shelved, double* passed, int n,
                                 SwellFollowerRun& swell) noexcept
{
    // The high-pass lane's inputs first, four at a time (std::clamp's choices:
    // a value that is not a number stays)
    alignas (32) double toPass[rowLength];
    const __m256d low1 = _mm256_set1_pd (-1.0), high1 = _mm256_set1_pd (1.0);
    int k = 0;
    for (; k + 4 <= n; k += 4)
        _mm256_store_pd (toPass + k, _mm256_min_pd (high1, _mm256_max_pd (low1, _mm256_add_pd (_mm256_loadu_pd (dL + k), _mm256_loadu_pd (dR + k)))));
    for (; k < n; ++k)
        toPass[k] = std::clamp (dL[k] + dR[k], -1.0, 1.0);

    float value = swell.value, rectified = swell.rectified;
    const float cc = swell.complement, c0 = swell.coefficient;
    float* const env = swell.env;

    const __m256d a0 = _mm256_setr_pd (low.a0, high.a0, hp.a0, 0.0), a1 = _mm256_setr_pd (low.a1, high.a1, hp.a1, 0.0);
    const __m256d a2 = _mm256_setr_pd (low.a2, high.a2, hp.a2, 0.0), b1 = _mm256_setr_pd (low.b1, high.b1, hp.b1, 0.0);
    const __m256d b2 = _mm256_setr_pd (low.b2, high.b2, hp.b2, 0.0);
    __m256d z1 = _mm256_setr_pd (low.z1, high.z1, hp.z1, 0.0), z2 = _mm256_setr_pd (low.z2, high.z2, hp.z2, 0.0);
    // Lane 1 runs lag frames behind lane 0: the rounded output it takes has
    // lag iterations to get there (the float rounding is a long step).
    constexpr int lag = 4;
    __m256d back[lag];   // lane 0's rounded outputs, the newest first
    for (auto& v : back)
        v = _mm256_setzero_pd();

    auto shift = [&] (__m256d y) __attribute__ ((target ("avx2,fma"), always_inline))
    {
        for (int i = lag - 1; i > 0; --i)
            back[i] = back[i - 1];
        back[0] = _mm256_cvtps_pd (_mm256_cvtpd_ps (y));
    };

    auto input = [&] (int t) __attribute__ ((target ("avx2,fma"), always_inline))
    {
        const double in = t < n ? reduced[t] : 0.0;
        const double h = t < n ? toPass[t] : 0.0;
        // { in, lane 0 lag iterations back, h, 0 }
        const __m256d shifted = _mm256_permute4x64_pd (back[lag - 1], 0x00);
        return _mm256_blend_pd (_mm256_blend_pd (shifted, _mm256_set1_pd (in), 0x1), _mm256_set1_pd (h), 0xc);
    };

    auto emit = [&] (int t, __m256d y) __attribute__ ((target ("avx2,fma"), always_inline))
    {
        const __m128d upper = _mm256_extractf128_pd (y, 1);
        if (t < n)
            passed[t] = _mm_cvtsd_f64 (upper);
        if (t >= lag)
        {
            const float out = (float) _mm_cvtsd_f64 (_mm_unpackhi_pd (_mm256_castpd256_pd128 (y), _mm256_castpd256_pd128 (y)));
            shelved[t - lag] = (double) out;

            if (env != nullptr)
            {
                // (the follower takes the output as it leaves: 0 where not finite)
                rectified = std::abs (out) <= FLT_MAX ? std::abs (out) : 0.0f;
                value = rectified * cc + value * c0;
                env[t - lag] = value;
            }
        }
        shift (y);
    };

    auto masked = [&] (int t) __attribute__ ((target ("avx2,fma"), always_inline))
    {
        const __m256d x = input (t);
        const __m256d y = _mm256_add_pd (_mm256_mul_pd (x, a0), z1);
        const __m256d n1 = _mm256_fnmadd_pd (b1, y, _mm256_fmadd_pd (x, a1, z2));
        const __m256d n2 = _mm256_fnmadd_pd (b2, y, _mm256_mul_pd (x, a2));
        const double first = t < n ? -1.0 : 0.0, second = t >= lag && t < n + lag ? -1.0 : 0.0;
        const __m256d active = _mm256_setr_pd (first, second, first, 0.0);
        z1 = _mm256_blendv_pd (z1, n1, active);
        z2 = _mm256_blendv_pd (z2, n2, active);
        emit (t, y);
    };

    int t = 0;
    for (; t < std::min (lag, n); ++t)
        masked (t);

    // The frames where every lane runs, without the lead's conditions
    auto plain = [&] (int u, bool follow) __attribute__ ((target ("avx2,fma"), always_inline))
    {
        const __m256d shifted = _mm256_permute4x64_pd (back[lag - 1], 0x00);
        const double h = toPass[u];
        const __m256d x = _mm256_blend_pd (_mm256_blend_pd (shifted, _mm256_set1_pd (reduced[u]), 0x1), _mm256_set1_pd (h), 0xc);
        const __m256d y = _mm256_add_pd (_mm256_mul_pd (x, a0), z1);
        z1 = _mm256_fnmadd_pd (b1, y, _mm256_fmadd_pd (x, a1, z2));
        z2 = _mm256_fnmadd_pd (b2, y, _mm256_mul_pd (x, a2));

        passed[u] = _mm_cvtsd_f64 (_mm256_extractf128_pd (y, 1));
        const float out = (float) _mm_cvtsd_f64 (_mm_unpackhi_pd (_mm256_castpd256_pd128 (y), _mm256_castpd256_pd128 (y)));
        shelved[u - lag] = (double) out;

        if (follow)
        {
            rectified = std::abs (out) <= FLT_MAX ? std::abs (out) : 0.0f;
            value = rectified * cc + value * c0;
            env[u - lag] = value;
        }

        shift (y);
    };

    if (env != nullptr)
        for (; t < n; ++t)
            plain (t, true);
    else
        for (; t < n; ++t)
            plain (t, false);

    for (; t < n + lag; ++t)
        masked (t);

    storeLaneStates (z1, z2, low, high, hp);

    zeroNonFinite (shelved, n);
    zeroNonFinite (passed, n);
    swell.value = value;
    swell.rectified = rectified;
}

// runCascadeFused for three sections in double (the equaliser), with its
// lead in and lead out on the same lanes: lane j runs section j two frames
// behind lane j - 1, and a lane outside its frames keeps its states.
__attribute__ ((target ("avx2,fma"), optimize ("fp-contract=off")))
void runEqualiserFused (SK_BiquadFilter& f0, SK_BiquadFilter& f1, SK_BiquadFilter& f2, const double* in, double* out,
                        int n) noexcept
{
    const __m256d a0 = _mm256_setr_pd (f0.a0, f1.a0, f2.a0, 0.0), a1 = _mm256_setr_pd (f0.a1, f1.a1, f2.a1, 0.0);
    const __m256d a2 = _mm256_setr_pd (f0.a2, f1.a2, f2.a2, 0.0), b1 = _mm256_setr_pd (f0.b1, f1.b1, f2.b1, 0.0);
    const __m256d b2 = _mm256_setr_pd (f0.b2, f1.b2, f2.b2, 0.0);
    __m256d z1 = _mm256_setr_pd (f0.z1, f1.z1, f2.z1, 0.0), z2 = _mm256_setr_pd (f0.z2, f1.z2, f2.z2, 0.0);
    __m256d older = _mm256_setzero_pd(), newer = older;

    // { in[t], lane 0 and lane 1 two iterations back, 0 }
    auto input = [&] (int t) __attribute__ ((target ("avx2,fma"), always_inline))
    {
        const __m256d shifted = _mm256_permute4x64_pd (older, 0x90);
        return _mm256_blend_pd (_mm256_blend_pd (shifted, _mm256_set1_pd (t < n ? in[t] : 0.0), 0x1), _mm256_setzero_pd(), 0x8);
    };

    auto emit = [&] (int t, __m256d y) __attribute__ ((target ("avx2,fma"), always_inline))
    {
        if (t >= 4)
            out[t - 4] = _mm_cvtsd_f64 (_mm256_extractf128_pd (y, 1));
        older = newer;
        newer = y;
    };

    auto masked = [&] (int t) __attribute__ ((target ("avx2,fma"), always_inline))
    {
        const __m256d x = input (t);
        const __m256d y = _mm256_add_pd (_mm256_mul_pd (x, a0), z1);
        const __m256d n1 = _mm256_fnmadd_pd (b1, y, _mm256_fmadd_pd (x, a1, z2));
        const __m256d n2 = _mm256_fnmadd_pd (b2, y, _mm256_mul_pd (x, a2));
        auto on = [t, n] (int lag) { return t >= lag && t < n + lag ? -1.0 : 0.0; };
        const __m256d active = _mm256_setr_pd (on (0), on (2), on (4), 0.0);
        z1 = _mm256_blendv_pd (z1, n1, active);
        z2 = _mm256_blendv_pd (z2, n2, active);
        emit (t, y);
    };

    int t = 0;
    for (; t < std::min (4, n); ++t)
        masked (t);

    for (; t < n; ++t)
    {
        const __m256d x = input (t);
        const __m256d y = _mm256_add_pd (_mm256_mul_pd (x, a0), z1);
        z1 = _mm256_fnmadd_pd (b1, y, _mm256_fmadd_pd (x, a1, z2));
        z2 = _mm256_fnmadd_pd (b2, y, _mm256_mul_pd (x, a2));
        emit (t, y);
    }

    for (; t < n + 4; ++t)
        masked (t);

    storeLaneStates (z1, z2, f0, f1, f2);

    zeroNonFinite (out, n);
}

// The arctangent of small floats (|x| <= 0.25, where the loop's bent sum
// lives) on eight lanes, AVX2/FMA machines: its series to the eleventh power
// (the rest below 5e-9 of x), within a few units in the last place of atanf.
// False, with nothing written, when some value lies outside (or is not a
// number); then the caller takes the exact lanes.
__attribute__ ((target ("avx2,fma")))
bool smallAtanAvx2 (float* values, int n) noexcept
{
    const __m256 signBit = _mm256_set1_ps (-0.0f), limit = _mm256_set1_ps (0.25f);
    __m256 outside = _mm256_setzero_ps();
    int k = 0;

    for (; k + 8 <= n; k += 8)
        outside = _mm256_or_ps (outside, _mm256_cmp_ps (_mm256_andnot_ps (signBit, _mm256_loadu_ps (values + k)), limit, _CMP_NLE_UQ));
    for (; k < n; ++k)
        if (! (std::abs (values[k]) <= 0.25f))
            return false;
    if (_mm256_movemask_ps (outside) != 0)
        return false;

    const __m256 c3 = _mm256_set1_ps (-1.0f / 3.0f), c5 = _mm256_set1_ps (1.0f / 5.0f), c7 = _mm256_set1_ps (-1.0f / 7.0f);
    const __m256 c9 = _mm256_set1_ps (1.0f / 9.0f), c11 = _mm256_set1_ps (-1.0f / 11.0f);

    auto atan8 = [&] (__m256 x) __attribute__ ((target ("avx2,fma"), always_inline))
    {
        const __m256 z = _mm256_mul_ps (x, x);
        __m256 p = _mm256_fmadd_ps (c11, z, c9);
        p = _mm256_fmadd_ps (p, z, c7);
        p = _mm256_fmadd_ps (p, z, c5);
        p = _mm256_fmadd_ps (p, z, c3);
        return _mm256_fmadd_ps (_mm256_mul_ps (x, z), p, x);
    };

    for (k = 0; k + 8 <= n; k += 8)
        _mm256_storeu_ps (values + k, atan8 (_mm256_loadu_ps (values + k)));

    if (k < n)
    {
        alignas (32) float rest[8] {};
        std::copy (values + k, values + n, rest);
        _mm256_store_ps (rest, atan8 (_mm256_load_ps (rest)));
        std::copy (rest, rest + (n - k), values + k);
    }

    return true;
}

// The memory read of readDelayAt for delays inside the memory, frame k's write
// index being at + k (at most one length past the end).
void readRun (const float* memory, int capacity, int at, const float* delays, float* values, int k0, int k1) noexcept
{
    for (int k = k0; k < k1; ++k)
    {
        const float d = delays[k];
        const int whole = (int) d;
        const float frac = d - (float) whole;
        int newer = at + k - whole;
        newer += newer < 0 ? capacity : 0;
        newer -= newer >= capacity ? capacity : 0;
        const int older = newer > 0 ? newer - 1 : capacity - 1;
        values[k] = frac * memory[older] + (1.0f - frac) * memory[newer];
    }
}

// readRun for a run in which every delay lies inside the memory and at
// least a sub-block back, eight frames at a time with gathered samples
// (AVX2 machines, no fused multiply-add: the same bits). Frames left over
// go through readRun.
__attribute__ ((target ("avx2")))
void readGatheredAvx2 (const float* memory, int capacity, int at, const float* delays, float* values, int count) noexcept
{
    const __m256i size = _mm256_set1_epi32 (capacity), last = _mm256_set1_epi32 (capacity - 1);
    const __m256i steps = _mm256_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7), zero = _mm256_setzero_si256();
    const __m256 one = _mm256_set1_ps (1.0f);
    int k = 0;

    for (; k + 8 <= count; k += 8)
    {
        const __m256 d = _mm256_loadu_ps (delays + k);
        const __m256i whole = _mm256_cvttps_epi32 (d);
        const __m256 frac = _mm256_sub_ps (d, _mm256_cvtepi32_ps (whole));
        __m256i newer = _mm256_sub_epi32 (_mm256_add_epi32 (_mm256_set1_epi32 (at + k), steps), whole);
        newer = _mm256_add_epi32 (newer, _mm256_and_si256 (_mm256_cmpgt_epi32 (zero, newer), size));
        newer = _mm256_sub_epi32 (newer, _mm256_andnot_si256 (_mm256_cmpgt_epi32 (size, newer), size));
        const __m256i older = _mm256_blendv_epi8 (last, _mm256_sub_epi32 (newer, _mm256_set1_epi32 (1)),
                                                  _mm256_cmpgt_epi32 (newer, zero));
        __m256 o, n;

        // Eight reads within 24 samples (a delay moving by less than two
        // samples a frame): three loads, the gathers' values.
        const int base = _mm_cvtsi128_si32 (_mm256_castsi256_si128 (older));
        const __m256i from = _mm256_set1_epi32 (base), reach = _mm256_set1_epi32 (23);
        const __m256i relOlder = _mm256_sub_epi32 (older, from), relNewer = _mm256_sub_epi32 (newer, from);
        const __m256i farthest = _mm256_max_epu32 (relOlder, relNewer);

        if (base + 24 <= capacity && _mm256_movemask_epi8 (_mm256_cmpeq_epi32 (_mm256_min_epu32 (farthest, reach), farthest)) == -1)
        {
            const __m256 v0 = _mm256_loadu_ps (memory + base), v1 = _mm256_loadu_ps (memory + base + 8);
            const __m256 v2 = _mm256_loadu_ps (memory + base + 16);
            o = kestrane::pickLanes (v0, v1, v2, relOlder);
            n = kestrane::pickLanes (v0, v1, v2, relNewer);
        }
        else
        {
            o = _mm256_i32gather_ps (memory, older, 4);
            n = _mm256_i32gather_ps (memory, newer, 4);
        }

        _mm256_storeu_ps (values + k, _mm256_add_ps (_mm256_mul_ps (frac, o), _mm256_mul_ps (_mm256_sub_ps (one, frac), n)));
    }

    if (k < count)
        readRun (memory, capacity, at, delays, values, k, count);
}

// The sixteen diffusion taps read and summed in one pass, eight frames at a
// time: tap j's delays lie in [whole[j], whole[j] + 2) and its newer samples
// start at newer[j] (two frames of room before), those that cross one whole
// sample flagged in `across`. The reads of readConsecutive and
// readAcrossOneAvx2, the sums of sumDiffuserGroupsAvx2 (AVX2 machines, no
// fused multiply-add: the same bits).
template <bool steadyAmounts, bool allOn, bool fast>
__attribute__ ((target ("avx2,fma"), optimize ("fp-contract=off"), always_inline))
inline void readAndSumGroupsAvx2 (const float* const* newer, const float* whole, unsigned across, const float* delays,
                                  const float* amounts, const float* on, double* __restrict dL, double* __restrict dR,
                                  int count) noexcept
{
    const __m256d invalid = _mm256_set1_pd ((double) invalidLimit);
    const __m256 one = _mm256_set1_ps (1.0f);

    // (fast: the blend of the two samples as one fused step, n + frac (o - n))
    auto blend = [one] (__m256 frac, __m256 o, __m256 n) __attribute__ ((target ("avx2,fma"), always_inline))
    {
        return fast ? _mm256_fmadd_ps (frac, _mm256_sub_ps (o, n), n)
                    : _mm256_add_ps (_mm256_mul_ps (frac, o), _mm256_mul_ps (_mm256_sub_ps (one, frac), n));
    };

    auto tap = [&] (int j, int k) __attribute__ ((target ("avx2,fma"), always_inline))
    {
        const float* p = newer[j] + k;
        const __m256 d = _mm256_loadu_ps (delays + j * rowLength + k);

        if (((across >> j) & 1) == 0)
            return blend (_mm256_sub_ps (d, _mm256_set1_ps (whole[j])), _mm256_loadu_ps (p - 1), _mm256_loadu_ps (p));

        const __m256i w = _mm256_cvttps_epi32 (d);
        const __m256 later = _mm256_castsi256_ps (_mm256_cmpeq_epi32 (w, _mm256_set1_epi32 ((int) whole[j] + 1)));
        const __m256 frac = _mm256_sub_ps (d, _mm256_cvtepi32_ps (w));
        const __m256 a = _mm256_loadu_ps (p), b = _mm256_loadu_ps (p - 1), c = _mm256_loadu_ps (p - 2);
        return blend (frac, _mm256_blendv_ps (b, c, later), _mm256_blendv_ps (a, b, later));
    };

    auto widen = [] (__m256 v, __m256d& lo, __m256d& hi) __attribute__ ((target ("avx2,fma"), always_inline))
    {
        lo = _mm256_cvtps_pd (_mm256_castps256_ps128 (v));
        hi = _mm256_cvtps_pd (_mm256_extractf128_ps (v, 1));
    };

    // l <= invalid ? 0 : l (a NaN stays)
    auto guard = [invalid] (__m256d v) __attribute__ ((target ("avx2,fma"), always_inline))
    {
        return _mm256_andnot_pd (_mm256_cmp_pd (v, invalid, _CMP_LE_OQ), v);
    };

    for (int k = 0; k + 8 <= count; k += 8)
    {
        __m256d l0 = _mm256_setzero_pd(), l1 = l0, r0 = l0, r1 = l0;
        __m256 sumL = _mm256_setzero_ps(), sumR = sumL;

        for (int j = 0; j < 8; ++j)
        {
            const __m256 a = steadyAmounts ? _mm256_set1_ps (amounts[j * rowLength])
                                           : _mm256_loadu_ps (amounts + j * rowLength + k);
            // (a switch of 1 multiplies exactly)
            __m256 pl = _mm256_mul_ps (tap (2 * j, k), a), pr = _mm256_mul_ps (tap (2 * j + 1, k), a);
            if (! allOn)
            {
                pl = _mm256_mul_ps (pl, _mm256_set1_ps (on[2 * j]));
                pr = _mm256_mul_ps (pr, _mm256_set1_ps (on[2 * j + 1]));
            }

            if (fast)
            {
                // Summed in single precision, the bound checked once on the sum
                sumL = _mm256_add_ps (sumL, pl);
                sumR = _mm256_add_ps (sumR, pr);
                continue;
            }

            __m256d pl0, pl1, pr0, pr1;
            widen (pl, pl0, pl1);
            widen (pr, pr0, pr1);
            l0 = guard (_mm256_add_pd (l0, pl0));
            l1 = guard (_mm256_add_pd (l1, pl1));
            r0 = guard (_mm256_add_pd (r0, pr0));
            r1 = guard (_mm256_add_pd (r1, pr1));
        }

        if (fast)
        {
            widen (sumL, l0, l1);
            widen (sumR, r0, r1);
            l0 = guard (l0);
            l1 = guard (l1);
            r0 = guard (r0);
            r1 = guard (r1);
        }

        _mm256_storeu_pd (dL + k, l0);
        _mm256_storeu_pd (dL + k + 4, l1);
        _mm256_storeu_pd (dR + k, r0);
        _mm256_storeu_pd (dR + k + 4, r1);
    }
}

// The single precision form tap by tap over 32 frames at a time, the sums
// kept in registers (the same adds in the same order per frame): each tap's
// pointer, whole part and factor are taken once per 32 frames.
template <bool steadyAmounts>
__attribute__ ((target ("avx2,fma"), optimize ("fp-contract=off"), always_inline))
inline void readAndSumTapsAvx2 (const float* const* newer, const float* whole, unsigned across, const float* delays,
                                const float* amounts, const float* on, double* __restrict dL, double* __restrict dR,
                                int count) noexcept
{
    const __m256d invalid = _mm256_set1_pd ((double) invalidLimit);

    for (int k0 = 0; k0 + 32 <= count; k0 += 32)
    {
        __m256 sum[2][4];
        for (auto& side : sum)
            for (auto& v : side)
                v = _mm256_setzero_ps();

        for (int j = 0; j < 16; ++j)
        {
            const float* p = newer[j] + k0;
            const float* d = delays + j * rowLength + k0;
            const float* a = amounts + (j / 2) * rowLength + k0;
            const __m256 w = _mm256_set1_ps (whole[j]), onJ = _mm256_set1_ps (on[j]);
            const __m256 steadyA = _mm256_set1_ps (amounts[(j / 2) * rowLength]);
            const bool acrossJ = ((across >> j) & 1) != 0;
            const __m256i next = _mm256_set1_epi32 ((int) whole[j] + 1);
            __m256* out = sum[j & 1];

            for (int g = 0; g < 4; ++g)
            {
                const __m256 dg = _mm256_loadu_ps (d + 8 * g);
                __m256 v;

                if (! acrossJ)
                {
                    const __m256 o = _mm256_loadu_ps (p + 8 * g - 1), n = _mm256_loadu_ps (p + 8 * g);
                    v = _mm256_fmadd_ps (_mm256_sub_ps (dg, w), _mm256_sub_ps (o, n), n);
                }
                else
                {
                    const __m256i wi = _mm256_cvttps_epi32 (dg);
                    const __m256 later = _mm256_castsi256_ps (_mm256_cmpeq_epi32 (wi, next));
                    const __m256 frac = _mm256_sub_ps (dg, _mm256_cvtepi32_ps (wi));
                    const __m256 x = _mm256_loadu_ps (p + 8 * g), y = _mm256_loadu_ps (p + 8 * g - 1), z = _mm256_loadu_ps (p + 8 * g - 2);
                    const __m256 n = _mm256_blendv_ps (x, y, later), o = _mm256_blendv_ps (y, z, later);
                    v = _mm256_fmadd_ps (frac, _mm256_sub_ps (o, n), n);
                }

                v = _mm256_mul_ps (v, steadyAmounts ? steadyA : _mm256_loadu_ps (a + 8 * g));
                out[g] = _mm256_add_ps (out[g], _mm256_mul_ps (v, onJ));
            }
        }

        for (int g = 0; g < 4; ++g)
        {
            for (int side = 0; side < 2; ++side)
            {
                double* target = (side == 0 ? dL : dR) + k0 + 8 * g;
                const __m256d lo = _mm256_cvtps_pd (_mm256_castps256_ps128 (sum[side][g]));
                const __m256d hi = _mm256_cvtps_pd (_mm256_extractf128_ps (sum[side][g], 1));
                _mm256_storeu_pd (target, _mm256_andnot_pd (_mm256_cmp_pd (lo, invalid, _CMP_LE_OQ), lo));
                _mm256_storeu_pd (target + 4, _mm256_andnot_pd (_mm256_cmp_pd (hi, invalid, _CMP_LE_OQ), hi));
            }
        }
    }
}

// The reflections read and summed in one pass, up to 32 frames at a time
// (AVX2/FMA machines; count a multiple of 8): each tap that is on holds its
// delay, so it reads consecutive samples from newer[n] with one fraction; its
// blend is one fused step, and the sums take sumReflections' adds in its
// order. A frame's bits do not depend on how many go together.
template <bool steadyMix>
__attribute__ ((target ("avx2,fma"), optimize ("fp-contract=off"), always_inline))
inline void readAndSumReflectionsTaps (const float* const* newer, const float* frac, const bool* on, const float* gain,
                                       const float* mix, float* __restrict outL, float* __restrict outR, int count) noexcept
{
    for (int k0 = 0; k0 + 8 <= count; k0 += 32)
    {
        const int groups = std::min (4, (count - k0) / 8);
        __m256 sum[2][4];
        for (auto& side : sum)
            for (auto& v : side)
                v = _mm256_setzero_ps();

        for (int n = 0; n < 8; ++n)
        {
            if (! on[n])
                continue;

            const float* p = newer[n] + k0;
            const __m256 f = _mm256_set1_ps (frac[n]), g = _mm256_set1_ps (gain[n]);
            __m256* out = sum[n & 1];

            for (int i = 0; i < groups; ++i)
            {
                const __m256 o = _mm256_loadu_ps (p + 8 * i - 1), x = _mm256_loadu_ps (p + 8 * i);
                const __m256 v = _mm256_fmadd_ps (f, _mm256_sub_ps (o, x), x);
                const __m256 m = steadyMix ? _mm256_set1_ps (mix[0]) : _mm256_loadu_ps (mix + k0 + 8 * i);
                out[i] = _mm256_add_ps (out[i], _mm256_mul_ps (_mm256_mul_ps (v, g), m));
            }
        }

        for (int i = 0; i < groups; ++i)
        {
            _mm256_storeu_ps (outL + k0 + 8 * i, sum[0][i]);
            _mm256_storeu_ps (outR + k0 + 8 * i, sum[1][i]);
        }
    }
}

__attribute__ ((target ("avx2,fma"), optimize ("fp-contract=off")))
void readAndSumReflectionsAvx2 (const float* const* newer, const float* frac, const bool* on, const float* gain,
                                const float* mix, bool steadyMix, float* outL, float* outR, int count) noexcept
{
    if (steadyMix)
        readAndSumReflectionsTaps<true> (newer, frac, on, gain, mix, outL, outR, count);
    else
        readAndSumReflectionsTaps<false> (newer, frac, on, gain, mix, outL, outR, count);
}

// exact: sumDiffusersAvx2's bits; otherwise (AVX2/FMA machines) the blends
// fused and the sums in single precision.
__attribute__ ((target ("avx2,fma"), optimize ("fp-contract=off")))
void readAndSumDiffusersAvx2 (const float* const* newer, const float* whole, unsigned across, const float* delays,
                              const float* amounts, bool steadyAmounts, const float* on, double* dL, double* dR,
                              int count, bool exact) noexcept
{
    bool allOn = true;
    for (int j = 0; j < 16; ++j)
        allOn = allOn && on[j] == 1.0f;

#define SK_READ_AND_SUM(steady, all, fast) \
    readAndSumGroupsAvx2<steady, all, fast> (newer, whole, across, delays, amounts, on, dL, dR, count)
    if (exact)
    {
        if (steadyAmounts && allOn)  SK_READ_AND_SUM (true, true, false);
        else if (steadyAmounts)      SK_READ_AND_SUM (true, false, false);
        else if (allOn)              SK_READ_AND_SUM (false, true, false);
        else                         SK_READ_AND_SUM (false, false, false);
    }
    else if (count % 32 == 0)
    {
        if (steadyAmounts)
            readAndSumTapsAvx2<true> (newer, whole, across, delays, amounts, on, dL, dR, count);
        else
            readAndSumTapsAvx2<false> (newer, whole, across, delays, amounts, on, dL, dR, count);
    }
    else
    {
        if (steadyAmounts && allOn)  SK_READ_AND_SUM (true, true, true);
        else if (steadyAmounts)      SK_READ_AND_SUM (true, false, true);
        else if (allOn)              SK_READ_AND_SUM (false, true, true);
        else                         SK_READ_AND_SUM (false, false, true);
    }
#undef SK_READ_AND_SUM
}
}

SK_SIMD_CLONES_EXACT
void SK_KestraneEngine::readTap (const float* delays, float* values, int at, int k0, int k1) const noexcept
{
    const float limit = (float) capacity;

    for (int k = k0; k < k1;)
    {
        const float d = delays[k];

        if (! (d >= 0.0f && d < limit))
        {
            values[k] = readDelayAt (at + k > capacity ? at + k - capacity : at + k, d);
            ++k;
            continue;
        }

        // A slowly moving delay keeps its whole part for many frames: the
        // samples it reads there are consecutive.
        const int whole = (int) d;
        const float lo = (float) whole;
        const int end = endOfRange (delays, k + 1, k1, lo, lo + 1.0f);

        int newer = at + k - whole;
        newer += newer < 0 ? capacity : 0;
        newer -= newer >= capacity ? capacity : 0;

        if (newer >= 1 && newer + (end - k) <= capacity)
            readConsecutive (buffer.data() + newer, delays + k, values + k, lo, end - k);
        else
            readRun (buffer.data(), capacity, at, delays, values, k, end);

        k = end;
    }
}

//==============================================================================
void SK_KestraneEngine::processBlock (float* left, float* right, float inputLevel, float feedback, int count) noexcept
{
    const float f = std::min (feedback, feedbackLimit);

    if (capacity < 2 * maxSubBlock)
    {
        for (int k = 0; k < count; ++k)
            processSample (left, right, inputLevel, f, k);
        return;
    }

    for (int start = 0; start < count; start += maxSubBlock)
        processSubBlock (left + start, right + start, inputLevel, f, std::min (maxSubBlock, count - start));
}

// Steps 1 to 6, 8 and 9 of every frame: pan, input, pre-delay, sample-rate
// reduction, cut shelves, swell and the echo time.
SK_SIMD_CLONES_EXACT
void SK_KestraneEngine::runInputStage (float* left, float* right, float inputLevel, int count, bool deferShelves) noexcept
{
    constexpr auto relaxed = std::memory_order_relaxed;
    const double fs = sampleRate.load (relaxed);
    auto& s = scratch;

    panOscillator.increment = panIncrement.load (relaxed);
    preDelaySmoother.target = preDelayTargetMs.load (relaxed);
    const float step = decimationStep.load (relaxed);

    swellFollower.coefficient = swellCoefficient.load (relaxed);
    swellFollower.complement = 1.0f - swellFollower.coefficient;

    modOscillator.increment = modIncrement.load (relaxed);
    const int shape = modShape.load (relaxed);
    const bool echoOn = echoActive.load (relaxed);
    const double depth = modBoost.load (relaxed) ? 80.0 : 8.0;
    const double echoMs = (double) echoTimeMs.load (relaxed);
    const double modDepth = (double) modAmount.load (relaxed);
    float target = echoTarget.load (relaxed);
    const double minimumMs = (double) msPerSample;
    echoSmoother.coefficient = echoSmoothCoefficient.load (relaxed);
    echoSmoother.complement = 1.0f - echoSmoother.coefficient;

    using Osc = sonderik::SK_QuadratureOsc;
    const double* triangleTable = panOscillator.getTable (Osc::triangle);
    const double* modTable = shape >= 0 && shape < Osc::numTables ? modOscillator.getTable (shape) : nullptr;

    // State in locals for the loop (the sample writes could alias members).
    SK_SmoothedGain preDelayGlide = preDelaySmoother, echoGlide = echoSmoother;
    float phase = decimatorPhase, held = decimatorHeld, reduced = decimatorOutput;

    static_assert (maxSubBlock <= KestraneTableRun::maximumSteps, "one run per sub-block");
    // The pan and (for a table shape) the modulation oscillator together
    alignas (32) float modFloats[maxSubBlock];

    if (modTable != nullptr)
        KestraneTableRun::runPair (panOscillator, triangleTable, s.pan, modOscillator, modTable, modFloats, count);
    else
        KestraneTableRun::run (panOscillator, triangleTable, s.pan, count);

    for (int k = 0; k < count; ++k)
        s.pan[k] = (s.pan[k] + 1.0f) * 0.5f;

    for (int k = 0; k < count; ++k)
    {
        const float inL = skFiniteOrZero (inputLevel * left[k]);
        const float inR = skFiniteOrZero (inputLevel * right[k]);
        s.inL[k] = inL;
        s.inR[k] = inR;
        s.x[k] = skFiniteOrZero ((float) ((double) (inL + inR) * 0.5));
    }

    SK_SmoothedDelayWriteRun preDelay (preDelayLine);
    alignas (32) float delayed[maxSubBlock];

    if (! (hasAvx2 && preDelayRunAvx2 (preDelay, preDelayGlide, fs, s.x, delayed, count)))
    {
        for (int k = 0; k < count; ++k)
        {
            const float preDelayMs = preDelayGlide.tick();
            preDelay.target = (float) ((double) preDelayMs * fs * 0.001);
            delayed[k] = preDelay.process (s.x[k], 0.0f);
        }
    }

    // The modulator's values and the echo targets they give
    alignas (32) float targets[maxSubBlock];

    if (echoOn)
    {
        alignas (32) double modValues[maxSubBlock];

        if (modTable != nullptr)
        {
            for (int k = 0; k < count; ++k)
            {
                double ms = echoMs + (double) modFloats[k] * modDepth * depth;
                ms = std::max (ms, minimumMs);
                targets[k] = (float) (ms * fs * 0.001);
            }
        }
        else
        {
            for (int k = 0; k < count; ++k)
            {
                modOscillator.nextValue (shape);
                modValues[k] = modOscillator.value;
            }

            for (int k = 0; k < count; ++k)
            {
                double ms = echoMs + modValues[k] * modDepth * depth;
                ms = std::max (ms, minimumMs);
                targets[k] = (float) (ms * fs * 0.001);
            }
        }

        target = targets[count - 1];
    }
    else
    {
        if (modTable == nullptr)
            for (int k = 0; k < count; ++k)
                modOscillator.nextValue (shape);

        std::fill (targets, targets + count, target);
    }

    // The sample-and-hold and the echo glide are the serial parts (two
    // independent chains in one loop); the blend runs on lanes. The glide
    // runs unflushed; what leaves it is flushed (on lanes), and its state at
    // the end (the flush off the per-frame chain).
    alignas (32) float heldRun[maxSubBlock];
    {
        const float c = echoGlide.coefficient, cc = echoGlide.complement;
        float v = echoGlide.value;

        for (int k = 0; k < count; ++k)
        {
            phase += step;
            if (phase >= 1.0f)
            {
                phase -= 1.0f;
                held = delayed[k];
            }
            heldRun[k] = held;

            v = targets[k] * cc + v * c;
            s.echoDelay[k] = v;
        }

        for (int k = 0; k < count; ++k)
            s.echoDelay[k] = std::max (0.0f, skFlushTinyOrInvalid (s.echoDelay[k]));

        echoGlide.value = skFlushTinyOrInvalid (v);
        echoGlide.target = targets[count - 1];
    }

    double* const reducedRun = s.reduced;

    for (int k = 0; k < count; ++k)
    {
        const float c = delayed[k], h = heldRun[k];
        const float dc = c - h;
        reducedRun[k] = (double) (h * (1.0f - dc) + c * dc);
    }
    reduced = (float) reducedRun[count - 1];

    // The two cut shelves (and a pass-through third lane), unless the caller
    // runs them later with the loop's high-pass
    if (! deferShelves)
    {
        alignas (32) double shelved[maxSubBlock];
        SK_BiquadFilter through;
        if (hasAvx2 && ! exactBits)
            runCascadeFused (lowCut, highCut, through, reducedRun, shelved, count, true);
        else
            runCascade (lowCut, highCut, through, reducedRun, shelved, count, true);

        alignas (32) float env[maxSubBlock];
        applySwell (shelved, count, swellGain.load (std::memory_order_relaxed), nullptr, env);
    }

    preDelay.store();
    preDelaySmoother = preDelayGlide;
    echoSmoother = echoGlide;
    decimatorPhase = phase;
    decimatorHeld = held;
    decimatorOutput = reduced;

    if (echoOn)
        echoTarget.store (target, relaxed);
}

// Step 6 over a sub-block from the shelves' output: the swell (the follower
// is the serial part), then the processed input x. With a follower given,
// env holds its run already and *follower its last value.
SK_SIMD_CLONES_EXACT
void SK_KestraneEngine::applySwell (const double* shelved, int count, float sg, const float* follower, float* env) noexcept
{
    auto& s = scratch;

    if (sg > 0.0f)
    {
        const float swellShare = std::min (swellAmount.load (std::memory_order_relaxed), 1.0f);
        SK_SmoothedGain& swell = swellFollower;
        float value = swell.value, rectified = swellRectified;
        const float cc = swell.complement, c0 = swell.coefficient;

        // It runs unflushed; what leaves it is flushed (on lanes), and its
        // state at the end.
        if (follower != nullptr)
        {
            value = *follower;
            rectified = std::abs ((float) shelved[count - 1]);
        }
        else
        {
            for (int k = 0; k < count; ++k)
            {
                rectified = std::abs ((float) shelved[k]);
                value = rectified * cc + value * c0;
                env[k] = value;
            }
        }

        for (int k = 0; k < count; ++k)
            env[k] = skFlushTinyOrInvalid (env[k]);

        swell.target = rectified;
        swell.value = skFlushTinyOrInvalid (value);
        swellRectified = rectified;
        const double keep = (double) (1.0f - swellShare);

        for (int k = 0; k < count; ++k)
        {
            const float c = (float) shelved[k];
            s.x[k] = skFiniteOrZero ((float) (keep * (double) c + (double) (c * env[k] * sg)));
        }
    }
    else
    {
        for (int k = 0; k < count; ++k)
            s.x[k] = skFiniteOrZero ((float) shelved[k]);
    }

    currentSample = s.x[count - 1];
}

// Step 7 of every frame: the triangles move the diffusion targets and the
// sixteen time smoothers follow, as lanes (even diffusers in the first eight,
// odd in the last eight), with processSample's roundings.
SK_SIMD_CLONES_EXACT
void SK_KestraneEngine::runDiffuserTimes (int count) noexcept
{
    const double fs = sampleRate.load (std::memory_order_relaxed);
    auto& L = diffuserLanes;

    // The lanes keep the modulators' and smoothers' states from one
    // sub-block to the next; they take them from the objects once.
    if (! L.live)
    {
        for (size_t i = 0; i < (size_t) numModulators; ++i)
        {
            const auto& m = modulators[i];
            L.phase[i] = m.phase;
            L.increment[i] = m.increment;
            L.value[i] = m.smoother.value;
            L.coefficient[i] = m.smoother.coefficient;
            L.complement[i] = m.smoother.complement;
            L.raw[i] = m.raw;
        }

        for (size_t j = 0; j < (size_t) numDiffusers; ++j)
        {
            const size_t lane = (j & 1) * 8 + j / 2;
            L.delay[lane] = diffuserTimeSmoothers[j].value;
            L.dCoefficient[lane] = diffuserTimeSmoothers[j].coefficient;
            L.dComplement[lane] = diffuserTimeSmoothers[j].complement;
            L.target[lane] = diffuserTimeSmoothers[j].target;
        }

        L.live = true;
    }

    alignas (32) float base[numDiffusers];
    for (int j = 0; j < numDiffuserPairs; ++j)
    {
        base[j] = diffuserTimesMs[(size_t) (2 * j)].load (std::memory_order_relaxed);
        base[8 + j] = diffuserTimesMs[(size_t) (2 * j + 1)].load (std::memory_order_relaxed);
    }

    DiffuserLanes lanes { L.phase, L.increment, L.value, L.coefficient, L.complement, L.raw,
                          base, L.delay, L.dCoefficient, L.dComplement, L.target,
                          fs, diffuserDepthMs, msPerSample, wholeSamplesPerMsOf (fs) };

    float* rows[numDiffusers];
    for (int lane = 0; lane < numDiffusers; ++lane)
        rows[lane] = scratch.diffuserDelay[lane < 8 ? 2 * lane : 2 * (lane - 8) + 1];

    alignas (32) float l[numDiffusers], h[numDiffusers], b[numDiffusers];

    if (hasAvx2)
    {
        stepDiffuserRowsAvx2 (lanes, rows, count, l, h, b);
    }
    else
    {
        auto& frames = scratch.diffuserFrames;
        stepDiffuserLanes (lanes, frames, count);

        // Frame-major to one row of frames per diffuser, four by four, with
        // the span of every diffuser's delays, lane by lane.
        __m128 lo[numDiffusers / 4], hi[numDiffusers / 4], bad[numDiffusers / 4];
        for (int g = 0; g < numDiffusers; g += 4)
        {
            lo[g / 4] = hi[g / 4] = _mm_load_ps (frames[0] + g);
            bad[g / 4] = _mm_setzero_ps();
        }

        int k = 0;
        for (; k + 4 <= count; k += 4)
        {
            for (int g = 0; g < numDiffusers; g += 4)
            {
                __m128 r0 = _mm_load_ps (frames[k] + g), r1 = _mm_load_ps (frames[k + 1] + g);
                __m128 r2 = _mm_load_ps (frames[k + 2] + g), r3 = _mm_load_ps (frames[k + 3] + g);
                const __m128 lo01 = _mm_min_ps (r0, r1), lo23 = _mm_min_ps (r2, r3);
                const __m128 hi01 = _mm_max_ps (r0, r1), hi23 = _mm_max_ps (r2, r3);
                lo[g / 4] = _mm_min_ps (lo[g / 4], _mm_min_ps (lo01, lo23));
                hi[g / 4] = _mm_max_ps (hi[g / 4], _mm_max_ps (hi01, hi23));
                bad[g / 4] = _mm_or_ps (bad[g / 4], _mm_or_ps (_mm_cmpunord_ps (r0, r1), _mm_cmpunord_ps (r2, r3)));
                _MM_TRANSPOSE4_PS (r0, r1, r2, r3);
                _mm_storeu_ps (rows[g] + k, r0);
                _mm_storeu_ps (rows[g + 1] + k, r1);
                _mm_storeu_ps (rows[g + 2] + k, r2);
                _mm_storeu_ps (rows[g + 3] + k, r3);
            }
        }

        for (; k < count; ++k)
            for (int g = 0; g < numDiffusers; g += 4)
            {
                const __m128 r = _mm_load_ps (frames[k] + g);
                lo[g / 4] = _mm_min_ps (lo[g / 4], r);
                hi[g / 4] = _mm_max_ps (hi[g / 4], r);
                bad[g / 4] = _mm_or_ps (bad[g / 4], _mm_cmpunord_ps (r, r));

                for (int lane = g; lane < g + 4; ++lane)
                    rows[lane][k] = frames[k][lane];
            }

        for (int g = 0; g < numDiffusers; g += 4)
        {
            _mm_store_ps (l + g, lo[g / 4]);
            _mm_store_ps (h + g, hi[g / 4]);
            _mm_store_ps (b + g, bad[g / 4]);
        }
    }

    for (int lane = 0; lane < numDiffusers; ++lane)
    {
        const int j = lane < 8 ? 2 * lane : 2 * (lane - 8) + 1;
        scratch.diffuserLo[j] = l[lane];
        scratch.diffuserHi[j] = h[lane];
        scratch.diffuserValid[j] = b[lane] == 0.0f;
    }

    // The span of all sixteen together (not valid once one is not a number)
    const __m128 lowest = _mm_min_ps (_mm_min_ps (_mm_load_ps (l), _mm_load_ps (l + 4)), _mm_min_ps (_mm_load_ps (l + 8), _mm_load_ps (l + 12)));
    const __m128 highest = _mm_max_ps (_mm_max_ps (_mm_load_ps (h), _mm_load_ps (h + 4)), _mm_max_ps (_mm_load_ps (h + 8), _mm_load_ps (h + 12)));
    const __m128 anyBad = _mm_or_ps (_mm_or_ps (_mm_load_ps (b), _mm_load_ps (b + 4)), _mm_or_ps (_mm_load_ps (b + 8), _mm_load_ps (b + 12)));
    scratch.diffusersShortest = KestraneLaneSpan::lowest (lowest);
    scratch.diffusersLongest = KestraneLaneSpan::highest (highest);
    scratch.diffusersValid = _mm_movemask_ps (_mm_cmpneq_ps (anyBad, _mm_setzero_ps())) == 0;
}

// The lanes' states back to the modulators and smoothers, for the frame by
// frame form (and for anyone who looks at them).
void SK_KestraneEngine::returnDiffuserLanes() noexcept
{
    auto& L = diffuserLanes;
    if (! L.live)
        return;

    for (size_t i = 0; i < (size_t) numModulators; ++i)
    {
        auto& m = modulators[i];
        m.phase = L.phase[i];
        m.raw = L.raw[i];
        m.smoother.target = L.raw[i];
        m.smoother.value = L.value[i];
    }

    for (size_t j = 0; j < (size_t) numDiffusers; ++j)
    {
        const size_t lane = (j & 1) * 8 + j / 2;
        diffuserTimeSmoothers[j].target = L.target[lane];
        diffuserTimeSmoothers[j].value = L.delay[lane];
    }

    L.live = false;
}

SK_SIMD_CLONES_EXACT
void SK_KestraneEngine::processSubBlock (float* left, float* right, float inputLevel, float feedback, int count) noexcept
{
    constexpr auto relaxed = std::memory_order_relaxed;
    const double fs = sampleRate.load (relaxed);
    const float f = std::isfinite (feedback) ? feedback : 0.0f;
    auto& s = scratch;

    applyFilterChanges (fs);

    // On AVX2 machines the cut shelves wait for the loop's high-pass, to run
    // with it in one pass.
    const bool deferShelves = hasAvx2 && ! exactBits;
    runInputStage (left, right, inputLevel, count, deferShelves);
    runDiffuserTimes (count);

    const bool echoOn = echoActive.load (relaxed);

    // Reflection times, mix and gains (a time at rest gives its span at once)
    bool erOn[numErTaps], erSteady[numErTaps];
    float erGain[numErTaps];
    erMixSmoother.target = erMix.load (relaxed);
    const bool steadyErMix = tickOrHold (erMixSmoother, s.erMix, count);

    for (size_t n = 0; n < (size_t) numErTaps; ++n)
    {
        const float timeMs = erTimesMs[n].load (relaxed);
        erOn[n] = timeMs > 0.0001f;
        erGain[n] = erGains[n].load (relaxed);
        erSteady[n] = false;

        if (! erOn[n])
            continue;

        auto& smoother = erTimeSmoothers[n];
        smoother.target = timeMs;
        const float next = skFlushTinyOrInvalid (smoother.target * smoother.complement + smoother.value * smoother.coefficient);

        if (next == smoother.value)
        {
            // The row is filled only where a read needs it (see fillSteady).
            s.erDelay[n][0] = (float) ((double) next * fs * 0.001);
            erSteady[n] = true;
        }
        else
        {
            for (int k = 0; k < count; ++k)
                s.erDelay[n][k] = (float) ((double) smoother.tick() * fs * 0.001);
        }
    }

    // Diffusion amount (eight ticks a frame), switches, output levels
    // (eight ticks a frame, pair by pair)
    bool steadyAmounts = false;
    diffusionSmoother.target = diffusion.load (relaxed);
    {
        auto& d = diffusionSmoother;
        const float next = skFlushTinyOrInvalid (d.target * d.complement + d.value * d.coefficient);

        if (next == d.value)
        {
            for (auto& row : s.amount)
                row[0] = next;
            steadyAmounts = true;
        }
        else
        {
            for (int k = 0; k < count; ++k)
                for (int j = 0; j < numDiffuserPairs; ++j)
                    s.amount[j][k] = d.tick();
        }
    }

    float on[numDiffusers];
    for (size_t j = 0; j < (size_t) numDiffusers; ++j)
        on[j] = (float) diffuserSwitches[j].load (relaxed);

    drySmoother.target = dryInEngine ? dryLevel.load (relaxed) : 0.0f;
    wetSmoother.target = wetLevel.load (relaxed);
    const bool steadyWet = tickOrHold (wetSmoother, s.wet, 2 * count);
    const bool steadyDry = tickOrHold (drySmoother, s.dry, 2 * count);

    const float shimmerAmount = shimmer.load (relaxed);
    const float eqFactor = eqOutputFactor.load (relaxed);
    const float ceiling = loopCeiling (f, eqFactor);
    const float w = width.load (relaxed);

    // The shortest whole delay any tap reads at each frame (0 for a delay
    // outside the memory, which the general read handles).
    const float limit = (float) capacity;
    auto wholeOf = [limit] (float d) { return d >= 0.0f && d < limit ? (int) d : 0; };

    // Normal use: every delay inside the memory and longer than the
    // sub-block, so the whole sub-block is one run.
    Span erSpan[numErTaps], echoSpan { 0.0f, 0.0f, true };
    float shortest = limit, longest = 0.0f;
    bool valid = true;

    auto widen = [&] (const Span& span)
    {
        valid = valid && span.valid;
        shortest = std::min (shortest, span.lo);
        longest = std::max (longest, span.hi);
    };

    for (int n = 0; n < numErTaps; ++n)
    {
        const float d = s.erDelay[n][0];
        if (erSteady[n])
            widen (erSpan[n] = Span { d, d, d == d });
        else if (erOn[n])
            widen (erSpan[n] = spanOf (s.erDelay[n], count));
    }

    // (each diffuser's own span is taken where a read needs it)
    widen (Span { s.diffusersShortest, s.diffusersLongest, s.diffusersValid });

    if (echoOn)
        widen (echoSpan = spanOf (s.echoDelay, count));

    const bool oneRun = valid && shortest >= (float) count && longest < limit;
    const bool shelvesWithHighPass = deferShelves && oneRun;

    if (deferShelves && ! oneRun)
    {
        alignas (32) double shelved[maxSubBlock];
        SK_BiquadFilter through;
        runCascadeFused (lowCut, highCut, through, s.reduced, shelved, count, true);
        alignas (32) float env[maxSubBlock];
        applySwell (shelved, count, swellGain.load (std::memory_order_relaxed), nullptr, env);
    }

    // A steady tap's row holds its delay in its first frame until a read
    // that goes frame by frame asks for the whole row.
    bool erFilled[numErTaps] {};
    auto fillSteady = [&] (int n)
    {
        if (erSteady[n] && ! erFilled[n])
        {
            std::fill (s.erDelay[n] + 1, s.erDelay[n] + count, s.erDelay[n][0]);
            erFilled[n] = true;
        }
    };

    if (! oneRun)
        for (int n = 0; n < numErTaps; ++n)
            fillSteady (n);

    // Steady amounts are read from the rows' first frames only by the lanes
    // over whole groups of eight frames in one run.
    if (steadyAmounts && ! (hasAvx2 && oneRun && count % 8 == 0))
    {
        for (auto& row : s.amount)
            std::fill (row + 1, row + count, row[0]);
        steadyAmounts = false;
    }

    // Likewise the reflections' mix
    const bool steadyMix = steadyErMix && hasAvx2 && oneRun && count % 8 == 0;
    if (steadyErMix && ! steadyMix)
        std::fill (s.erMix + 1, s.erMix + count, s.erMix[0]);

    // Likewise the output levels (two ticks a frame)
    const bool steadyLevels = steadyWet && steadyDry && hasAvx2 && oneRun && count % 4 == 0;

    if (! steadyLevels)
    {
        if (steadyWet)
            std::fill (s.wet + 1, s.wet + 2 * count, s.wet[0]);
        if (steadyDry)
            std::fill (s.dry + 1, s.dry + 2 * count, s.dry[0]);
    }

    for (int k = 0; k < count && ! oneRun; ++k)
    {
        int m = INT_MAX;

        for (int n = 0; n < numErTaps; ++n)
            if (erOn[n])
                m = std::min (m, wholeOf (s.erDelay[n][k]));

        for (int j = 0; j < numDiffusers; ++j)
            m = std::min (m, wholeOf (s.diffuserDelay[j][k]));

        if (echoOn)
            m = std::min (m, wholeOf (s.echoDelay[k]));

        s.minimumWhole[k] = m;
    }

    int at = writeIndex;
    if (at >= capacity || at < 0)
        at = skWrapIndex (at, capacity);

    float* memory = buffer.data();

    // Normal use: the diffusion taps' delays move by less than a sample in a
    // sub-block, so each reads consecutive samples (at most one step back)
    // and all sixteen are read and summed in one pass.
    const float* diffuserNewer[numDiffusers];
    float diffuserWhole[numDiffusers];
    unsigned diffuserAcross = 0;
    bool fusedDiffusers = hasAvx2 && oneRun && count % 8 == 0;

    if (fusedDiffusers)
    {
        // (no early exit, so that the checks run on lanes)
        int fits = 1;
        for (int j = 0; j < numDiffusers; ++j)
        {
            const int lo = (int) s.diffuserLo[j], hi = (int) s.diffuserHi[j];
            int newer = at - lo;
            newer += newer < 0 ? capacity : 0;
            fits &= (hi - lo <= 1) & (newer >= 2) & (newer + count <= capacity);
            diffuserNewer[j] = memory + newer;
            diffuserWhole[j] = (float) lo;
            diffuserAcross |= (unsigned) (hi - lo) << j;
        }
        fusedDiffusers = fits != 0;
    }

    // Likewise the reflections, where every one that is on holds its delay
    const float* erNewer[numErTaps] {};
    float erFrac[numErTaps] {};
    bool fusedReflections = hasAvx2 && ! exactBits && oneRun && count % 8 == 0;

    for (int n = 0; n < numErTaps && fusedReflections; ++n)
    {
        if (! erOn[n])
            continue;

        const int whole = (int) s.erDelay[n][0];
        int newer = at - whole;
        newer += newer < 0 ? capacity : 0;
        fusedReflections = erSteady[n] && newer >= 1 && newer + count <= capacity;
        erNewer[n] = memory + newer;
        erFrac[n] = s.erDelay[n][0] - (float) whole;
    }

    alignas (32) double equalised[maxSubBlock];

    for (int k0 = 0; k0 < count;)
    {
        // A run may go on while no tap reaches a frame written in it.
        int k1 = oneRun ? count : k0 + 1;
        while (k1 < count && s.minimumWhole[k1] > k1 - k0)
            ++k1;

        // In one run, a tap whose delay keeps its whole part reads
        // consecutive samples without a search.
        auto read = [&] (const float* delays, float* values, const Span& span, int steadyTap)
        {
            if (oneRun && (int) span.lo == (int) span.hi)
            {
                const int whole = (int) span.lo;
                int newer = at - whole;
                newer += newer < 0 ? capacity : 0;

                if (newer >= 1 && newer + count <= capacity)
                {
                    if (steadyTap >= 0 && erSteady[steadyTap])
                        readConsecutiveSteady (memory + newer, delays[0] - (float) whole, values, count);
                    else
                        readConsecutive (memory + newer, delays, values, (float) whole, count);
                    return;
                }
            }

            if (steadyTap >= 0)
                fillSteady (steadyTap);

            // A slowly moving delay that crosses one whole sample in the run
            if (hasAvx2 && oneRun && (int) span.hi - (int) span.lo == 1)
            {
                const int whole = (int) span.lo;
                int newer = at - whole;
                newer += newer < 0 ? capacity : 0;

                if (newer >= 2 && newer + count <= capacity)
                {
                    readAcrossOneAvx2 (memory + newer, delays, values, whole, count);
                    return;
                }
            }

            // Any other delay of one run lies inside the memory and a sub-block back.
            if (hasAvx2 && oneRun)
            {
                readGatheredAvx2 (memory, capacity, at, delays, values, count);
                return;
            }

            readTap (delays, values, at, k0, k1);
        };

        if (! fusedReflections)
            for (int n = 0; n < numErTaps; ++n)
                if (erOn[n])
                    read (s.erDelay[n], s.erValue[n], erSpan[n], n);

        if (! fusedDiffusers)
            for (int j = 0; j < numDiffusers; ++j)
                read (s.diffuserDelay[j], s.diffuserValue[j], Span { s.diffuserLo[j], s.diffuserHi[j], s.diffuserValid[j] }, -1);

        if (echoOn)
            read (s.echoDelay, s.echoValue, echoSpan, -1);

        static_assert (maxSubBlock == rowLength, "rows of the scratch");
        if (fusedReflections)
            readAndSumReflectionsAvx2 (erNewer, erFrac, erOn, erGain, s.erMix, steadyMix, s.erL, s.erR, count);
        else if (hasAvx2)
            sumReflectionsAvx2 (s.erValue[0], erOn, erGain, s.erMix, steadyMix, s.erL, s.erR, k0, k1);
        else
            sumReflections (s.erValue[0], erOn, erGain, s.erMix, s.erL, s.erR, k0, k1);
        if (fusedDiffusers)
            readAndSumDiffusersAvx2 (diffuserNewer, diffuserWhole, diffuserAcross, s.diffuserDelay[0], s.amount[0],
                                     steadyAmounts, on, s.dL, s.dR, count, exactBits);
        else if (hasAvx2)
            sumDiffusersAvx2 (s.diffuserValue[0], s.amount[0], steadyAmounts, on, s.dL, s.dR, k0, k1);
        else
            sumDiffusers (s.diffuserValue[0], s.amount[0], on, s.dL, s.dR, k0, k1);
        if (hasAvx2)
            mixOutputAvx2 (left, right, s.echoValue, echoOn, s.pan, w, s.erL, s.erR, s.dL, s.dR, s.wet, s.dry, steadyLevels, s.inL, s.inR, k0, k1);
        else
            mixOutput (left, right, s.echoValue, echoOn, s.pan, w, s.erL, s.erR, s.dL, s.dR, s.wet, s.dry, s.inL, s.inR, k0, k1);

        // 14. Recirculation input (the arctangent on lanes)
        {
            alignas (16) float bent[maxSubBlock];

            alignas (32) double passed[maxSubBlock];
            if (shelvesWithHighPass)
            {
                alignas (32) double shelved[maxSubBlock];
                alignas (32) float env[maxSubBlock];
                const float sg = swellGain.load (relaxed);
                const bool swellOn = sg > 0.0f;
                SwellFollowerRun follower { swellOn ? env : nullptr, swellFollower.complement, swellFollower.coefficient,
                                            swellFollower.value, swellRectified };
                runShelvesAndHighPassFused (lowCut, highCut, feedbackHighPass, s.reduced, s.dL, s.dR, shelved, passed, count,
                                            follower);
                applySwell (shelved, count, sg, swellOn ? &follower.value : nullptr, env);
            }
            else if (hasAvx2 && ! exactBits)
                highPassRunFused (feedbackHighPass, s.dL, s.dR, passed, k0, k1);
            else
                highPassRun (feedbackHighPass, s.dL, s.dR, passed, k0, k1);

            for (int k = k0; k < k1; ++k)
                bent[k] = (float) (0.125 * (double) f * passed[k]);

            if (! (hasAvx2 && ! exactBits && smallAtanAvx2 (bent + k0, k1 - k0)))
                SK_ExactAtanLanes::process (bent + k0, bent + k0, k1 - k0);

            for (int k = k0; k < k1; ++k)
            {
                const float e = echoOn ? s.echoValue[k] : 0.0f;
                s.loop[k] = (2.0 / 3.141592653589793) * (double) bent[k] + (double) (e * f + s.x[k]);
            }
        }

        // 15. Shimmer
        if (shimmerAmount > 0.0f)
        {
            for (int k = k0; k < k1; ++k)
                s.shifted[k] = (float) s.loop[k];

            KestraneShimmerBlock::process (shifter, s.shifted + k0, k1 - k0, exactBits);

            for (int k = k0; k < k1; ++k)
                s.loop[k] += (double) (shimmerAmount * s.shifted[k]);
        }

        // 16. Limit (in single precision, on lanes), equalise and write
        {
            alignas (32) double limited[maxSubBlock];

            if (hasAvx2 && exactBits)
                limitLoopExactAvx2 (s.loop, limited, k0, k1);
            else if (hasAvx2)
                limitLoopAvx2 (s.loop, limited, k0, k1);
            else
                limitLoop (s.loop, limited, k0, k1);

            eqInput = (float) limited[k1 - 1];

            if (hasAvx2 && ! exactBits)
                runEqualiserFused (eqLow, eqMid, eqHigh, limited + k0, equalised + k0, k1 - k0);
            else
                runCascade (eqLow, eqMid, eqHigh, limited + k0, equalised + k0, k1 - k0, false);

            // The frames up to the end of the memory, then those from its start
            const int room = capacity - at;
            const int split = std::clamp (room, k0, k1);
            float* const upper = memory + at;

            alignas (32) float writeGains[maxSubBlock];

            if (runLoopGuard (s.x + k0, writeGains, k1 - k0, ceiling, eqFactor))
            {
                for (int k = k0; k < split; ++k)
                    upper[k] = eqFactor * (float) equalised[k];
                for (int k = split; k < k1; ++k)
                    memory[k - room] = eqFactor * (float) equalised[k];
            }
            else
            {
                for (int k = k0; k < split; ++k)
                    upper[k] = writeGains[k - k0] * (float) equalised[k];
                for (int k = split; k < k1; ++k)
                    memory[k - room] = writeGains[k - k0] * (float) equalised[k];
            }
        }

        k0 = k1;
    }

    const int last = at + count - 1;
    writeIndex = (last >= capacity ? last - capacity : last) + 1;
    countSilence (s.inL, s.inR, equalised, count);
}
