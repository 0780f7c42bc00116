#pragma once

#include "SK_CircuitFilter.h"
#include "SK_DiodeClipper.h"
#include "SK_EnvelopeFollower.h"
#include "SK_OnePoleFilter.h"
#include "SK_OpAmpStage.h"
#include "SK_ToneStack.h"

#include <cmath>

// Channel B: boost input stage, linear distortion stage into a diode clipper,
// an envelope-biased soft saturation, the lead tone stack and the contour
// and volume network.
class Z9300BoostChannel
{
public:
    Z9300BoostChannel();
    ~Z9300BoostChannel();

    void prepare (double fs);

    float processSample (float x) noexcept;

    // u / (|u| + 1), held strictly inside (-1, 1) even where the float
    // rounding of the quotient would reach 1.
    static inline float saturate (float u) noexcept
    {
        constexpr float limit = 0.99999994f;   // the largest float below 1
        const float s = (float) ((double) u / (std::abs ((double) u) + 1.0));
        return s > limit ? limit : (s < -limit ? -limit : s);
    }

    double sampleRate = 44100.0;
    float gainPot = 1000000.0f;
    bool overdrive = false;
    SK_ToneStack toneStack;
    SK_CircuitFilter contour;
    SK_OpAmpStage boostInputAmp, boostDistAmp, boostOutAmp;
    SK_OnePoleFilter inputHighpass, inputSmoothing, couplingHighpass, gainLowpass, preClipperHighpass;
    SK_DiodeClipper clipper;
    float drive = 1.0f;
    float biasDepth = 0.5f;
    float dcBlockerInput = 0.0f, dcBlockerState = 0.0f;
    SK_EnvelopeFollower envelopeFollower;
};
