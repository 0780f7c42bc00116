// The two channels' chains as the two lanes of each vector operation: the
// same stages, parts and order as the scalar block path, with the stage
// objects' states loaded at the start of each part and stored at its end.
// Single-precision products by double gains become products by the gains
// rounded to float, and the saturating high-pass uses a rational tanh: the
// results stay within -100 dB of the scalar path.
#include "MorrelAmpChain.h"
#include "MorrelLanes.h"
#include "SK_ExactTanhLanes.h"
#include "SK_SimdClones.h"

#include <algorithm>
#include <cstddef>
#include <limits>

using namespace morrel::lanes;

namespace
{
constexpr int chunk = MorrelPreampStage::maxBlock;

// SK_AsymmetricClipper on both lanes: each lane reads its own curve.
struct Clipper
{
    const float* curveA;
    const float* curveB;
    size_t sizeA, sizeB;
    V lo, hi, scale;
    OnePole dc;

    Clipper (const SK_AsymmetricClipper& a, const SK_AsymmetricClipper& b) noexcept
        : curveA (a.curve.data()), curveB (b.curve.data()), sizeA (a.curve.size()), sizeB (b.curve.size()),
          lo (pair ((float) a.lowerRail, (float) b.lowerRail)), hi (pair ((float) a.upperRail, (float) b.upperRail)),
          scale (pair (a.getCurveScale(), b.getCurveScale())), dc (a.dcFilter, b.dcFilter) {}

    void store (SK_AsymmetricClipper& a, SK_AsymmetricClipper& b) const noexcept   { dc.store (a.dcFilter, b.dcFilter); }

    inline V process (V x) noexcept
    {
        const V xc = clampHighFirst (x, lo, hi);
        const V p = scale * (xc - lo);
        const __m128i i = _mm_cvttps_epi32 (p);
        const V frac = p - _mm_cvtepi32_ps (i);
        const auto ia = (size_t) _mm_cvtsi128_si32 (i);
        const auto ib = (size_t) _mm_cvtsi128_si32 (_mm_shuffle_epi32 (i, 1));

        const V y0 = pair (ia < sizeA ? curveA[ia] : 0.0f, ib < sizeB ? curveB[ib] : 0.0f);
        const V y1 = pair (ia + 1 < sizeA ? curveA[ia + 1] : 0.0f, ib + 1 < sizeB ? curveB[ib + 1] : 0.0f);
        const V y = (all (1.0f) - frac) * y0 + frac * y1;

        return y - dc.lowpass (y);
    }
};

// MorrelEnvelopeClipper on both lanes.
struct Envelope
{
    V envelope, attack, release, amount, gain, rectified;
    OnePole highpass;

    Envelope (const MorrelEnvelopeClipper& a, const MorrelEnvelopeClipper& b) noexcept
        : envelope (pair (a.envelope, b.envelope)), attack (pair (a.attack, b.attack)), release (pair (a.release, b.release)),
          amount (pair (a.amount, b.amount)), gain (pair (a.gain, b.gain)),
          rectified (pair (a.lastRectified, b.lastRectified)), highpass (a.highpass, b.highpass) {}

    void store (MorrelEnvelopeClipper& a, MorrelEnvelopeClipper& b) const noexcept
    {
        a.envelope = laneA (envelope); b.envelope = laneB (envelope);
        a.lastRectified = laneA (rectified); b.lastRectified = laneB (rectified);
        highpass.store (a.highpass, b.highpass);
    }

    inline V process (V v, float limit) noexcept
    {
        const V a = absolute (v);
        rectified = a;
        const V k = select (_mm_cmpgt_ps (a, envelope), attack, release);
        envelope = flushTinyOrInvalid ((envelope - a) * k + a);

        const V y = (envelope * all (0.8f) * amount + v) * gain;
        return select (_mm_cmpgt_ps (y, all (-limit)), select (_mm_cmplt_ps (y, all (limit)), y, all (limit)), all (-limit));
    }
};

// A single-precision value times a double gain, rounded once, as the
// scalar stages form it.
inline V times (V x, D gain) noexcept   { return narrow (widen (x) * gain); }

// Linear op-amp: the gain product, then the output low-pass.
struct LinearAmp
{
    D gain;
    OnePole filter;

