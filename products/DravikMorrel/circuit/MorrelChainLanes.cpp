// The two channels' chains as the two lanes of each vector operation: the
// same stages in the same order as the scalar block path, with the stage
// objects' states loaded at the start of each part and stored at its end.
// The preamp and HM branches run part by part in shared loops, stateless
// curves and tanh in loops of their own (two samples per vector). The upper
// lanes carry a second filter: the same filter of the other branch, or the
// next filter of a series one sample behind. The saturating high-pass and the
// boost's tone op-amp use a rational tanh (relative error below 4e-7), the
// branches' gains are single-precision products, the AVX2 clone fuses
// multiply-adds outside the float recursions: the results stay within
// -100 dB of the scalar path.
#include "MorrelAmpChain.h"
#include "MorrelLanes.h"
#include "MorrelNetworkLanes.h"
#include "MorrelNetworkMapLanes.h"
#include "MorrelOnePoleLanes.h"
#include "MorrelOnePoleQuadLanes.h"
#include "MorrelSmootherLanes.h"
#include "MorrelSvfLanes.h"
#include "MorrelSvfPairLanes.h"
#include "SK_SimdClones.h"

#include <algorithm>
#include <cstddef>
#include <limits>

// The four-double helpers are only ever inlined into the clones.
#pragma GCC diagnostic ignored "-Wpsabi"

using namespace morrel::lanes;

namespace
{
constexpr int chunk = 256;   // samples per part pass (both lanes: 4 KB per buffer)

// SK_AsymmetricClipper on both lanes: each lane reads its own curve, point
// i and i + 1 in one load from the padded curve. The position is held to the
// curve (a no-op for any position the rails allow), so no read leaves it.
struct Clipper
{
    const float* curveA;
    const float* curveB;
    V lo, hi, scale, last;
    MorrelOnePoleLanes dc;

    Clipper (const SK_AsymmetricClipper& a, const SK_AsymmetricClipper& b) noexcept
        : curveA (padded (a)), curveB (padded (b)),
          lo (pair ((float) a.lowerRail, (float) b.lowerRail)), hi (pair ((float) a.upperRail, (float) b.upperRail)),
          scale (pair (a.getCurveScale(), b.getCurveScale())), last (pair (lastPoint (a), lastPoint (b))), dc (a.dcFilter, b.dcFilter) {}

    void store (SK_AsymmetricClipper& a, SK_AsymmetricClipper& b) const noexcept   { dc.store (a.dcFilter, b.dcFilter); }

    static const float* padded (const SK_AsymmetricClipper& c) noexcept
    {
        static constexpr float zeros[2] = { 0.0f, 0.0f };
        return c.paddedCurve.size() >= 2 ? c.paddedCurve.data() : zeros;
    }

    static float lastPoint (const SK_AsymmetricClipper& c) noexcept
    {
        return c.paddedCurve.size() > 2 ? (float) (c.paddedCurve.size() - 3) : 0.0f;
    }

    // Points i and i + 1 of a curve as the low two floats.
    static V pointPair (const float* curve, int i) noexcept
    {
        return _mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (curve + i)));
    }

    // The interpolation between the points around each lane's position.
    static V interpolate (V frac, V y0, V y1) noexcept
    {
        V below = (all (1.0f) - frac) * y0;
        V above = frac * y1;
        skKeepValue (below);
        skKeepValue (above);
        return below + above;
    }

    inline V position (V x) const noexcept
    {
        const V xc = clampHighFirst (x, lo, hi);
        const V p = scale * (xc - lo);
        return _mm_min_ps (_mm_max_ps (p, _mm_setzero_ps()), last);
    }

    // The curve alone (no state): block loops run it apart from the
    // recursions around it.
    inline V lookup (V x) const noexcept
    {
        const V p = position (x);
        const __m128i i = _mm_cvttps_epi32 (p);
        const V frac = p - _mm_cvtepi32_ps (i);
        const V ab = _mm_unpacklo_ps (pointPair (curveA, _mm_cvtsi128_si32 (i)),
                                      pointPair (curveB, _mm_cvtsi128_si32 (_mm_shuffle_epi32 (i, 1))));
        return interpolate (frac, _mm_movelh_ps (ab, ab), _mm_movehl_ps (ab, ab));
    }

    // The DC-blocking high-pass after the curve.
    inline V block (V y) noexcept   { return y - dc.lowpass (y); }

    // Two samples per vector: lanes 0-1 one sample, lanes 2-3 the next,
    // each lane with its channel's curve.
    inline V lookupTwo (V x) const noexcept
    {
        const V p = position (x);
        const __m128i i = _mm_cvttps_epi32 (p);
        const V frac = p - _mm_cvtepi32_ps (i);
        alignas (16) int index[4];
        _mm_store_si128 (reinterpret_cast<__m128i*> (index), i);

        const V first = _mm_unpacklo_ps (pointPair (curveA, index[0]), pointPair (curveB, index[1]));
        const V second = _mm_unpacklo_ps (pointPair (curveA, index[2]), pointPair (curveB, index[3]));
        return interpolate (frac, _mm_movelh_ps (first, second), _mm_movehl_ps (second, first));
    }

    void lookupAll (V* x, int m) const noexcept
    {
        int i = 0;

        for (; i + 1 < m; i += 2)
        {
            const V y = lookupTwo (_mm_movelh_ps (x[i], x[i + 1]));
            x[i] = _mm_movelh_ps (y, y);
            x[i + 1] = _mm_movehl_ps (y, y);
        }

        if (i < m)
            x[i] = lookup (x[i]);
    }
};

