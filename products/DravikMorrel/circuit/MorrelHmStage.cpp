/*
 * Turns component values and control positions into the corners, gains and equaliser bands of a
 * high-gain stage, and runs that stage over blocks for one or two channels. prepare must precede
 * audio: it hands the rate to the filters, then calls updateFilters and, if controls were set
 * earlier, setControls. The warm flag changed by setWarm steers both the corners and the path a
 * block takes. In a block each part, from input filters through gain, clipping and equaliser to
 * output, finishes its loop before the next starts.
 */
#include "MorrelHmStage.h"
#include "MorrelBlockPart.h"
#include "MorrelCircuit.h"
#include "SK_SimdClones.h"
#include "MorrelDiodes.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double supplyVolts = 9.0;

inline double parallel (double x, double y) noexcept { return x * y / (x + y); }

// Centre and Q of a peaking network of two resistors and two capacitors.
struct PeakShape { double centre, q; };

// The centre comes from the geometric mean of the two RC products, the Q from their ratio.
// grindNet (330, 82000, 1.8e-7, 6.8e-9) gives about 874.5 Hz and a Q of about 1.69.
inline PeakShape peakShape (double r1, double r2, double c1, double c2) noexcept
{
    return { 1.0 / (2.0 * morrel::pi * std::sqrt (r1 * r2 * c1 * c2)),
             0.55 * std::sqrt (c2 * r2 / (c1 * r1)) };
}

// Gain of a transistor stage from its resistor set {Rin, Re, Rs, Rc, Rb}.
double stageGain (const double (&r)[5]) noexcept
{
    // p is Rb, Rc and Rin in parallel, q is Re with Rin. The return line puts g in parallel with
    // Rin and divides by Rc, so the gain stays below Rin / Rc. For stage1Rs p is about 16660, q
    // 9494 and g 7.19 million, giving a gain near 19.2 under a ceiling of 20.4.
    const double p = 1.0 / (1.0 / r[4] + 1.0 / r[3] + 1.0 / r[0]);
    const double q = 1.0 / (1.0 / r[1] + 1.0 / r[0]);
    const double g = p * q / r[2];
    return (g / (g / r[0] + 1.0)) / r[3];
}
}

MorrelHmStage::MorrelHmStage()
{
    hmOp.name = "HM Op";
}

double MorrelHmStage::cap() const noexcept
{
    // Below 44.1 kHz the limit scales with the rate to stay under half of it: 32000 gives 13760
    // Hz.
    return sampleRate < 44100.0 ? (double) 0.43f * sampleRate : 19000.0;
}

void MorrelHmStage::prepare (double fs)
{
    // A zero, negative, infinite or NaN rate leaves the stage as it was.
    if (! (fs > 0.0 && std::isfinite (fs)))
        return;

    // Must be set before the bands below, because cap() reads it.
    sampleRate = fs;
    fadeIn.prepare (fs);

    for (auto* f : { &inputHighpass, &stage1Highpass, &stage2Highpass, &postClipHighpass,
                     &clipperLowpass, &clipper2Lowpass, &finalHighpass })
        f->sampleRate = fs;
    saturating.sampleRate = fs;

    const SK_DiodeModel standard = morrel::toModel (morrel::standardDiode);
    const SK_DiodeModel series = morrel::seriesDiode();
    clipperS.prepare (fs);
    clipperS.setDiodes (standard, standard);
    clipperA.prepare (fs);
    clipperA.setDiodes (series, standard);

    morrel::prepareOpAmp (hmOp, fs, supplyVolts);

    struct Provisional { SK_SvfFilter* band; double centre, q; };
    // These centres and Qs only fill in until setControls runs; at a gain of 0 a bell passes the
    // signal unchanged.
    const Provisional bands[] = { { &bandMidCut, 83.4405, 1.2079 }, { &bandGrind, 870.536, 1.59492 },
                                  { &bandFixed, 1350.79, 1.33923 }, { &bandHigh, 1350.79, 1.33923 } };
    for (const auto& b : bands)
    {
        b.band->prepare (fs);
        b.band->setParameters (SK_SvfFilter::bell, std::min (cap(), b.centre), b.q, 0.0);
    }

    morrel::prepareSmoother (outputSmoother, fs);
    outputSmoother.target = 1.0f;
    inputGain = warm != 0 ? warmInputGain : normalInputGain;

    envelope1.prepare (fs);
    envelope2.prepare (fs);
    envelope1.amount = 0.5f;
    envelope2.amount = 0.12329f;
    morrel::prepareOnePole (finalHighpass, fs, 15.0f);

    bandHighpass.prepare (fs);
    bandHighpass.setParameters (SK_SvfFilter::highpass, std::min (cap(), 59.3), 0.32, 0.0);
    bandLowpass.prepare (fs);
    bandLowpass.setParameters (SK_SvfFilter::lowpass, std::min (cap(), 10600.0), 0.5, 0.0);

    // The corners are set without a rate argument, so the filters must already hold fs here.
    updateFilters();

    // The bands were just made flat, so controls given before this call, or before a change of
    // rate, have to be applied again.
    if (controlsSet)
        setControls (controls.midCut, controls.grind, controls.high, controls.presence);
}

