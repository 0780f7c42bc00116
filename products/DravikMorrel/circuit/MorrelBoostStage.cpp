/*
 * Turns the component values and the boost setting into filter corners and gains, and runs the
 * stage over blocks. prepare sets what depends on the rate, then calls applyDrive and applyTone,
 * which read the stored drive and tone; setBoost updates those fields and calls the same two, so
 * either order of calls ends in matching coefficients.
 */
#include "MorrelBoostStage.h"
#include "MorrelBlockPart.h"
#include "MorrelCircuit.h"
#include "SK_SimdClones.h"
#include "MorrelDiodes.h"

#include <algorithm>

namespace
{
constexpr double supplyVolts = 9.0;
constexpr float opAmpLowpassHz = 17683.8828125f;
}

MorrelBoostStage::MorrelBoostStage()
{
    clippingAmp.name = "Clipping Amp";
    toneAmp.name = "Tone Amp";
}

void MorrelBoostStage::prepare (double fs)
{
    if (! (fs > 0.0 && std::isfinite (fs)))
        return;

    sampleRate = fs;
    fadeIn.prepare (fs);

    // setCutoff is given no rate, so each filter receives its own before the corners are set
    // below.
    for (auto* f : { &inputHighpass, &couplingHighpass, &feedbackLowpass, &gainLegHighpass,
                     &toneLowpass, &toneOutputLowpass, &toneControlLowpass, &blendLowpass })
        f->sampleRate = fs;

    morrel::prepareOpAmp (clippingAmp, fs, supplyVolts, opAmpLowpassHz);
    morrel::prepareOpAmp (toneAmp, fs, supplyVolts, opAmpLowpassHz);

    clipper.prepare (fs);
    clipper.setDiodes (morrel::toModel (morrel::standardDiode), morrel::seriesDiode());

    inputGain = 0.5011872336272722;

    for (auto* s : { &outputSmoother, &levelSmoother, &toneSmoother })
        morrel::prepareSmoother (*s, fs);
    outputSmoother.target = 1.0f;

    morrel::setCutoff (inputHighpass, morrel::rcCutoff (inputR, inputC));
    morrel::setCutoff (couplingHighpass, morrel::rcCutoff (couplingR, couplingC));
    morrel::setCutoff (gainLegHighpass, morrel::rcCutoff (gainLegR, gainLegC));
    morrel::setCutoff (toneLowpass, morrel::rcCutoff (toneR1, toneC1));
    morrel::setCutoff (toneOutputLowpass, morrel::rcCutoff (toneR2, toneC2));
    // Both resistors and both capacitors together, 1220 ohm and 0.44 uF, give about 296 Hz.
    // tonePart subtracts this low-pass from its input to get the high band.
    morrel::setCutoff (blendLowpass, (float) (1.0 / (2.0 * morrel::pi * (toneR2 + toneR1) * (toneC1 + toneC2))));

    // With nothing set yet these give the circuit at drive 0 and the tone
    // control's end position; after a rate change they restore the settings.
    applyDrive();
    applyTone();
}

void MorrelBoostStage::applyDrive() noexcept
{
    const double rd = drive * drivePot;
    // Drive 0 gives 22000 / 4700 + 1, about 5.7; drive 1 gives about 112.
    clippingAmp.gain = (double) ((float) (rd + feedbackR) / (float) gainLegR + 1.0f);

    const double fc = 1.0 / ((rd + feedbackR) * 2.0 * morrel::pi * feedbackC);
    // At drive 0 the corner would be about 72 kHz and is held to 19 kHz; at drive 1 it is about 3
    // kHz.
    morrel::setCutoff (feedbackLowpass, (float) std::clamp (fc, 20.0, 19000.0));
}

void MorrelBoostStage::applyTone() noexcept
{
    // Raising tone takes R1 and C1 out of the sum: the corner runs from about 296 Hz at 0 to 3.3
    // kHz at 1.
    const double rest = 1.0 - tone;
    morrel::setCutoff (toneControlLowpass,
                       (float) (1.0 / (2.0 * morrel::pi * (rest * toneR1 + toneR2) * (rest * toneC1 + toneC2))));
}

void MorrelBoostStage::setBoost (float x) noexcept
{
    drive = (double) morrel::taperA81 (x);
    applyDrive();

    // The tone position doesn't depend on x.
    tone = (double) morrel::taperA16 (0.75f);
    toneSmoother.target = (float) tone;
    applyTone();
    toneAmp.gain = (double) ((float) (tone * toneR2 + toneAmpFeedbackR) / (float) toneAmpFeedbackR + 1.0f);

    levelSmoother.target = 1.0f;
}

// The parts share no filter or smoother, so running each over the whole block keeps the per-sample
// results. n must not exceed maxBlock, the size of the coupled buffers.
SK_SIMD_CLONES_EXACT [[gnu::flatten]] void MorrelBoostStage::processBlocks (MorrelBoostStage* a, float* xa, MorrelBoostStage* b, float* xb, int n) noexcept
{
    // The coupled input, kept for the clean blend.
    float coupledA[maxBlock], coupledB[maxBlock];
    using S = MorrelBoostStage;

    morrelRunPart (a, xa, coupledA, b, xb, coupledB, n, [] (S& s, float x, float& u2) { return s.inputPart (x, u2); });
    morrelRunPart (a, xa, coupledA, b, xb, coupledB, n, [] (S& s, float x, float& u2) { return s.tonePart (x, u2); });
    morrelRunPart (a, xa, b, xb, n, [] (S& s, float x) { return s.outputPart (x); });
}