// MorrelEnvelopeClipper on both lanes.
struct Envelope
{
    V envelope, attack, release, amount, gain, rectified;
    MorrelOnePoleLanes highpass;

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
        return clampSymmetric (y, all (limit));
    }
};

// A single-precision value times a double gain, rounded once, as the
// scalar stages form it: the boost's gains, whose roundings the rest of the
// circuit magnifies most.
inline V timesExact (V x, D gain) noexcept   { return narrow (widen (x) * gain); }

// The same with the gain rounded to single precision and one float
// product: three instructions fewer (and shorter waits on the recursions
// around them) for the branches' gains, where the difference stays far below
// the -100 dB the lanes keep to.
inline V times (V x, D gain) noexcept   { return x * narrow (gain); }


// Linear op-amp: the gain product, then the output low-pass.
struct LinearAmp
{
    D gain;
    MorrelOnePoleLanes filter;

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

    // The four filters before the clipper as two series pairs, the second
    // pair one sample behind the first.
    {
        const D gain = pairD (a.inputGain, b.inputGain);
        const D ampGain = pairD (a.clippingAmp.gain, b.clippingAmp.gain);
        MorrelOnePoleQuadLanes front (a.inputHighpass, b.inputHighpass, true, a.couplingHighpass, b.couplingHighpass, true),
                back (a.gainLegHighpass, b.gainLegHighpass, true, a.clippingAmp.outputFilter, b.clippingAmp.outputFilter, false);

        MorrelOnePoleQuadLanes::processFour (front, back, x, m, [&] (V v) { return timesExact (v, gain); }, [] (V y) { return y; },
                                             [&] (int i, V u) { coupled[i] = u; return u; },
                                             [&] (V y) { return timesExact (y, ampGain); }, [] (int) {});

        front.store (a.inputHighpass, b.inputHighpass, a.couplingHighpass, b.couplingHighpass);
        back.store (a.gainLegHighpass, b.gainLegHighpass, a.clippingAmp.outputFilter, b.clippingAmp.outputFilter);
    }

    {
        Clipper clipper (a.clipper, b.clipper);
        MorrelOnePoleLanes feedback (a.feedbackLowpass, b.feedbackLowpass), tone (a.toneLowpass, b.toneLowpass),
                control (a.toneControlLowpass, b.toneControlLowpass), blend (a.blendLowpass, b.blendLowpass);
        MorrelSmootherLanes toneSmoother (a.toneSmoother, b.toneSmoother);
        clipper.lookupAll (x, m);

        // The tone low-pass and the blend's high-pass on the same signal,
        // side by side.
        MorrelOnePoleQuadLanes toneBlend (tone, false, blend, true);

        for (int i = 0; i < m; ++i)
        {
            const V t1 = feedback.lowpass (clipper.block (x[i]));
            const V mixed = narrow (widen (t1) * allD (0.4300000071525574) + widen (coupled[i]) * allD (0.6299999952316284));
            const V rh = toneBlend.process (mixed);
            const V r = _mm_movelh_ps (rh, rh);
            const V p = control.lowpass (r);
            const V h = _mm_movehl_ps (rh, rh);
            const V T = toneSmoother.tick() * all (0.75f) + all (0.25f);
            V high = h * T;
            V low = (all (1.0f) - T) * p;
            skKeepValue (high);
            skKeepValue (low);
            // A float sum rounded from double is the float sum (53 bits
            // hold two 24-bit roundings), and r / 2 is exact.
            x[i] = (high + low) + all (0.5f) * r;
        }

        toneBlend.unload (tone, blend);
        clipper.store (a.clipper, b.clipper);
        feedback.store (a.feedbackLowpass, b.feedbackLowpass);
        tone.store (a.toneLowpass, b.toneLowpass);
        control.store (a.toneControlLowpass, b.toneControlLowpass);
        blend.store (a.blendLowpass, b.blendLowpass);
        toneSmoother.store (a.toneSmoother, b.toneSmoother);
    }