void MorrelHmStage::updateFilters() noexcept
{
    // Warm leaves the last resistor out, which raises the resistance and lowers the corner: for
    // stage 1, 21900 ohm instead of 21900 parallel to 82500, about 17306 ohm.
    const double ra = warm != 0 ? stage1Rs[3] : parallel (stage1Rs[3], stage1Rs[4]);
    const double rb = warm != 0 ? stage2Rs[3] : parallel (stage2Rs[3], stage2Rs[4]);

    morrel::setCutoff (inputHighpass, morrel::rcCutoff (inputR, inputC));
    morrel::setCutoff (stage1Highpass, morrel::rcCutoff (ra, stage1C));
    morrel::setCutoff (stage2Highpass, morrel::rcCutoff (rb, stage2C));
    morrel::setCutoff (postClipHighpass, morrel::rcCutoff (postClipR, postClipC));
    saturating.setCutoff (morrel::rcCutoff (saturatingR, saturatingC), morrel::lowestCutoffHz);
    morrel::setCutoff (clipperLowpass, morrel::rcCutoff (clipperR, clipperC));
    morrel::setCutoff (clipper2Lowpass, morrel::rcCutoff (clipper2R, clipper2C));

    // warmGainPart multiplies by these two directly; the envelope clippers get the same gains as
    // float for the normal path.
    stageGainA = stageGain (stage1Rs);
    stageGainU = stageGain (stage2Rs);
    envelope1.gain = (float) stageGainA;
    envelope2.gain = (float) stageGainU;
}

void MorrelHmStage::setWarm (bool isWarm) noexcept
{
    inputGain = isWarm ? warmInputGain : normalInputGain;
    // The flag has to change before updateFilters, which picks its resistances by it.
    warm = isWarm ? 1 : 0;
    updateFilters();
}

void MorrelHmStage::setControls (float midCut, float grind, float high, float presence) noexcept
{
    controls = { midCut, grind, high, presence };
    controlsSet = true;

    // Non-inverting gain, 1 + Rf / Rin: 215600 / 46700 + 1 is about 5.62.
    hmOp.gain = (double) ((float) opFeedbackR / (float) opInputR + 1.0f);
    saturating.setCutoff (morrel::rcCutoff (saturatingR, saturatingC), morrel::lowestCutoffHz);
    outputGain = (double) presence * 0.179;

    const double m = (double) morrel::taperA81 (midCut);
    const double f = m * midCutPot + 5100.0 + midCutNet[1];
    const PeakShape mid = peakShape (midCutNet[0], f, midCutNet[2], midCutNet[3]);
    // The mid band cuts by at least 3 dB even with the control at zero; the cut deepens once m
    // passes 3/11, down to -11 dB at m = 1.
    const double midGain = std::clamp (-11.0 * m, -11.0, -3.0);

    const PeakShape grindShape = peakShape (grindNet[0], grindNet[1], grindNet[2], grindNet[3]);
    // The exponent, about 3.22, turns 0.5 into 3/28, so half travel gives 14 * 3/28 - 4 = -2.5 dB,
    // between -4 at zero and 10 at full. A negative grind would make pow return NaN.
    const double grindGain = (double) (float) (14.0 * std::pow ((double) grind, std::log (3.0 / 28.0) / std::log (0.5)) - 4.0);

    const PeakShape fixedShape = peakShape (fixedNet[0], fixedNet[1], fixedNet[2], fixedNet[3]);

    const double f4 = (double) high * highPot + 1000.0 + highNet[1];
    const PeakShape highShape = peakShape (highNet[0], f4, highNet[2], highNet[3]);
    // Same form as grind: -10.5 dB at zero, 16.5 * 4/11 - 10.5 = -4.5 at half, 6 at full.
    const double highGain = (double) (float) (16.5 * std::pow ((double) high, std::log (4.0 / 11.0) / std::log (0.5)) - 10.5);

    // setParameters limits each centre to [1 Hz, cap] and stores it as float.
    bandMidCut.setParameters (SK_SvfFilter::bell, mid.centre, mid.q, midGain);
    bandGrind.setParameters (SK_SvfFilter::bell, grindShape.centre, grindShape.q, grindGain);
    bandFixed.setParameters (SK_SvfFilter::bell, fixedShape.centre, fixedShape.q, 11.0);
    bandHigh.setParameters (SK_SvfFilter::bell, highShape.centre, highShape.q, highGain);
}

