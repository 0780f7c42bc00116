#pragma once

#include "SK_DiodeClipper.h"
#include "SK_OnePoleFilter.h"
#include "SK_OpAmpStage.h"
#include "SK_SmoothedGain.h"

#include <cstdint>

// Component-level model of a 9 V op-amp overdrive: coupling high-passes, an
// attack capacitor switch, a clipping op-amp with diode clipper, a blended
// clean path, a tone network and a soft tone op-amp. One float per call.
class Z9300OverdrivePedal
{
public:
    static constexpr int numAttackCapacitors = 8;

    Z9300OverdrivePedal();
    ~Z9300OverdrivePedal();

    // Set-up at the host rate; builds the clipper tables (allocates).
    void prepare (double fs);

    // attackIndex 0..7; drive, tone and level are normalised 0..1.
    void setControls (int attackIndex, float drive, float tone, float level) noexcept;

    float processSample (float x) noexcept;

    double sampleRate = 44100.0;
    double inputGain = 1.0;
    double driveTaper = 0.0, toneTaper = 0.0;

    SK_SmoothedGain levelSmoother, toneSmoother, powerSmoother;

    double Rin = 446e3, Cin = 27e-9;
    double Rc = 10e3, Cc = 1e-6;
    double Ra = 1e3, attackCapacitor = 47e-9;
    double attackCapacitors[numAttackCapacitors] = { 470e-9, 330e-9, 220e-9, 100e-9, 82e-9, 68e-9, 47e-9, 33e-9 };
    double Rf = 10e3, drivePot = 500e3, Cf = 47e-12;
    double Rt1 = 1e3, Ct1 = 220e-9;
    double Rt2 = 220.0, Ct2 = 220e-9;
    double Rtone = 3900.0;
    double Ro1 = 10e3, Ro2 = 10e3, Co = 10e-6;
    double Rs = 100.0;

    SK_OnePoleFilter inputCoupling, secondCoupling, attackFilter, driveLowpass;
    SK_OnePoleFilter toneSection1, toneSection2, toneSweep, toneSplit, outputDcBlock;

    SK_DiodeClipper clipper;
    SK_OpAmpStage clippingAmp, toneAmp;

    bool fadeRunning = false;
    int32_t fadeCounter = 0;
    int32_t fadeLength = 0;
    float fadeStep = 0.0f;

private:
    void setComponentDefaults() noexcept;
};