    {
        MorrelSmootherLanes level (a.levelSmoother, b.levelSmoother), output (a.outputSmoother, b.outputSmoother);
        MorrelOnePoleLanes toneOutput (a.toneOutputLowpass, b.toneOutputLowpass), ampFilter (a.toneAmp.outputFilter, b.toneAmp.outputFilter);
        const D rail = pairD (a.toneAmp.positiveRail, b.toneAmp.positiveRail);
        const D driveGain = pairD (a.toneAmp.gain / a.toneAmp.positiveRail, b.toneAmp.gain / b.toneAmp.positiveRail);

        // The low-pass, the tanh and the op-amp's low-pass in one loop, two
        // samples at a time: the tanh takes both in one vector, and the two
        // low-passes' recursions wait side by side.
        auto drive = [&] (int i) { return timesExact (toneOutput.lowpass (x[i]), driveGain); };
        auto amplify = [&] (int i, V t)
        {
            const V L = level.tick();
            const V z = ampFilter.lowpass (timesExact (t, rail));
            const V O = output.tick();
            x[i] = narrow (widen (z * L) * allD (1.1220179796218872) * widen (O));
        };

        int k = 0;

        for (; k + 1 < m; k += 2)
        {
            const V u0 = drive (k);
            const V u1 = drive (k + 1);
            const V t = morrel::lanes::tanh (_mm_movelh_ps (u0, u1));
            amplify (k, _mm_movelh_ps (t, t));
            amplify (k + 1, _mm_movehl_ps (t, t));
        }

        if (k < m)
            amplify (k, morrel::lanes::tanh (drive (k)));

        level.store (a.levelSmoother, b.levelSmoother);
        output.store (a.outputSmoother, b.outputSmoother);
        toneOutput.store (a.toneOutputLowpass, b.toneOutputLowpass);
        ampFilter.store (a.toneAmp.outputFilter, b.toneAmp.outputFilter);
    }

    applyFade (a.fadeIn, b.fadeIn, x, m);
}

//==============================================================================
// The tone circuit: while T or B glide, the network's step with the lanes'
// coefficients of the sample; once both have settled, its linear map, built
// once for the settled values.
struct ToneStep
{
    static constexpr int terms = MorrelToneCircuit::numCoefficients;
    MorrelToneCircuit& a;
    MorrelToneCircuit& b;
    MorrelNetworkLanes network;
    MorrelNetworkMapLanes map;
    bool mapLoaded = false;

    // Both glides at rest for the whole block: the map only.
    bool settled = false;

    ToneStep (MorrelToneCircuit& ta, MorrelToneCircuit& tb) noexcept : a (ta), b (tb), network (ta.network, tb.network)
    {
        if (a.glideSettled() && b.glideSettled())
        {
            const double* ca = a.advance();
            const double* cb = b.advance();
            loadMap (ca, cb);
            settled = true;
        }
    }

    void store() const noexcept   { network.store (a.network, b.network); }

    inline V process (V x) noexcept
    {
        if (settled)
            return narrow (map.process (network.s, widen (x)));

        const double lastTa = a.T, lastBa = a.B, lastTb = b.T, lastBb = b.B;
        const double* ca = a.advance();
        const double* cb = b.advance();

        if (a.T == lastTa && a.B == lastBa && b.T == lastTb && b.B == lastBb)
        {
            if (! mapLoaded || a.mapT != a.T || a.mapB != a.B || b.mapT != b.T || b.mapB != b.B)
                loadMap (ca, cb);

            return narrow (map.process (network.s, widen (x)));
        }

        D d[terms], num[terms];

        for (int k = 0; k < terms; ++k)
        {
            d[k] = pairD (ca[k], cb[k]);
            num[k] = pairD (ca[terms + k], cb[terms + k]);
        }

        return narrow (network.process (widen (x), d, num, allD (1.0) / pairD (ca[2 * terms], cb[2 * terms])));
    }