namespace
{
// The saturating high-pass over a block: the input saturation first, then the
// recursive step.
inline void saturateBlock (SK_SaturatingOnePole* __restrict a, float* __restrict xa,
                           SK_SaturatingOnePole* __restrict b, float* __restrict xb, int n) noexcept
{
    // Bounds the stack buffers, so n may be longer: 150 samples run as 64, 64 and 22.
    constexpr int chunk = 64;
    float saturatedA[chunk], saturatedB[chunk];
    using P = SK_SaturatingOnePole;

    for (int start = 0; start < n; start += chunk)
    {
        const int m = n - start < chunk ? n - start : chunk;
        float* const ya = xa + start;
        float* const yb = b != nullptr ? xb + start : nullptr;

        // Saturation needs no filter state, so it runs apart from the recursion. It returns x
        // unchanged because the second pass still needs the dry sample.
        morrelRunPart (a, ya, saturatedA, b, yb, saturatedB, m,
                       [] (P&, float x, float& saturated) { saturated = P::saturateInput (x); return x; });
        morrelRunPart (a, ya, saturatedA, b, yb, saturatedB, m,
                       [] (P& s, float x, float& saturated) { return s.processHighpassSaturated (x, saturated); });
    }
}
}

SK_SIMD_CLONES_EXACT [[gnu::flatten]] void MorrelHmStage::processBlocks (MorrelHmStage* a, float* xa, MorrelHmStage* b, float* xb, int n) noexcept
{
    using S = MorrelHmStage;
    // Running part by part matches running sample by sample, since no part uses filter state that
    // another part of the same path changes.
    morrelRunPart (a, xa, b, xb, n, [] (S& s, float x) { return s.inputPart (x); });

    // Only a's flag is read, so b must be in the same mode. This path uses plain gains and skips
    // the pass bands, the output limit and the final high-pass.
    if (a->warm != 0)
    {
        morrelRunPart (a, xa, b, xb, n, [] (S& s, float x) { return s.warmGainPart (x); });
        saturateBlock (&a->saturating, xa, b != nullptr ? &b->saturating : nullptr, xb, n);
        morrelRunPart (a, xa, b, xb, n, [] (S& s, float x) { return s.clipperPart (x); });
        morrelRunPart (a, xa, b, xb, n, [] (S& s, float x) { return s.lowerBandsPart (x); });
        morrelRunPart (a, xa, b, xb, n, [] (S& s, float x) { return s.upperBandsPart (x); });
        morrelRunPart (a, xa, b, xb, n, [] (S& s, float x) { return s.warmOutputPart (x); });
    }
    else
    {
        morrelRunPart (a, xa, b, xb, n, [] (S& s, float x) { return s.transistorPart (x); });
        saturateBlock (&a->saturating, xa, b != nullptr ? &b->saturating : nullptr, xb, n);
        morrelRunPart (a, xa, b, xb, n, [] (S& s, float x) { return s.clipperPart (x); });
        morrelRunPart (a, xa, b, xb, n, [] (S& s, float x) { return s.passBandsPart (x); });
        morrelRunPart (a, xa, b, xb, n, [] (S& s, float x) { return s.lowerBandsPart (x); });
        morrelRunPart (a, xa, b, xb, n, [] (S& s, float x) { return s.upperBandsPart (x); });
        morrelRunPart (a, xa, b, xb, n, [] (S& s, float x) { return s.outputPart (x); });
    }
}
