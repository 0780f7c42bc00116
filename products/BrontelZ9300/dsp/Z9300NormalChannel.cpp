#include "Z9300NormalChannel.h"
#include "Z9300AmpStages.h"
#include "SK_FastErf.h"
#include "SK_SimdClones.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <emmintrin.h>

namespace
{
// Lanes 0 and 1 carry the left and right channel; float lanes 2 and 3 idle.
typedef float Floats __attribute__ ((vector_size (16)));
typedef int32_t Ints __attribute__ ((vector_size (16)));
typedef double Doubles __attribute__ ((vector_size (16)));
typedef int64_t Longs __attribute__ ((vector_size (16)));

inline Floats absOf (Floats v) noexcept { return (Floats) ((Ints) v & 0x7fffffff); }
inline Doubles absOf (Doubles v) noexcept { return (Doubles) ((Longs) v & 0x7fffffffffffffffLL); }

inline Floats flushTinyOrInvalid (Floats v) noexcept
{
    const Floats a = absOf (v);
    return (a >= 1.0e-30f && a <= FLT_MAX) ? v : Floats {};
}

inline Doubles flushTinyOrInvalid (Doubles v) noexcept
{
    const Doubles a = absOf (v);
    return (a >= 1.0e-300 && a <= DBL_MAX) ? v : Doubles {};
}

inline Floats finiteOrZero (Floats v) noexcept { return absOf (v) <= FLT_MAX ? v : Floats {}; }

// Conversions by instruction: each lane rounded (or widened) exactly once.
inline Doubles widen (Floats v) noexcept { return (Doubles) _mm_cvtps_pd ((__m128) v); }
inline Floats narrow (Doubles v) noexcept { return (Floats) _mm_cvtpd_ps ((__m128d) v); }

struct OnePoleLanes
{
    Floats g, G, state;

    OnePoleLanes (const SK_OnePoleFilter& l, const SK_OnePoleFilter& r) noexcept
        : g { l.g, r.g, 0.0f, 0.0f }, G { l.G, r.G, 1.0f, 1.0f }, state { l.state, r.state, 0.0f, 0.0f } {}

    inline Floats lowpass (Floats x) noexcept
    {
        const Floats y = (g * x + state) * G;
        state = flushTinyOrInvalid (2.0f * y - state);
        return y;
    }

    inline Floats highpass (Floats x) noexcept { return x - lowpass (x); }

    void store (SK_OnePoleFilter& l, SK_OnePoleFilter& r) const noexcept
    {
        l.state = state[0];
        r.state = state[1];
    }
};

// An op-amp stage with the erf curve (clip type 1) or linear (type 0).
struct OpAmpLanes
{
    Doubles gain, rail, gainOverRail;
    OnePoleLanes output;
    const sk_fast::ErfTable& erfTable;

    OpAmpLanes (const SK_OpAmpStage& l, const SK_OpAmpStage& r, const sk_fast::ErfTable& table) noexcept
        : gain { l.gain, r.gain }, rail { l.positiveRail, r.positiveRail },
          gainOverRail { l.gain / l.positiveRail, r.gain / r.positiveRail },
          output (l.outputFilter, r.outputFilter), erfTable (table) {}

    inline Floats soft (Floats x) noexcept
    {
        const Doubles v = gainOverRail * widen (x);
        const Doubles e = (Doubles) sk_fast::erf2 ((__m128d) v, erfTable);
        return output.lowpass (narrow (rail * e));
    }

    inline Floats linear (Floats x) noexcept { return output.lowpass (narrow (widen (x) * gain)); }
};

struct ToneStackLanes
{
    Doubles a1, a2, a3, b0, b1, b2, b3, s1, s2, s3;

    ToneStackLanes (const SK_ToneStack& l, const SK_ToneStack& r) noexcept
        : a1 { l.a1, r.a1 }, a2 { l.a2, r.a2 }, a3 { l.a3, r.a3 },
          b0 { l.b0, r.b0 }, b1 { l.b1, r.b1 }, b2 { l.b2, r.b2 }, b3 { l.b3, r.b3 },
          s1 { l.s1, r.s1 }, s2 { l.s2, r.s2 }, s3 { l.s3, r.s3 } {}