    void loadMap (const double* ca, const double* cb) noexcept
    {
        for (auto* tone : { &a, &b })
        {
            if (tone->mapT != tone->T || tone->mapB != tone->B)
            {
                const double* c = tone == &a ? ca : cb;
                tone->map.build (tone->network, c, c + terms, 1.0 / c[2 * terms]);
                tone->mapT = tone->T;
                tone->mapB = tone->B;
            }
        }

        map.set (a.map, b.map);
        mapLoaded = true;
    }
};

// Runs one part of each branch over the block in one loop: the two branches
// are independent, so each fills the other's waits on its recursions.
template <typename HmPart, typename PreampPart>
inline void runBoth (V* h, HmPart&& hmPart, V* p, PreampPart&& preampPart, bool withPreamp, int m) noexcept
{
    if (withPreamp)
    {
        for (int i = 0; i < m; ++i)
        {
            h[i] = hmPart (h[i]);
            p[i] = preampPart (p[i]);
        }
    }
    else
    {
        for (int i = 0; i < m; ++i)
            h[i] = hmPart (h[i]);
    }
}

// The HM's output stage (its last high-pass and gain, or the warm variant's
// gain) and its fade-in, run by the final mixing loop: its recursion waits
// beside the output op-amp's.
struct HmOutput
{
    MorrelHmStage& a;
    MorrelHmStage& b;
    const bool warm, fading;
    const D gain;
    MorrelOnePoleLanes highpass;
    MorrelSmootherLanes smoother;

    HmOutput (MorrelHmStage& ha, MorrelHmStage& hb) noexcept
        : a (ha), b (hb), warm (ha.warm != 0), fading (ha.fadeIn.running || hb.fadeIn.running),
          gain (pairD (ha.outputGain, hb.outputGain)), highpass (ha.finalHighpass, hb.finalHighpass),
          smoother (ha.outputSmoother, hb.outputSmoother) {}

    inline V process (V x) noexcept
    {
        const V y = warm ? times (x, gain) * all (0.8f)
                         : times (highpass.highpass (clampSymmetric (x, all (1.41f))), gain) * smoother.tick();
        return fading ? y * pair (a.fadeIn.apply (1.0f), b.fadeIn.apply (1.0f)) : y;
    }

    void store() const noexcept
    {
        if (warm)
            return;

        highpass.store (a.finalHighpass, b.finalHighpass);
        smoother.store (a.outputSmoother, b.outputSmoother);
    }
};

