/*
 * Sets up and runs a chain of op-amp, clipper and filter stages whose gains and most corners come
 * from component values. prepare has to run before audio, as it loads the rates, amp gains,
 * clipper tables and networks, and updateFilters then sets the fixed corners. The gain control is
 * kept as a resistance, so applyGain can rebuild its amp gain and corner after a new control value
 * or a new rate. processBlocks takes the same five parts as processSample, a block at a time.
 */
#include "MorrelPreampStage.h"
#include "MorrelBlockPart.h"
#include "MorrelCircuit.h"
#include "SK_SimdClones.h"
#include "MorrelDiodes.h"

#include <algorithm>

namespace
{
constexpr double supplyVolts = 18.0;
}

MorrelPreampStage::MorrelPreampStage()
{
    stage1Amp.name = "Stage 1 Amp";
    stage2Amp.name = "Stage 2 Amp";
    clippingAmp.name = "Clipping Amp";
    postClipAmp.name = "Post Clip Amp";
}

void MorrelPreampStage::prepare (double fs)
{
    // A zero, negative, NaN or infinite rate leaves the former set-up untouched.
    if (! (fs > 0.0 && std::isfinite (fs)))
        return;

    sampleRate = fs;

    for (auto* amp : { &stage1Amp, &stage2Amp, &clippingAmp, &postClipAmp })
        morrel::prepareOpAmp (*amp, fs, supplyVolts);
    // Inverting stages have the gain -Rf / Rin: -470k / 10k = -47 here and -100k / 47k = -2.13 for
    // the clipping amp. The make-up stage does not invert: 47k / 47k + 1 = 2.
    stage2Amp.gain = (double) -((float) stage2FeedbackR / (float) stage2InputR);
    clippingAmp.gain = (double) -((float) clippingAmpFeedbackR / (float) clippingAmpInputR);
    postClipAmp.gain = (double) ((float) postAmpR1 / (float) postAmpR2 + 1.0f);

    const SK_DiodeModel standard = morrel::toModel (morrel::standardDiode);
    clipperA.prepare (fs);
    // Must follow the clipper's prepare, which loads the default diode into both halves.
    clipperA.setDiodes (standard, standard);
    clipperB.prepare (fs);
    clipperB.setDiodes (standard, morrel::seriesDiode());

    // gainLowpass gets its rate here too, but its corner comes from applyGain, not updateFilters.
    for (auto* f : { &inputHighpass, &bypassLowpass, &stage1Highpass, &gainLowpass, &stage2Highpass, &stage2Lowpass,
                     &clippingAmpHighpass, &clipperBLowpass, &postAmpHighpass, &postAmpLowpass, &clipperAHighpass, &toneHighpass })
        f->sampleRate = fs;

    lowShelf.prepare (fs);   // rate, cap 0.43 fs, type 0, states cleared

    toneCircuit.setSampleRate (fs);
    outputNetwork.setSampleRate (fs);

    // -8 dB, a factor of about 0.398.
    inputGain = (float) std::pow (10.0, -0.4);
    updateFilters();

    // The gain corner depends on the rate; until a gain is set it stays shut.
    if (gainSet)
        applyGain();
}

void MorrelPreampStage::updateFilters() noexcept
{
    morrel::setCutoff (inputHighpass, 15.9f);
    morrel::setCutoff (bypassLowpass, morrel::rcCutoff (bypassR, bypassC));
    morrel::setCutoff (stage1Highpass, morrel::rcCutoff (stage1LegR, stage1C));
    morrel::setCutoff (stage2Highpass, morrel::rcCutoff (stage2InputR, stage2CouplingC));
    morrel::setCutoff (stage2Lowpass, morrel::rcCutoff (stage2FeedbackR, stage2FeedbackC));
    morrel::setCutoff (clipperAHighpass, morrel::rcCutoff (clipperCouplingR, clipperCouplingC));
    morrel::setCutoff (clippingAmpHighpass, morrel::rcCutoff (clippingAmpInputR, clippingAmpCouplingC));
    morrel::setCutoff (clipperBLowpass, morrel::rcCutoff (clippingAmpFeedbackR, clippingAmpOutputC));
    morrel::setCutoff (toneHighpass, morrel::rcCutoff (toneCouplingR, toneCouplingC));
    morrel::setCutoff (postAmpHighpass, morrel::rcCutoff (postAmpR1, postAmpCouplingC));
    morrel::setCutoff (postAmpLowpass, morrel::rcCutoff (postAmpR1, postAmpOutputC));

    // The cap only matters to the 257 Hz shelf at rates below about 598 Hz, where 0.43 fs falls
    // under 257.
    const double cap = sampleRate < 44100.0 ? (double) 0.43f * sampleRate : 19000.0;
    lowShelf.setParameters (SK_SvfFilter::lowShelf, std::min (cap, 257.0), 0.32, 7.3);
}

void MorrelPreampStage::setGain (float x) noexcept
{
    gainResistance = (double) morrel::taperA81 (x) * gainPot;
    gainSet = true;
    applyGain();
}

void MorrelPreampStage::applyGain() noexcept
{
    const double r = gainResistance;
    // Non-inverting gain with 1 ohm in series with the pot: r = 0 gives 1.001 and r = 100000 gives
    // 101.001.
    stage1Amp.gain = (double) ((float) (r + 1.0) / (float) stage1LegR + 1.0f);

    // At r = 0 the corner is infinite and setCutoff holds it at the cap.
    morrel::setCutoff (gainLowpass, (float) (1.0 / (2.0 * morrel::pi * gainC * r)));
}

SK_SIMD_CLONES_EXACT [[gnu::flatten]] void MorrelPreampStage::processBlocks (MorrelPreampStage* a, float* xa, MorrelPreampStage* b, float* xb, int n) noexcept
{
    using S = MorrelPreampStage;
    // No filter or amp is shared between parts, so a whole block can pass through one part before
    // the next starts. The order must stay that of processSample.
    morrelRunPart (a, xa, b, xb, n, [] (S& s, float x) { return s.inputPart (x); });
    morrelRunPart (a, xa, b, xb, n, [] (S& s, float x) { return s.clipperPart (x); });
    morrelRunPart (a, xa, b, xb, n, [] (S& s, float x) { return s.clipPart (x); });
    morrelRunPart (a, xa, b, xb, n, [] (S& s, float x) { return s.tonePart (x); });
    morrelRunPart (a, xa, b, xb, n, [] (S& s, float x) { return s.outputPart (x); });
}