    inline Doubles process (Doubles x) noexcept
    {
        const Doubles y = b0 * x + s1;
        s1 = flushTinyOrInvalid (b1 * x + s2 - a1 * y);
        s2 = flushTinyOrInvalid (b2 * x + s3 - a2 * y);
        s3 = flushTinyOrInvalid (b3 * x - a3 * y);
        return y;
    }

    void store (SK_ToneStack& l, SK_ToneStack& r) const noexcept
    {
        l.s1 = s1[0]; r.s1 = s1[1];
        l.s2 = s2[0]; r.s2 = s2[1];
        l.s3 = s3[0]; r.s3 = s3[1];
    }
};
}

namespace
{
using Doubles4 = double __attribute__ ((vector_size (4 * sizeof (double))));
using Longs4 = int64_t __attribute__ ((vector_size (4 * sizeof (int64_t))));

// sk_fast::erf2 on four lanes: the same steps in the same order, never
// fused, so each lane gives erf2's bits.
inline __attribute__ ((always_inline)) void erf4 (Doubles4& x, const sk_fast::ErfTable& table) noexcept
{
    using Table = sk_fast::ErfTable;
    const Longs4 magnitudeBits = (Longs4) x & 0x7fffffffffffffffLL;
    const Doubles4 a = (Doubles4) magnitudeBits;
    const Longs4 inside = a < Table::limit;
    const Longs4 nan = x != x;
    const Doubles4 clamped = (Doubles4) ((Longs4) a & inside);

    const Longs4 rows = __builtin_convertvector (clamped * (double) Table::rowsPerUnit + 0.5, Longs4);
    const Doubles4 t = clamped - __builtin_convertvector (rows, Doubles4) * (1.0 / Table::rowsPerUnit);

    const double* const r0 = table.rows[(size_t) rows[0]].data();
    const double* const r1 = table.rows[(size_t) rows[1]].data();
    const double* const r2 = table.rows[(size_t) rows[2]].data();
    const double* const r3 = table.rows[(size_t) rows[3]].data();
    Doubles4 c[Table::degree + 1];

    for (int n = 0; n <= Table::degree; ++n)
        c[n] = Doubles4 { r0[n], r1[n], r2[n], r3[n] };

    static_assert (Table::degree == 9);
    const Doubles4 t2 = t * t;
    const Doubles4 t4 = t2 * t2;
    const Doubles4 t8 = t4 * t4;
    const Doubles4 q0 = c[1] + c[2] * t;
    const Doubles4 q1 = c[3] + c[4] * t;
    const Doubles4 q2 = c[5] + c[6] * t;
    const Doubles4 q3 = c[7] + c[8] * t;
    const Doubles4 low = q0 + q1 * t2;
    const Doubles4 high = q2 + q3 * t2;
    const Doubles4 p = (low + high * t4) + c[9] * t8;
    Doubles4 y = c[0] + p * t;

    y = inside ? y : Doubles4 {} + 1.0;
    y = (Doubles4) ((Longs4) y | ((Longs4) x & (int64_t) 0x8000000000000000ULL));
    x = nan ? x : y;
}

// out[i] = narrow (rail * erf (gainOverRail * widen (in[i]))) for both
// channels (lanes 0 and 1), two samples in one step where the build has
// four-lane vectors: the soft curve of an op-amp stage without its filter.
SK_SIMD_CLONES_EXACT
void softCurves (const float* in, float* out, int numSamples, const double* gainOverRail, const double* rail,
                 const sk_fast::ErfTable& table) noexcept
{
    const Doubles4 g { gainOverRail[0], gainOverRail[1], gainOverRail[0], gainOverRail[1] };
    const Doubles4 r { rail[0], rail[1], rail[0], rail[1] };
    int i = 0;

    for (; i + 2 <= numSamples; i += 2)
    {
        const float* const v = in + 4 * i;
        Doubles4 x = g * Doubles4 { (double) v[0], (double) v[1], (double) v[4], (double) v[5] };
        erf4 (x, table);
        x = r * x;
        float* const o = out + 4 * i;
        o[0] = (float) x[0]; o[1] = (float) x[1]; o[2] = 0.0f; o[3] = 0.0f;
        o[4] = (float) x[2]; o[5] = (float) x[3]; o[6] = 0.0f; o[7] = 0.0f;
    }

    if (i < numSamples)
    {
        const float* const v = in + 4 * i;
        Doubles4 x = g * Doubles4 { (double) v[0], (double) v[1], 0.0, 0.0 };
        erf4 (x, table);
        x = r * x;
        float* const o = out + 4 * i;
        o[0] = (float) x[0]; o[1] = (float) x[1]; o[2] = 0.0f; o[3] = 0.0f;
    }
}
}

