#include "Z9300NormalChannel.h"
#include "Z9300AmpStages.h"

#include <cmath>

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
