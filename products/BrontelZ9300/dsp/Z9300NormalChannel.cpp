#include "Z9300NormalChannel.h"
#include "Z9300AmpStages.h"
#include "SK_FastErf.h"
#include "SK_SimdClones.h"
#include "Z9300SoftCurves.h"

#include <algorithm>
#include <array>
#include <cstring>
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

// y = (g x + s) G and s' = 2 y - s. The fast form takes them as
// y = gG x + G s and s' = 2gG x + (2G - 1) s: the state waits for itself by
// one multiply-add. The crunch clipper magnifies the last bits of its input,
// so with crunch on the filters keep the plain form. The state's guard runs
// once per block (guard()): the processor runs with denormals off, and the
// channel's output guard keeps a damaged state from being heard until then.
struct OnePoleLanes
{
    Floats g, G, gG, twoGG, twoGMinusOne, state;

    OnePoleLanes (const SK_OnePoleFilter& l, const SK_OnePoleFilter& r) noexcept
        : g { l.g, r.g, 0.0f, 0.0f }, G { l.G, r.G, 1.0f, 1.0f },
          gG { (float) ((double) l.g * l.G), (float) ((double) r.g * r.G), 0.0f, 0.0f },
          twoGG { (float) (2.0 * l.g * l.G), (float) (2.0 * r.g * r.G), 0.0f, 0.0f },
          twoGMinusOne { (float) (2.0 * l.G - 1.0), (float) (2.0 * r.G - 1.0), 1.0f, 1.0f },
          state { l.state, r.state, 0.0f, 0.0f } {}

    template <bool fast>
    inline Floats lowpass (Floats x) noexcept
    {
        if constexpr (fast)
        {
            const Floats y = gG * x + G * state;
            state = twoGG * x + twoGMinusOne * state;
            return y;
        }
        else
        {
            const Floats y = (g * x + state) * G;
            state = 2.0f * y - state;
            return y;
        }
    }

    template <bool fast>
    inline Floats highpass (Floats x) noexcept { return x - lowpass<fast> (x); }

    void guard() noexcept { state = flushTinyOrInvalid (state); }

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

    template <bool fast>
    inline Floats linear (Floats x) noexcept { return output.lowpass<fast> (narrow (widen (x) * gain)); }
};

// The transposed direct form y = b0 x + s1, s1' = b1 x + s2 - a1 y,
// s2' = b2 x + s3 - a2 y, s3' = b3 x - a3 y with y put in: each state waits
// for s1 by one multiply-add. Guarded once per block, as the one-poles.
struct ToneStackLanes
{
    Doubles a1, a2, a3, b0, c1, c2, c3, s1, s2, s3;

    ToneStackLanes (const SK_ToneStack& l, const SK_ToneStack& r) noexcept
        : a1 { l.a1, r.a1 }, a2 { l.a2, r.a2 }, a3 { l.a3, r.a3 }, b0 { l.b0, r.b0 },
          c1 { l.b1 - l.a1 * l.b0, r.b1 - r.a1 * r.b0 },
          c2 { l.b2 - l.a2 * l.b0, r.b2 - r.a2 * r.b0 },
          c3 { l.b3 - l.a3 * l.b0, r.b3 - r.a3 * r.b0 },
          s1 { l.s1, r.s1 }, s2 { l.s2, r.s2 }, s3 { l.s3, r.s3 } {}

    inline Doubles process (Doubles x) noexcept
    {
        const Doubles y = b0 * x + s1;
        const Doubles next1 = c1 * x + s2 - a1 * s1;
        const Doubles next2 = c2 * x + s3 - a2 * s1;
        s3 = c3 * x - a3 * s1;
        s1 = next1;
        s2 = next2;
        return y;
    }

    void guard() noexcept
    {
        s1 = flushTinyOrInvalid (s1);
        s2 = flushTinyOrInvalid (s2);
        s3 = flushTinyOrInvalid (s3);
    }

    void store (SK_ToneStack& l, SK_ToneStack& r) const noexcept
    {
        l.s1 = s1[0]; r.s1 = s1[1];
        l.s2 = s2[0]; r.s2 = s2[1];
        l.s3 = s3[0]; r.s3 = s3[1];
    }
};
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