Z9300NormalChannel::Z9300NormalChannel()
{
    inputAmp.name = "Input Amp";
    distAmp.name = "Dist Amp";
    outAmp.name = "Out Amp";
}

Z9300NormalChannel::~Z9300NormalChannel() = default;

void Z9300NormalChannel::prepare (double fs)
{
    if (! (fs > 0.0 && std::isfinite (fs)))
        return;

    sampleRate = fs;
    sk_fast::erfTable();   // built here, never first on the audio thread

    z9300amp::setUpStage (inputAmp, fs);
    z9300amp::setUpStage (distAmp, fs);
    z9300amp::setUpStage (outAmp, fs);
    inputAmp.gain = (double) (1.0f + 100000.0f / 22000.0f);
    outAmp.gain = 2.0;

    z9300amp::setUpFilter (inputHighpass, fs, 15.9f);
    z9300amp::setUpFilter (interStageHighpass, fs, 338.63f);
    z9300amp::setUpFilter (postDistortionLowpass, fs, 7234.3f);

    z9300amp::setUpToneStack (toneStack, fs, "Marshall Z9300 Clean");
    z9300amp::setUpClipper (crunchClipper, fs);
}

float Z9300NormalChannel::processSample (float x) noexcept
{
    x = skFiniteOrZero (x);

    const float h = inputHighpass.processHighpass (x);
    const float a = inputAmp.processSample (h, 1);
    const float b = interStageHighpass.processHighpass (a);

    // With crunch on the distortion stage is linear and the diode clips.
    float c = distAmp.processSample (b, crunch ? 0 : 1);
    if (crunch)
        c = crunchClipper.lookup (c);

    float m = postDistortionLowpass.processLowpass (c);
    if (crunch)
        m += x;

    const float r = (float) toneStack.processSample (m);
    const float o = outAmp.processSample (r, 1);
    return skFiniteOrZero (o * outputLevel);
}

