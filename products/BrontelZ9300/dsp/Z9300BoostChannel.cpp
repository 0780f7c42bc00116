/*
 * Runs the boost channel one sample at a time. prepare fits the stages, filters, clipper table and
 * envelope times to the sample rate and has to come before processSample. There the clipped signal
 * is summed with the limited input, and that sum feeds both the envelope and the saturation it
 * biases. State carries over between calls, so samples must arrive in order.
 */
#include "Z9300BoostChannel.h"
#include "Z9300AmpStages.h"

#include <cmath>

Z9300BoostChannel::Z9300BoostChannel()
{
    boostInputAmp.name = "Boost Input Amp";
    boostDistAmp.name = "Boost Dist Amp";
    boostOutAmp.name = "Boost Out Amp";
}

Z9300BoostChannel::~Z9300BoostChannel() = default;

void Z9300BoostChannel::prepare (double fs)
{
    // Negated so that NaN is refused too; a refused rate leaves the previous set-up untouched.
    if (! (fs > 0.0 && std::isfinite (fs)))
        return;

    sampleRate = fs;

    z9300amp::setUpStage (boostInputAmp, fs);
    z9300amp::setUpStage (boostDistAmp, fs);
    z9300amp::setUpStage (boostOutAmp, fs);
    boostInputAmp.gain = (double) (1.0f + 100000.0f / 4700.0f);
    boostOutAmp.gain = 2.0;

    z9300amp::setUpFilter (inputHighpass, fs, 720.48f);
    z9300amp::setUpFilter (inputSmoothing, fs, 15915.5f);
    z9300amp::setUpFilter (couplingHighpass, fs, 32.9f);
    z9300amp::setUpFilter (gainLowpass, fs, 3078.4f);
    z9300amp::setUpFilter (preClipperHighpass, fs, 267.9f);

    z9300amp::setUpToneStack (toneStack, fs, "Marshall Z9300 Lead");
    contour.setSampleRate (fs);
    z9300amp::setUpClipper (clipper, fs);

    envelopeFollower.prepare (fs);
    envelopeFollower.setAttackRelease (1.0f, 150.0f);
    biasDepth = 0.5f;
}

float Z9300BoostChannel::processSample (float x) noexcept
{
    // Held within the supply: the input reaches the bias envelope directly,
    // and a larger one would hold the bias for seconds after it ends.
    x = skFiniteAndLimited (x, (float) z9300amp::supplyVolts);

    const float h = inputHighpass.processHighpass (x);
    const float a = boostInputAmp.processSample (h, 1);
    const float b = inputSmoothing.processLowpass (a);
    const float c = couplingHighpass.processHighpass (b);
    const float d = boostDistAmp.processSample (c, 0);
    const float e = gainLowpass.processLowpass (d);
    const float f = preClipperHighpass.processHighpass (e);

    const float t = clipper.lookup (f) + x;
    // With an envelope of 1 and the default drive and depth the offset below is 0.4, so t = 1
    // gives 1.4 / 2.4 = 0.58 but t = -1 gives -0.6 / 1.6 = -0.375.
    const float envelope = envelopeFollower.process (t);

    // The louder the recent signal, the more positive the offset into the
    // saturation: an asymmetric, level-dependent bias.
    const float u = saturate ((envelope * 0.8f * biasDepth + t) * drive);

    // Takes out the steady offset the bias leaves: while u is constant, y shrinks by 0.995 per
    // sample. The two states are overwritten only after y has used them.
    const float y = skFlushDenormal (u - dcBlockerInput + 0.995f * dcBlockerState);
    dcBlockerInput = u;
    dcBlockerState = y;

    const float r = (float) toneStack.processSample (y);
    const float s = contour.processSample (r);
    const float o = boostOutAmp.processSample (s, 1);
    return skFiniteOrZero (o * 2.24f);
}
