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

    // Both audio channels side by side over a block, in place, each sample
    // scaled by volume: the same operations as processSample per channel, in
    // the two lanes of a vector. Falls back to processSample when the two
    // channels differ in their crunch switch.
    static void processPair (Z9300NormalChannel& left, Z9300NormalChannel& right,
                             float* leftSamples, float* rightSamples, int numSamples, float volume) noexcept;

    double sampleRate = 44100.0;
    float gainPot = 220000.0f;
    float outputLevel = 1.0f;
    bool crunch = false;
    SK_ToneStack toneStack;
    SK_OpAmpStage inputAmp, distAmp, outAmp;
    SK_OnePoleFilter inputHighpass, interStageHighpass, postDistortionLowpass;
    SK_DiodeClipper crunchClipper;
};