void Z9300NormalChannel::processPair (Z9300NormalChannel& left, Z9300NormalChannel& right,
                                      float* leftSamples, float* rightSamples, int numSamples, float volume) noexcept
{
    const bool crunch = left.crunch;
    const auto erfCurve = SK_OpAmpStage::SoftCurve::erf;
    const bool sameCurves = left.inputAmp.softCurve == erfCurve && right.inputAmp.softCurve == erfCurve
                         && left.distAmp.softCurve == erfCurve && right.distAmp.softCurve == erfCurve
                         && left.outAmp.softCurve == erfCurve && right.outAmp.softCurve == erfCurve;

    if (right.crunch != crunch || ! sameCurves)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            leftSamples[i] = volume * left.processSample (leftSamples[i]);
            rightSamples[i] = volume * right.processSample (rightSamples[i]);
        }

        return;
    }

    OnePoleLanes inputHighpass (left.inputHighpass, right.inputHighpass);
    OnePoleLanes interStageHighpass (left.interStageHighpass, right.interStageHighpass);
    OnePoleLanes postDistortionLowpass (left.postDistortionLowpass, right.postDistortionLowpass);
    const auto& erfTable = sk_fast::erfTable();
    OpAmpLanes inputAmp (left.inputAmp, right.inputAmp, erfTable);
    OpAmpLanes distAmp (left.distAmp, right.distAmp, erfTable);
    OpAmpLanes outAmp (left.outAmp, right.outAmp, erfTable);
    ToneStackLanes toneStack (left.toneStack, right.toneStack);
    const Floats outputLevel { left.outputLevel, right.outputLevel, 0.0f, 0.0f };

    // Stage by stage over a slice: no stage waits for the one before it on
    // the same sample, so the erf steps of neighbouring samples overlap. Each
    // stage still sees its inputs in order: the same result as sample by sample.
    constexpr int slice = 256;
    Floats xs[slice], us[slice], vs[slice];
    const double inputGainOverRail[2] = { inputAmp.gainOverRail[0], inputAmp.gainOverRail[1] };
    const double inputRail[2] = { inputAmp.rail[0], inputAmp.rail[1] };
    const double distGainOverRail[2] = { distAmp.gainOverRail[0], distAmp.gainOverRail[1] };
    const double distRail[2] = { distAmp.rail[0], distAmp.rail[1] };
    const double outGainOverRail[2] = { outAmp.gainOverRail[0], outAmp.gainOverRail[1] };
    const double outRail[2] = { outAmp.rail[0], outAmp.rail[1] };
    float* const u = reinterpret_cast<float*> (us);
    float* const v = reinterpret_cast<float*> (vs);

    for (int start = 0; start < numSamples; start += slice)
    {
        const int m = std::min (slice, numSamples - start);
        float* const l = leftSamples + start;
        float* const r = rightSamples + start;

        for (int i = 0; i < m; ++i)
        {
            xs[i] = finiteOrZero (Floats { l[i], r[i], 0.0f, 0.0f });
            us[i] = inputHighpass.highpass (xs[i]);
        }

        // The op-amps' erf curves of the whole slice at once: they hold no
        // state, so only their filters run sample by sample.
        softCurves (u, v, m, inputGainOverRail, inputRail, erfTable);

        for (int i = 0; i < m; ++i)
        {
            const Floats b = interStageHighpass.highpass (inputAmp.output.lowpass (vs[i]));

            if (crunch)
            {
                const Floats c = distAmp.linear (b);
                us[i] = Floats { left.crunchClipper.lookup (c[0]), right.crunchClipper.lookup (c[1]), 0.0f, 0.0f };
            }
            else
            {
                us[i] = b;
            }
        }

        if (! crunch)
        {
            softCurves (u, v, m, distGainOverRail, distRail, erfTable);

            for (int i = 0; i < m; ++i)
                us[i] = distAmp.output.lowpass (vs[i]);
        }

        for (int i = 0; i < m; ++i)
        {
            Floats mixed = postDistortionLowpass.lowpass (us[i]);
            if (crunch)
                mixed += xs[i];

            us[i] = narrow (toneStack.process (widen (mixed)));
        }

        softCurves (u, v, m, outGainOverRail, outRail, erfTable);

        for (int i = 0; i < m; ++i)
        {
            const Floats o = finiteOrZero (outAmp.output.lowpass (vs[i]) * outputLevel);
            l[i] = volume * o[0];
            r[i] = volume * o[1];
        }
    }

    inputHighpass.store (left.inputHighpass, right.inputHighpass);
    interStageHighpass.store (left.interStageHighpass, right.interStageHighpass);
    postDistortionLowpass.store (left.postDistortionLowpass, right.postDistortionLowpass);
    inputAmp.output.store (left.inputAmp.outputFilter, right.inputAmp.outputFilter);
    distAmp.output.store (left.distAmp.outputFilter, right.distAmp.outputFilter);
    outAmp.output.store (left.outAmp.outputFilter, right.outAmp.outputFilter);
    toneStack.store (left.toneStack, right.toneStack);
}