    LinearAmp (const SK_OpAmpStage& a, const SK_OpAmpStage& b) noexcept
        : gain (pairD (a.gain, b.gain)), filter (a.outputFilter, b.outputFilter) {}

    void store (SK_OpAmpStage& a, SK_OpAmpStage& b) const noexcept   { filter.store (a.outputFilter, b.outputFilter); }

    inline V process (V x) noexcept   { return filter.lowpass (times (x, gain)); }
};

inline void applyFade (MorrelFadeIn& a, MorrelFadeIn& b, V* x, int m) noexcept
{
    if (! a.running && ! b.running)
        return;

    for (int i = 0; i < m; ++i)
        x[i] = x[i] * pair (a.apply (1.0f), b.apply (1.0f));
}

//==============================================================================
void boostLanes (MorrelBoostStage& a, MorrelBoostStage& b, V* x, int m) noexcept
{
    V coupled[chunk];

    {
        OnePole input (a.inputHighpass, b.inputHighpass), coupling (a.couplingHighpass, b.couplingHighpass),
                leg (a.gainLegHighpass, b.gainLegHighpass);
        LinearAmp amp (a.clippingAmp, b.clippingAmp);
        const D gain = pairD (a.inputGain, b.inputGain);

        for (int i = 0; i < m; ++i)
        {
            const V u2 = coupling.highpass (input.highpass (times (x[i], gain)));
            coupled[i] = u2;
            x[i] = amp.process (leg.highpass (u2));
        }

        input.store (a.inputHighpass, b.inputHighpass);
        coupling.store (a.couplingHighpass, b.couplingHighpass);
        leg.store (a.gainLegHighpass, b.gainLegHighpass);
        amp.store (a.clippingAmp, b.clippingAmp);
    }

    {
        Clipper clipper (a.clipper, b.clipper);
        OnePole feedback (a.feedbackLowpass, b.feedbackLowpass), tone (a.toneLowpass, b.toneLowpass),
                control (a.toneControlLowpass, b.toneControlLowpass), blend (a.blendLowpass, b.blendLowpass);
        Smoother toneSmoother (a.toneSmoother, b.toneSmoother);

        for (int i = 0; i < m; ++i)
        {
            const V t1 = feedback.lowpass (clipper.process (x[i]));
            const V mixed = narrow (widen (t1) * allD (0.4300000071525574) + widen (coupled[i]) * allD (0.6299999952316284));
            const V r = tone.lowpass (mixed);
            const V p = control.lowpass (r);
            const V h = mixed - blend.lowpass (mixed);
            const V T = toneSmoother.tick() * all (0.75f) + all (0.25f);
            x[i] = narrow (widen (h * T + (all (1.0f) - T) * p) + allD (0.5) * widen (r));
        }

        clipper.store (a.clipper, b.clipper);
        feedback.store (a.feedbackLowpass, b.feedbackLowpass);
        tone.store (a.toneLowpass, b.toneLowpass);
        control.store (a.toneControlLowpass, b.toneControlLowpass);
        blend.store (a.blendLowpass, b.blendLowpass);
        toneSmoother.store (a.toneSmoother, b.toneSmoother);
    }

    {
        Smoother level (a.levelSmoother, b.levelSmoother), output (a.outputSmoother, b.outputSmoother);
        OnePole toneOutput (a.toneOutputLowpass, b.toneOutputLowpass), ampFilter (a.toneAmp.outputFilter, b.toneAmp.outputFilter);
        const D rail = pairD (a.toneAmp.positiveRail, b.toneAmp.positiveRail);
        const D drive = pairD (a.toneAmp.gain / a.toneAmp.positiveRail, b.toneAmp.gain / b.toneAmp.positiveRail);

        for (int i = 0; i < m; ++i)
        {
            const V L = level.tick();
            const V t = morrel::lanes::tanh (times (toneOutput.lowpass (x[i]), drive));
            const V z = ampFilter.lowpass (times (t, rail));
            const V O = output.tick();
            x[i] = narrow (widen (z * L) * allD (1.1220179796218872) * widen (O));
        }

        level.store (a.levelSmoother, b.levelSmoother);
        output.store (a.outputSmoother, b.outputSmoother);
        toneOutput.store (a.toneOutputLowpass, b.toneOutputLowpass);
        ampFilter.store (a.toneAmp.outputFilter, b.toneAmp.outputFilter);
    }

    applyFade (a.fadeIn, b.fadeIn, x, m);
}

//==============================================================================
void preampLanes (MorrelPreampStage& a, MorrelPreampStage& b, V* x, int m) noexcept
{
    {
        OnePole input (a.inputHighpass, b.inputHighpass), bypass (a.bypassLowpass, b.bypassLowpass),
                stage1 (a.stage1Highpass, b.stage1Highpass), gainLowpass (a.gainLowpass, b.gainLowpass);
        LinearAmp amp (a.stage1Amp, b.stage1Amp);
        const V gain = pair (a.inputGain, b.inputGain);

        for (int i = 0; i < m; ++i)
        {
            const V u1 = input.highpass (x[i] * gain);
            const V a1 = bypass.lowpass (u1);
            x[i] = narrow (widen (gainLowpass.lowpass (amp.process (stage1.highpass (u1)))) + widen (a1));
        }

        input.store (a.inputHighpass, b.inputHighpass);
        bypass.store (a.bypassLowpass, b.bypassLowpass);
        stage1.store (a.stage1Highpass, b.stage1Highpass);
        gainLowpass.store (a.gainLowpass, b.gainLowpass);
        amp.store (a.stage1Amp, b.stage1Amp);
    }

    {
        OnePole stage2High (a.stage2Highpass, b.stage2Highpass), stage2Low (a.stage2Lowpass, b.stage2Lowpass),
                clipperHigh (a.clipperAHighpass, b.clipperAHighpass);
        LinearAmp amp (a.stage2Amp, b.stage2Amp);
        Clipper clipper (a.clipperA, b.clipperA);

        for (int i = 0; i < m; ++i)
            x[i] = clipper.process (clipperHigh.highpass (stage2Low.lowpass (amp.process (stage2High.highpass (x[i])))));

        stage2High.store (a.stage2Highpass, b.stage2Highpass);
        stage2Low.store (a.stage2Lowpass, b.stage2Lowpass);
        clipperHigh.store (a.clipperAHighpass, b.clipperAHighpass);
        amp.store (a.stage2Amp, b.stage2Amp);
        clipper.store (a.clipperA, b.clipperA);
    }

    {
        OnePole high (a.clippingAmpHighpass, b.clippingAmpHighpass), low (a.clipperBLowpass, b.clipperBLowpass);
        LinearAmp amp (a.clippingAmp, b.clippingAmp);
        Clipper clipper (a.clipperB, b.clipperB);

        for (int i = 0; i < m; ++i)
            x[i] = low.lowpass (clipper.process (amp.process (high.highpass (x[i]))));

        high.store (a.clippingAmpHighpass, b.clippingAmpHighpass);
        low.store (a.clipperBLowpass, b.clipperBLowpass);
        amp.store (a.clippingAmp, b.clippingAmp);
        clipper.store (a.clipperB, b.clipperB);
    }

    {
        OnePole toneHigh (a.toneHighpass, b.toneHighpass), postHigh (a.postAmpHighpass, b.postAmpHighpass),
                postLow (a.postAmpLowpass, b.postAmpLowpass);
        LinearAmp amp (a.postClipAmp, b.postClipAmp);
        auto& toneA = a.toneCircuit;
        auto& toneB = b.toneCircuit;
        Network network (toneA.network, toneB.network);

        // The lanes' coefficients, rebuilt only when T or B moved.
        constexpr int terms = MorrelToneCircuit::numCoefficients;
        D d[terms], num[terms], inverseLoop = allD (1.0);
        double builtFor[4];
        std::fill (builtFor, builtFor + 4, std::numeric_limits<double>::quiet_NaN());

        for (int i = 0; i < m; ++i)
        {
            const double* ca = toneA.advance();
            const double* cb = toneB.advance();

            if (toneA.T != builtFor[0] || toneA.B != builtFor[1] || toneB.T != builtFor[2] || toneB.B != builtFor[3])
            {
                for (int k = 0; k < terms; ++k)
                {
                    d[k] = pairD (ca[k], cb[k]);
                    num[k] = pairD (ca[terms + k], cb[terms + k]);
                }

                inverseLoop = allD (1.0) / pairD (ca[2 * terms], cb[2 * terms]);
                builtFor[0] = toneA.T; builtFor[1] = toneA.B; builtFor[2] = toneB.T; builtFor[3] = toneB.B;
            }

            const D t = network.process (widen (toneHigh.highpass (x[i])), d, num, inverseLoop);
            x[i] = postLow.lowpass (amp.process (postHigh.highpass (narrow (t))));
        }

        toneHigh.store (a.toneHighpass, b.toneHighpass);
        postHigh.store (a.postAmpHighpass, b.postAmpHighpass);
        postLow.store (a.postAmpLowpass, b.postAmpLowpass);
        amp.store (a.postClipAmp, b.postClipAmp);
        network.store (toneA.network, toneB.network);
    }

    {
        auto& outA = a.outputNetwork;
        auto& outB = b.outputNetwork;
        Network network (outA.network, outB.network);
        Svf shelf (a.lowShelf, b.lowShelf);
        constexpr int terms = MorrelOutputNetwork::numCoefficients;
        D d[terms], num[terms];

        for (int k = 0; k < terms; ++k)
        {
            d[k] = allD (MorrelOutputNetwork::denominator[k]);
            num[k] = allD (MorrelOutputNetwork::numerator[k]);
        }

        const D inverseLoop = allD (1.0) / pairD (outA.loopGain, outB.loopGain);

        for (int i = 0; i < m; ++i)
            x[i] = shelf.process (narrow (network.process (widen (x[i]), d, num, inverseLoop))) * all (-0.75f);

        network.store (outA.network, outB.network);
        shelf.store (a.lowShelf, b.lowShelf);
    }
}

//==============================================================================
// The saturating high-pass: the input's tanh over the part first, then the
// recursion, whose tanh(y0) / y0 is the rational form without a division by y0.
void saturateLanes (SK_SaturatingOnePole& a, SK_SaturatingOnePole& b, V* x, int m) noexcept
{
    V saturated[chunk];

    for (int i = 0; i < m; ++i)
        saturated[i] = morrel::lanes::tanh (x[i]);

    const V g = pair (a.g, b.g), G = pair (a.G, b.G), one = all (1.0f), limit = all (tanhClamp);
    V state = pair (a.state, b.state);

    for (int i = 0; i < m; ++i)
    {
        const V num = g * saturated[i] + state;
        const V y0 = num * G;
        const V xc = clampHighFirst (y0, -limit, limit);
        const TanhRatio r = tanhRatio (xc);

        // Below the clamp tanh(y0) / y0 = p / q; above it xc p / (y0 q).
        const V small = _mm_cmple_ps (absolute (y0), limit);
        const V k = select (small, one, y0);
        const V h = select (small, one, xc);
        const V kq = k * r.q;
        const V y = num * kq / (g * h * r.p + kq);

        state = flushTinyOrInvalid (all (2.0f) * y - state);
        x[i] = x[i] - y;
    }

    a.state = laneA (state);
    b.state = laneB (state);
}

void hmLanes (MorrelHmStage& a, MorrelHmStage& b, V* x, int m) noexcept
{
    const bool warm = a.warm != 0;

    {
        OnePole input (a.inputHighpass, b.inputHighpass), stage1 (a.stage1Highpass, b.stage1Highpass);
        const D gain = pairD (a.inputGain, b.inputGain);

        for (int i = 0; i < m; ++i)
            x[i] = stage1.highpass (input.highpass (times (x[i], gain)));

        input.store (a.inputHighpass, b.inputHighpass);
        stage1.store (a.stage1Highpass, b.stage1Highpass);
    }

    if (warm)
    {
        OnePole stage2 (a.stage2Highpass, b.stage2Highpass);
        LinearAmp op (a.hmOp, b.hmOp);
        const D gainA = pairD (a.stageGainA, b.stageGainA), gainU = pairD (a.stageGainU, b.stageGainU);

        for (int i = 0; i < m; ++i)
            x[i] = op.process (times (stage2.highpass (times (x[i], gainA)), gainU));

        stage2.store (a.stage2Highpass, b.stage2Highpass);
        op.store (a.hmOp, b.hmOp);
    }
    else
    {
        OnePole stage2 (a.stage2Highpass, b.stage2Highpass), opFilter (a.hmOp.outputFilter, b.hmOp.outputFilter);
        Envelope envelope1 (a.envelope1, b.envelope1), envelope2 (a.envelope2, b.envelope2);
        const D opGain = pairD (a.hmOp.gain, b.hmOp.gain);
        const V negativeRail = pair ((float) a.hmOp.negativeRail, (float) b.hmOp.negativeRail);
        const V positiveRail = pair ((float) a.hmOp.positiveRail, (float) b.hmOp.positiveRail);
        const V minus = all (-0.0f);

        for (int i = 0; i < m; ++i)
        {
            const V y1 = stage2.highpass (_mm_xor_ps (envelope1.process (x[i], 3.7f), minus));
            const V z1 = _mm_xor_ps (envelope2.highpass.highpass (envelope2.process (y1, 4.2f)), minus);
            x[i] = opFilter.lowpass (clampLowFirst (times (z1, opGain), negativeRail, positiveRail));
        }

        stage2.store (a.stage2Highpass, b.stage2Highpass);
        opFilter.store (a.hmOp.outputFilter, b.hmOp.outputFilter);
        envelope1.store (a.envelope1, b.envelope1);
        envelope2.store (a.envelope2, b.envelope2);
    }

    saturateLanes (a.saturating, b.saturating, x, m);

    {
        Clipper clipperA (a.clipperA, b.clipperA), clipperS (a.clipperS, b.clipperS);
        OnePole low1 (a.clipperLowpass, b.clipperLowpass), high (a.postClipHighpass, b.postClipHighpass),
                low2 (a.clipper2Lowpass, b.clipper2Lowpass);

        for (int i = 0; i < m; ++i)
            x[i] = low2.lowpass (clipperS.process (high.highpass (low1.lowpass (clipperA.process (x[i])))));

        clipperA.store (a.clipperA, b.clipperA);
        clipperS.store (a.clipperS, b.clipperS);
        low1.store (a.clipperLowpass, b.clipperLowpass);
        high.store (a.postClipHighpass, b.postClipHighpass);
        low2.store (a.clipper2Lowpass, b.clipper2Lowpass);
    }

    if (! warm)
    {
        Svf high (a.bandHighpass, b.bandHighpass), low (a.bandLowpass, b.bandLowpass);

        for (int i = 0; i < m; ++i)
            x[i] = low.process (high.process (x[i]));

        high.store (a.bandHighpass, b.bandHighpass);
        low.store (a.bandLowpass, b.bandLowpass);
    }

    {
        Svf midCut (a.bandMidCut, b.bandMidCut), grind (a.bandGrind, b.bandGrind);

        for (int i = 0; i < m; ++i)
            x[i] = grind.process (midCut.process (x[i]));

        midCut.store (a.bandMidCut, b.bandMidCut);
        grind.store (a.bandGrind, b.bandGrind);
    }

    {
        Svf fixed (a.bandFixed, b.bandFixed), high (a.bandHigh, b.bandHigh);

        for (int i = 0; i < m; ++i)
            x[i] = high.process (fixed.process (x[i]));

        fixed.store (a.bandFixed, b.bandFixed);
        high.store (a.bandHigh, b.bandHigh);
    }

    const D outputGain = pairD (a.outputGain, b.outputGain);

    if (warm)
    {
        for (int i = 0; i < m; ++i)
            x[i] = times (x[i], outputGain) * all (0.8f);
    }
    else
    {
        OnePole finalHigh (a.finalHighpass, b.finalHighpass);
        Smoother smoother (a.outputSmoother, b.outputSmoother);
        const V limit = all (1.41f);

        for (int i = 0; i < m; ++i)
        {
            const V g = x[i];
            const V limited = select (_mm_cmpgt_ps (g, -limit), select (_mm_cmplt_ps (g, limit), g, limit), -limit);
            const V h = finalHigh.highpass (limited);
            x[i] = times (h, outputGain) * smoother.tick();
        }

        finalHigh.store (a.finalHighpass, b.finalHighpass);
        smoother.store (a.outputSmoother, b.outputSmoother);
    }

    applyFade (a.fadeIn, b.fadeIn, x, m);
}
}