namespace
{
// The lanes of processPair; the AVX2 clone fuses their multiply-adds, which
// shortens the filters' chains from sample to sample (within -120 dB).
template <bool crunch>
inline __attribute__ ((always_inline))
void processPairRun (Z9300NormalChannel& left, Z9300NormalChannel& right,
                     float* leftSamples, float* rightSamples, int numSamples, float volume) noexcept
{
    constexpr bool fast = ! crunch;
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
    // The slices hold left and right of each sample side by side, so the erf
    // curves take four samples per eight-float step.
    constexpr int slice = 256;
    float xs[2 * slice], u[2 * slice], v[2 * slice];
    const auto narrowPair = [] (Doubles d) { return std::array<float, 2> { (float) d[0], (float) d[1] }; };
    const auto inputGainOverRail = narrowPair (inputAmp.gainOverRail), inputRail = narrowPair (inputAmp.rail);
    const auto distGainOverRail = narrowPair (distAmp.gainOverRail), distRail = narrowPair (distAmp.rail);
    const auto outGainOverRail = narrowPair (outAmp.gainOverRail), outRail = narrowPair (outAmp.rail);
    const auto load = [] (const float* p) { return Floats { p[0], p[1], 0.0f, 0.0f }; };
    const auto store = [] (float* p, Floats x) { p[0] = x[0]; p[1] = x[1]; };

    for (int start = 0; start < numSamples; start += slice)
    {
        const int m = std::min (slice, numSamples - start);
        float* const l = leftSamples + start;
        float* const r = rightSamples + start;

        for (int i = 0; i < m; ++i)
        {
            const Floats x = finiteOrZero (Floats { l[i], r[i], 0.0f, 0.0f });

            if constexpr (crunch)
                store (xs + 2 * i, x);

            store (u + 2 * i, inputHighpass.highpass<fast> (x));
        }

        // The op-amps' erf curves of the whole slice at once: they hold no
        // state, so only their filters run sample by sample.
        Z9300SoftCurves::pairs (u, v, m, inputGainOverRail.data(), inputRail.data());

        for (int i = 0; i < m; ++i)
        {
            const Floats b = interStageHighpass.highpass<fast> (inputAmp.output.lowpass<fast> (load (v + 2 * i)));

            if constexpr (crunch)
            {
                const Floats c = distAmp.linear<fast> (b);
                const Floats clipped { left.crunchClipper.lookup (c[0]), right.crunchClipper.lookup (c[1]), 0.0f, 0.0f };
                const Floats mixed = postDistortionLowpass.lowpass<fast> (clipped) + load (xs + 2 * i);
                store (u + 2 * i, narrow (toneStack.process (widen (mixed))));
            }
            else
            {
                store (u + 2 * i, b);
            }
        }

        if constexpr (! crunch)
        {
            Z9300SoftCurves::pairs (u, v, m, distGainOverRail.data(), distRail.data());

            for (int i = 0; i < m; ++i)
            {
                const Floats mixed = postDistortionLowpass.lowpass<fast> (distAmp.output.lowpass<fast> (load (v + 2 * i)));
                store (u + 2 * i, narrow (toneStack.process (widen (mixed))));
            }
        }

        Z9300SoftCurves::pairs (u, v, m, outGainOverRail.data(), outRail.data());

        for (int i = 0; i < m; ++i)
        {
            const Floats o = finiteOrZero (outAmp.output.lowpass<fast> (load (v + 2 * i)) * outputLevel);
            l[i] = volume * o[0];
            r[i] = volume * o[1];
        }
    }

    for (auto* f : { &inputHighpass, &interStageHighpass, &postDistortionLowpass,
                     &inputAmp.output, &distAmp.output, &outAmp.output })
        f->guard();

    toneStack.guard();

    inputHighpass.store (left.inputHighpass, right.inputHighpass);
    interStageHighpass.store (left.interStageHighpass, right.interStageHighpass);
    postDistortionLowpass.store (left.postDistortionLowpass, right.postDistortionLowpass);
    inputAmp.output.store (left.inputAmp.outputFilter, right.inputAmp.outputFilter);
    distAmp.output.store (left.distAmp.outputFilter, right.distAmp.outputFilter);
    outAmp.output.store (left.outAmp.outputFilter, right.outAmp.outputFilter);
    toneStack.store (left.toneStack, right.toneStack);
}

SK_SIMD_CLONES
void processPairLanes (Z9300NormalChannel& left, Z9300NormalChannel& right,
                       float* leftSamples, float* rightSamples, int numSamples, float volume) noexcept
{
    if (left.crunch)
        processPairRun<true> (left, right, leftSamples, rightSamples, numSamples, volume);
    else
        processPairRun<false> (left, right, leftSamples, rightSamples, numSamples, volume);
}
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

    processPairLanes (left, right, leftSamples, rightSamples, numSamples, volume);
}
