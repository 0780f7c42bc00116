#pragma once

#include "SK_DiodeClipper.h"
#include "SK_OnePoleFilter.h"
#include "SK_OpAmpStage.h"
#include "SK_ToneStack.h"

// Channel A: input, distortion and output op-amp stages around an optional
// diode crunch clipper and the clean tone stack.
class Z9300NormalChannel
{
public:
    Z9300NormalChannel();
    ~Z9300NormalChannel();

    // Set-up at the amp section's rate (twice the host rate in HQ); builds
    // the clipper tables (allocates) and clears the tone-stack state.
    void prepare (double fs);

    float processSample (float x) noexcept;

    double sampleRate = 44100.0;
    float gainPot = 220000.0f;
    float outputLevel = 1.0f;
    bool crunch = false;
    SK_ToneStack toneStack;
    SK_OpAmpStage inputAmp, distAmp, outAmp;
    SK_OnePoleFilter inputHighpass, interStageHighpass, postDistortionLowpass;
    SK_DiodeClipper crunchClipper;
};