//==============================================================================
SK_SIMD_CLONES_EXACT [[gnu::flatten]] void MorrelAmpChain::runLanes (MorrelAmpChain& a, float* xa, const float* ra,
                                                               MorrelAmpChain& b, float* xb, const float* rb, int n) noexcept
{
    for (int start = 0; start < n; start += chunk)
    {
        const int m = std::min (chunk, n - start);
        float* const outA = xa + start;
        float* const outB = xb + start;
        V v[chunk], p[chunk];

        const V inputGain = pair (a.inputGain, b.inputGain);

        for (int i = 0; i < m; ++i)
            v[i] = pair (outA[i], outB[i]) * inputGain;

        if (! a.boostBypassed)
            boostLanes (a.boost, b.boost, v, m);

        const V polarity = pair (a.polarity, b.polarity);
        Smoother preampLevel (a.preampLevelSmoother, b.preampLevelSmoother);

        if (ra == nullptr)
        {
            std::copy (v, v + m, p);
            preampLanes (a.preamp, b.preamp, p, m);

            for (int i = 0; i < m; ++i)
                p[i] = p[i] * all (0.089f) * preampLevel.tick() * polarity;
        }
        else
        {
            for (int i = 0; i < m; ++i)
                p[i] = preampLevel.tick() * pair (ra[start + i], rb[start + i]) * polarity;
        }

        preampLevel.store (a.preampLevelSmoother, b.preampLevelSmoother);

        hmLanes (a.hm, b.hm, v, m);

        Smoother hmLevel (a.hmLevelSmoother, b.hmLevelSmoother), mix (a.mixSmoother, b.mixSmoother),
                 master (a.masterSmoother, b.masterSmoother);
        LinearAmp amp (a.outputAmp, b.outputAmp);
        OnePole lowpass (a.outputLowpass, b.outputLowpass);
        V sineA = pair (a.sineA, b.sineA), sineB = pair (a.sineB, b.sineB);

        for (int i = 0; i < m; ++i)
        {
            const V Lh = hmLevel.tick();
            const V mixNow = mix.tick();
            const V g = master.tick();
            const float ma = laneA (mixNow), mb = laneB (mixNow);

            if (ma != a.sinesMix || mb != b.sinesMix)
            {
                if (ma != a.sinesMix)
                    a.updateSines (ma);
                if (mb != b.sinesMix)
                    b.updateSines (mb);

                sineA = pair (a.sineA, b.sineA);
                sineB = pair (a.sineB, b.sineB);
            }

            const V y = (sineA * (v[i] * all (1.4f) * Lh) + sineB * p[i]) * all (2.0f) * g;
            const V out = lowpass.lowpass (amp.process (y));
            outA[i] = laneA (out);
            outB[i] = laneB (out);
        }

        hmLevel.store (a.hmLevelSmoother, b.hmLevelSmoother);
        mix.store (a.mixSmoother, b.mixSmoother);
        master.store (a.masterSmoother, b.masterSmoother);
        amp.store (a.outputAmp, b.outputAmp);
        lowpass.store (a.outputLowpass, b.outputLowpass);
    }
}