// The preamp branch (p, unless the effects loop replaces it) and the HM
// branch (h) side by side, part by part.
void branchLanes (MorrelPreampStage& pa, MorrelPreampStage& pb, V* p, bool withPreamp,
                  MorrelHmStage& ha, MorrelHmStage& hb, V* h, int m) noexcept
{
    // Preamp states.
    MorrelOnePoleLanes pInput (pa.inputHighpass, pb.inputHighpass), pBypass (pa.bypassLowpass, pb.bypassLowpass),
            pStage1 (pa.stage1Highpass, pb.stage1Highpass), pGainLow (pa.gainLowpass, pb.gainLowpass),
            pStage2High (pa.stage2Highpass, pb.stage2Highpass), pStage2Low (pa.stage2Lowpass, pb.stage2Lowpass),
            pClipperHigh (pa.clipperAHighpass, pb.clipperAHighpass),
            pClipAmpHigh (pa.clippingAmpHighpass, pb.clippingAmpHighpass), pClipperBLow (pa.clipperBLowpass, pb.clipperBLowpass),
            pToneHigh (pa.toneHighpass, pb.toneHighpass), pPostHigh (pa.postAmpHighpass, pb.postAmpHighpass),
            pPostLow (pa.postAmpLowpass, pb.postAmpLowpass);
    LinearAmp pAmp1 (pa.stage1Amp, pb.stage1Amp), pAmp2 (pa.stage2Amp, pb.stage2Amp),
              pClipAmp (pa.clippingAmp, pb.clippingAmp), pPostAmp (pa.postClipAmp, pb.postClipAmp);
    Clipper pClipperA (pa.clipperA, pb.clipperA), pClipperB (pa.clipperB, pb.clipperB);
    ToneStep tone (pa.toneCircuit, pb.toneCircuit);
    MorrelNetworkLanes outNetwork (pa.outputNetwork.network, pb.outputNetwork.network);
    MorrelNetworkMapLanes outMap;
    outMap.set (pa.outputNetwork.map, pb.outputNetwork.map);
    MorrelSvfLanes shelf (pa.lowShelf, pb.lowShelf);
    const V pGain = pair (pa.inputGain, pb.inputGain);

    // HM states.
    const bool warm = ha.warm != 0;
    MorrelOnePoleLanes hInput (ha.inputHighpass, hb.inputHighpass), hStage1 (ha.stage1Highpass, hb.stage1Highpass),
            hStage2 (ha.stage2Highpass, hb.stage2Highpass), hOpFilter (ha.hmOp.outputFilter, hb.hmOp.outputFilter),
            hLow1 (ha.clipperLowpass, hb.clipperLowpass), hHigh (ha.postClipHighpass, hb.postClipHighpass),
            hLow2 (ha.clipper2Lowpass, hb.clipper2Lowpass);
    Envelope envelope1 (ha.envelope1, hb.envelope1), envelope2 (ha.envelope2, hb.envelope2);
    Clipper hClipperA (ha.clipperA, hb.clipperA), hClipperS (ha.clipperS, hb.clipperS);
    // Each band pair in series as one pipelined four-lane filter.
    MorrelSvfPairLanes pass (ha.bandHighpass, hb.bandHighpass, ha.bandLowpass, hb.bandLowpass),
        lower (ha.bandMidCut, hb.bandMidCut, ha.bandGrind, hb.bandGrind),
        upper (ha.bandFixed, hb.bandFixed, ha.bandHigh, hb.bandHigh);
    const D hGain = pairD (ha.inputGain, hb.inputGain);
    const D gainA = pairD (ha.stageGainA, hb.stageGainA), gainU = pairD (ha.stageGainU, hb.stageGainU);
    const D opGain = pairD (ha.hmOp.gain, hb.hmOp.gain);
    const V negativeRail = pair ((float) ha.hmOp.negativeRail, (float) hb.hmOp.negativeRail);
    const V positiveRail = pair ((float) ha.hmOp.positiveRail, (float) hb.hmOp.positiveRail);
    const V minus = all (-0.0f);

    const V satG = pair (ha.saturating.g, hb.saturating.g), satBigG = pair (ha.saturating.G, hb.saturating.G);
    const V one = all (1.0f), limit = all (tanhClamp);
    V satState = pair (ha.saturating.state, hb.saturating.state);

    // The saturating high-pass; tanh(y0) / y0 is the rational form without a
    // division by y0 (below the clamp p / q, above it xc p / (y0 q)).
    auto saturate = [&] (V x, V tanhX) noexcept
    {
        const V num = satG * tanhX + satState;
        const V y0 = num * satBigG;
        const V xc = clampHighFirst (y0, -limit, limit);
        const TanhRatio r = tanhRatio (xc);
        const V small = _mm_cmple_ps (absolute (y0), limit);
        const V k = select (small, one, y0);
        const V hc = select (small, one, xc);
        const V kq = k * r.q;
        const V y = num * kq / (satG * hc * r.p + kq);
        satState = flushTinyOrInvalid (all (2.0f) * y - satState);
        return x - y;
    };

    // 1: the inputs.
    // With the preamp, filters at the same place side by side in the four
    // lanes: the two input high-passes, then the preamp's bypass and first
    // stage on the same signal.
    if (withPreamp)
    {
        // Then the HM's first stage beside the preamp's first op-amp filter.
        MorrelOnePoleQuadLanes inputs (hInput, true, pInput, true), split (pBypass, false, pStage1, true),
                stages (hStage1, true, pAmp1.filter, false);

        for (int i = 0; i < m; ++i)
        {
            const V xo = inputs.process (_mm_movelh_ps (times (h[i], hGain), p[i] * pGain));
            const V so = split.process (_mm_movehl_ps (xo, xo));
            const V st = stages.process (_mm_movelh_ps (xo, times (_mm_movehl_ps (so, so), pAmp1.gain)));
            h[i] = _mm_movelh_ps (st, st);
            p[i] = pGainLow.lowpass (_mm_movehl_ps (st, st)) + _mm_movelh_ps (so, so);
        }

        inputs.unload (hInput, pInput);
        split.unload (pBypass, pStage1);
        stages.unload (hStage1, pAmp1.filter);
    }
    else
    {
        for (int i = 0; i < m; ++i)
            h[i] = hStage1.highpass (hInput.highpass (times (h[i], hGain)));
    }

    // 2: the HM's gain stages; the preamp's second stage.

    auto warmStage2 = [&] (V x) { return hOpFilter.lowpass (times (times (hStage2.highpass (times (x, gainA)), gainU), opGain)); };
    // The cold variant runs on to the op-amp's hard clip and filter here.
    auto coldStage2 = [&] (V x)
    {
        const V e = envelope2.process (hStage2.highpass (_mm_xor_ps (envelope1.process (x, 3.7f), minus)), 4.2f);
        const V z1 = _mm_xor_ps (envelope2.highpass.highpass (e), minus);
        return hOpFilter.lowpass (clampLowFirst (times (z1, opGain), negativeRail, positiveRail));
    };

    if (withPreamp && warm)
    {
        // The preamp's four filters as two pipelined series pairs.
        MorrelOnePoleQuadLanes front (pStage2High, true, pAmp2.filter, false), back (pStage2Low, false, pClipperHigh, true);
        auto same = [] (V y) { return y; };
        auto amplify = [&] (V y) { return times (y, pAmp2.gain); };
        auto through = [] (int, V u) { return u; };

        MorrelOnePoleQuadLanes::processFour (front, back, p, m, same, amplify, through, same, [&] (int i) { h[i] = warmStage2 (h[i]); });

        front.unload (pStage2High, pAmp2.filter);
        back.unload (pStage2Low, pClipperHigh);
    }
    else if (withPreamp)
    {
        // The cold variant's three filters beside three of the preamp's at
        // the same sample: the stage's high-pass with the preamp's second
        // stage high-pass, the envelope's high-pass with the op-amp filter,
        // the op-amp's low-pass with the stage's low-pass.
        MorrelOnePoleQuadLanes first (hStage2, true, pStage2High, true), second (envelope2.highpass, true, pAmp2.filter, false),
                third (hOpFilter, false, pStage2Low, false);

        for (int i = 0; i < m; ++i)
        {
            const V y1 = first.process (_mm_movelh_ps (_mm_xor_ps (envelope1.process (h[i], 3.7f), minus), p[i]));
            const V e = envelope2.process (_mm_movelh_ps (y1, y1), 4.2f);
            const V y2 = second.process (_mm_movelh_ps (e, times (_mm_movehl_ps (y1, y1), pAmp2.gain)));
            const V z = clampLowFirst (times (_mm_xor_ps (_mm_movelh_ps (y2, y2), minus), opGain), negativeRail, positiveRail);
            const V y3 = third.process (_mm_movelh_ps (z, _mm_movehl_ps (y2, y2)));
            h[i] = _mm_movelh_ps (y3, y3);
            p[i] = pClipperHigh.highpass (_mm_movehl_ps (y3, y3));
        }

        first.unload (hStage2, pStage2High);
        second.unload (envelope2.highpass, pAmp2.filter);
        third.unload (hOpFilter, pStage2Low);
    }
    else if (warm)
    {
        for (int i = 0; i < m; ++i)
            h[i] = warmStage2 (h[i]);
    }
    else
    {
        for (int i = 0; i < m; ++i)
            h[i] = coldStage2 (h[i]);
    }

    // 3: the saturating high-pass (one long recursion); the preamp's first
    // clipper and its clipping op-amp.
    auto clipping = [&] (V x) { return pClipAmp.process (pClipAmpHigh.highpass (pClipperA.block (x))); };

    // The tanh at the saturating high-pass's input needs no state: two
    // samples per vector ahead of the recursion.
    V tanhH[chunk];
    {
        int k = 0;

        for (; k + 1 < m; k += 2)
        {
            const V t = morrel::lanes::tanh (_mm_movelh_ps (h[k], h[k + 1]));
            tanhH[k] = _mm_movelh_ps (t, t);
            tanhH[k + 1] = _mm_movehl_ps (t, t);
        }

        if (k < m)
            tanhH[k] = morrel::lanes::tanh (h[k]);
    }

    if (withPreamp)
    {
        pClipperA.lookupAll (p, m);

        for (int i = 0; i < m; ++i)
        {
            h[i] = saturate (h[i], tanhH[i]);
            p[i] = clipping (p[i]);
        }
    }
    else
    {
        for (int i = 0; i < m; ++i)
            h[i] = saturate (h[i], tanhH[i]);
    }

    // 4: the HM's first clipper curve; the preamp's second curve.
    hClipperA.lookupAll (h, m);

    if (withPreamp)
        pClipperB.lookupAll (p, m);

    // 5: the filters between the HM's clippers; the preamp's filters before
    // the tone circuit.
    // Both the same three filters: with the preamp, the HM's in lanes 0-1,
    // the preamp's in lanes 2-3.
    if (withPreamp)
    {
        MorrelOnePoleQuadLanes dc (ha.clipperA.dcFilter, hb.clipperA.dcFilter, true, pa.clipperB.dcFilter, pb.clipperB.dcFilter, true),
                low (ha.clipperLowpass, hb.clipperLowpass, false, pa.clipperBLowpass, pb.clipperBLowpass, false),
                high (ha.postClipHighpass, hb.postClipHighpass, true, pa.toneHighpass, pb.toneHighpass, true);
        dc.s = _mm_movelh_ps (hClipperA.dc.s, pClipperB.dc.s);
        low.s = _mm_movelh_ps (hLow1.s, pClipperBLow.s);
        high.s = _mm_movelh_ps (hHigh.s, pToneHigh.s);

        for (int i = 0; i < m; ++i)
        {
            const V y = high.process (low.process (dc.process (_mm_movelh_ps (h[i], p[i]))));
            h[i] = _mm_movelh_ps (y, y);
            p[i] = _mm_movehl_ps (y, y);
        }

        hClipperA.dc.s = _mm_movelh_ps (dc.s, dc.s);
        pClipperB.dc.s = _mm_movehl_ps (dc.s, dc.s);
        hLow1.s = _mm_movelh_ps (low.s, low.s);
        pClipperBLow.s = _mm_movehl_ps (low.s, low.s);
        hHigh.s = _mm_movelh_ps (high.s, high.s);
        pToneHigh.s = _mm_movehl_ps (high.s, high.s);
    }
    else
    {
        for (int i = 0; i < m; ++i)
            h[i] = hHigh.highpass (hLow1.lowpass (hClipperA.block (h[i])));
    }

    // 6: the HM's second curve; the tone circuit.
    runBoth (h, [&] (V x) { return hClipperS.lookup (x); },
             p, [&] (V x) { return tone.process (x); }, withPreamp, m);

    // 7: the HM's last clipper filters and pass bands; the make-up op-amp.

    // The HM's DC block and low-pass beside the preamp's high-pass and
    // op-amp filter; the pass bands in the same loop.
    MorrelOnePoleQuadLanes first (hClipperS.dc, true, pPostHigh, true), second (hLow2, false, pPostAmp.filter, false);

    auto both = [&] (int i)
    {
        const V y1 = first.process (_mm_movelh_ps (h[i], p[i]));
        const V y2 = second.process (_mm_movelh_ps (y1, times (_mm_movehl_ps (y1, y1), pPostAmp.gain)));
        h[i] = _mm_movelh_ps (y2, y2);
        p[i] = pPostLow.lowpass (_mm_movehl_ps (y2, y2));
    };

    auto hmOnly = [&] (int i) { h[i] = hLow2.lowpass (hClipperS.block (h[i])); };

    if (warm)
    {
        if (withPreamp)
            for (int i = 0; i < m; ++i)
                both (i);
        else
            for (int i = 0; i < m; ++i)
                hmOnly (i);
    }
    else if (withPreamp)
    {
        pass.processBlock (h, m, both);
    }
    else
    {
        pass.processBlock (h, m, hmOnly);
    }

    if (withPreamp)
    {
        first.unload (hClipperS.dc, pPostHigh);
        second.unload (hLow2, pPostAmp.filter);
    }

    // 8: the lower bands; the output network.
    if (withPreamp)
        lower.processBlock (h, m, [&] (int i) { p[i] = narrow (outMap.process (outNetwork.s, widen (p[i]))); });
    else
        lower.processBlock (h, m, [] (int) {});

    // 9: the upper bands; the low shelf.
    if (withPreamp)
        upper.processBlock (h, m, [&] (int i) { p[i] = shelf.process (p[i]) * all (-0.75f); });
    else
        upper.processBlock (h, m, [] (int) {});

    if (withPreamp)
    {
        pInput.store (pa.inputHighpass, pb.inputHighpass);
        pBypass.store (pa.bypassLowpass, pb.bypassLowpass);
        pStage1.store (pa.stage1Highpass, pb.stage1Highpass);
        pGainLow.store (pa.gainLowpass, pb.gainLowpass);
        pStage2High.store (pa.stage2Highpass, pb.stage2Highpass);
        pStage2Low.store (pa.stage2Lowpass, pb.stage2Lowpass);
        pClipperHigh.store (pa.clipperAHighpass, pb.clipperAHighpass);
        pClipAmpHigh.store (pa.clippingAmpHighpass, pb.clippingAmpHighpass);
        pClipperBLow.store (pa.clipperBLowpass, pb.clipperBLowpass);
        pToneHigh.store (pa.toneHighpass, pb.toneHighpass);
        pPostHigh.store (pa.postAmpHighpass, pb.postAmpHighpass);
        pPostLow.store (pa.postAmpLowpass, pb.postAmpLowpass);
        pAmp1.store (pa.stage1Amp, pb.stage1Amp);
        pAmp2.store (pa.stage2Amp, pb.stage2Amp);
        pClipAmp.store (pa.clippingAmp, pb.clippingAmp);
        pPostAmp.store (pa.postClipAmp, pb.postClipAmp);
        pClipperA.store (pa.clipperA, pb.clipperA);
        pClipperB.store (pa.clipperB, pb.clipperB);
        tone.store();
        outNetwork.store (pa.outputNetwork.network, pb.outputNetwork.network);
        shelf.store (pa.lowShelf, pb.lowShelf);
    }

    hInput.store (ha.inputHighpass, hb.inputHighpass);
    hStage1.store (ha.stage1Highpass, hb.stage1Highpass);
    hStage2.store (ha.stage2Highpass, hb.stage2Highpass);
    hOpFilter.store (ha.hmOp.outputFilter, hb.hmOp.outputFilter);
    hLow1.store (ha.clipperLowpass, hb.clipperLowpass);
    hHigh.store (ha.postClipHighpass, hb.postClipHighpass);
    hLow2.store (ha.clipper2Lowpass, hb.clipper2Lowpass);
    hClipperA.store (ha.clipperA, hb.clipperA);
    hClipperS.store (ha.clipperS, hb.clipperS);
    lower.store (ha.bandMidCut, hb.bandMidCut, ha.bandGrind, hb.bandGrind);
    upper.store (ha.bandFixed, hb.bandFixed, ha.bandHigh, hb.bandHigh);
    ha.saturating.state = laneA (satState);
    hb.saturating.state = laneB (satState);

    if (warm)
        return;

    envelope1.store (ha.envelope1, hb.envelope1);
    envelope2.store (ha.envelope2, hb.envelope2);
    pass.store (ha.bandHighpass, hb.bandHighpass, ha.bandLowpass, hb.bandLowpass);
}
}

