#include "MorrelBoostStage.h"
#include "MorrelCircuit.h"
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
    morrel::setCutoff (blendLowpass, (float) (1.0 / (2.0 * morrel::pi * (toneR2 + toneR1) * (toneC1 + toneC2))));

    // With nothing set yet these give the circuit at drive 0 and the tone
    // control's end position; after a rate change they restore the settings.
    applyDrive();
    applyTone();
}

void MorrelBoostStage::applyDrive() noexcept
{
    const double rd = drive * drivePot;
    clippingAmp.gain = (double) ((float) (rd + feedbackR) / (float) gainLegR + 1.0f);

    const double fc = 1.0 / ((rd + feedbackR) * 2.0 * morrel::pi * feedbackC);
    morrel::setCutoff (feedbackLowpass, (float) std::clamp (fc, 20.0, 19000.0));
}

void MorrelBoostStage::applyTone() noexcept
{
    const double rest = 1.0 - tone;
    morrel::setCutoff (toneControlLowpass,
                       (float) (1.0 / (2.0 * morrel::pi * (rest * toneR1 + toneR2) * (rest * toneC1 + toneC2))));
}

void MorrelBoostStage::setBoost (float x) noexcept
{
    drive = (double) morrel::taperA81 (x);
    applyDrive();

    tone = (double) morrel::taperA16 (0.75f);
    toneSmoother.target = (float) tone;
    applyTone();
    toneAmp.gain = (double) ((float) (tone * toneR2 + toneAmpFeedbackR) / (float) toneAmpFeedbackR + 1.0f);

    levelSmoother.target = 1.0f;
}

float MorrelBoostStage::processSample (float x) noexcept
{
    const float u = (float) ((double) x * inputGain);
    const float u1 = inputHighpass.processHighpass (u);
    const float u2 = couplingHighpass.processHighpass (u1);
    const float u3 = gainLegHighpass.processHighpass (u2);

    const float v = clippingAmp.processSample (u3, morrel::linearForm);
    const float w = clipper.processSample (v);
    const float t1 = feedbackLowpass.processLowpass (w);

    const float m = (float) ((double) t1 * 0.4300000071525574 + (double) u2 * 0.6299999952316284);
    const float r = toneLowpass.processLowpass (m);
    const float p = toneControlLowpass.processLowpass (r);
    const float h = m - blendLowpass.processLowpass (m);

    const float T = toneSmoother.tick() * 0.75f + 0.25f;
    const float L = levelSmoother.tick();

    const float y = (float) ((double) (h * T + (1.0f - T) * p) + 0.5 * (double) r);
    const float y1 = toneOutputLowpass.processLowpass (y);
    const float z = toneAmp.processSample (y1, morrel::softForm);
    const float O = outputSmoother.tick();

    const float out = (float) ((double) (z * L) * 1.1220179796218872 * (double) O);
    return fadeIn.apply (out);
}