//==============================================================================
SK_SIMD_CLONES [[gnu::flatten]] void MorrelAmpChain::runLanes (MorrelAmpChain& a, float* xa, const float* ra,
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
        const bool withPreamp = ra == nullptr;

        if (withPreamp)
            std::copy (v, v + m, p);

        branchLanes (a.preamp, b.preamp, p, withPreamp, a.hm, b.hm, v, m);

        MorrelSmootherLanes preampLevel (a.preampLevelSmoother, b.preampLevelSmoother);
        HmOutput hmOutput (a.hm, b.hm);
        MorrelSmootherLanes hmLevel (a.hmLevelSmoother, b.hmLevelSmoother), mix (a.mixSmoother, b.mixSmoother),
                 master (a.masterSmoother, b.masterSmoother);
        LinearAmp amp (a.outputAmp, b.outputAmp);
        MorrelOnePoleLanes lowpass (a.outputLowpass, b.outputLowpass);
        V sineA = pair (a.sineA, b.sineA), sineB = pair (a.sineB, b.sineB);

        // The crossfade's sines follow the smoothed mix (once per block when
        // it rests).
        auto followMix = [&] (V mixNow)
        {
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
        };

        if (mix.settled)
            followMix (mix.value);

        for (int i = 0; i < m; ++i)
        {
            const V Lh = hmLevel.tick();
            const V mixNow = mix.tick();
            const V g = master.tick();

            if (! mix.settled)
                followMix (mixNow);

            const V P = withPreamp ? p[i] * all (0.089f) * preampLevel.tick() * polarity
                                   : preampLevel.tick() * pair (ra[start + i], rb[start + i]) * polarity;
            const V y = (sineA * (hmOutput.process (v[i]) * all (1.4f) * Lh) + sineB * P) * all (2.0f) * g;
            const V out = lowpass.lowpass (amp.process (y));
            outA[i] = laneA (out);
            outB[i] = laneB (out);
        }

        hmOutput.store();
        preampLevel.store (a.preampLevelSmoother, b.preampLevelSmoother);
        hmLevel.store (a.hmLevelSmoother, b.hmLevelSmoother);
        mix.store (a.mixSmoother, b.mixSmoother);
        master.store (a.masterSmoother, b.masterSmoother);
        amp.store (a.outputAmp, b.outputAmp);
        lowpass.store (a.outputLowpass, b.outputLowpass);
    }
}
