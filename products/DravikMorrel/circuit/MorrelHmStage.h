#pragma once

#include "MorrelCircuit.h"
#include "MorrelEnvelopeClipper.h"
#include "MorrelFadeIn.h"
#include "SK_AsymmetricClipper.h"
#include "SK_OnePoleFilter.h"
#include "SK_OpAmpStage.h"
#include "SK_SaturatingOnePole.h"
#include "SK_SmoothedGain.h"
#include "SK_SvfFilter.h"

#include <cstdint>

// High-gain branch: two envelope-biased transistor stages (or plain gains in
// the warm variant), a 9 V op-amp, a saturating high-pass, two diode clippers
// and a peaking equaliser with mid cut, grind, a fixed band and high.
class MorrelHmStage
{
public:
    MorrelHmStage();
    ~MorrelHmStage() = default;

    // Set-up for a rate; builds the clipper tables (allocates). The bands are
    // flat until setControls; controls and warm switch set before are kept.
    void prepare (double fs);

    // Corners and the two stage gains; follows the warm flag.
    void updateFilters() noexcept;

    // Normalised controls; presence scales the output gain.
    void setControls (float midCut, float grind, float high, float presence) noexcept;

    // Warm switch: input gain, flag and the corners that depend on it.
    void setWarm (bool warm) noexcept;

    float processSample (float x) noexcept
    {
        return outputPart (bandPart (processTail (transistorPart (inputPart (x)))));
    }

    float processSampleWarm (float x) noexcept
    {
        return warmOutputPart (warmBandPart (processTail (warmGainPart (inputPart (x)))));
    }

    // processSample or processSampleWarm (as a's warm flag says; b, distinct
    // from a, or nullptr, must share it) over a block, in place, one part at a
    // time (see MorrelBoostStage::processBlock).
    static constexpr int maxBlock = 64;
    void processBlock (float* samples, int n) noexcept { processBlocks (this, samples, nullptr, nullptr, n); }
    static void processBlocks (MorrelHmStage* a, float* xa, MorrelHmStage* b, float* xb, int n) noexcept;

    static constexpr double normalInputGain = 0.251188643150958;   // 10^-0.6
    static constexpr double warmInputGain = 0.29853826189179594;   // 10^-0.525

    double sampleRate = 44100.0;
    double outputGain = 0.179;
    double inputGain = normalInputGain;
    double stageGainA = 0.0, stageGainU = 0.0;
    SK_SmoothedGain outputSmoother;

    // Components (ohm, farad).
    double inputC = 4.7e-8, inputR = 1000000.0;
    double stage1C = 4.7e-8, stage2C = 4.7e-8;
    double postClipC = 1e-6, postClipR = 9900.0;
    double clipperC = 1e-10, clipperR = 215600.0;
    double clipper2C = 1e-9, clipper2R = 9900.0;
    double saturatingC = 4.7e-8, saturatingR = 46700.0;
    double stage1Rs[5] = { 446500.0, 9700.0, 22.0, 21900.0, 82500.0 };
    double stage2Rs[5] = { 461700.0, 8600.0, 120.0, 22000.0, 92800.0 };
    double opFeedbackR = 215600.0, opInputR = 46700.0;
    double midCutNet[4] = { 1000.0, 100000.0, 1e-7, 2.2e-8 };
    double grindNet[4] = { 330.0, 82000.0, 1.8e-7, 6.8e-9 };
    double fixedNet[4] = { 330.0, 82000.0, 1.1e-7, 4.699999944790534e-9 };   // R1, R2, C1, C2 as the other bands
    double highNet[4] = { 330.0, 100000.0, 5.6e-8, 1e-9 };
    double midCutPot = 5000.0, highPot = 5000.0;

    uint8_t warm = 0;

    struct Controls { float midCut, grind, high, presence; };
    Controls controls { 0.0f, 0.0f, 0.0f, 1.0f };
    bool controlsSet = false;

    SK_OnePoleFilter inputHighpass, stage1Highpass, stage2Highpass, postClipHighpass;
    SK_OnePoleFilter clipperLowpass, clipper2Lowpass, finalHighpass;
    SK_SaturatingOnePole saturating;
    MorrelEnvelopeClipper envelope1, envelope2;
    SK_AsymmetricClipper clipperS, clipperA;
    SK_OpAmpStage hmOp { SK_OpAmpStage::SoftCurve::tanh };
    SK_SvfFilter bandMidCut, bandGrind, bandFixed, bandHigh, bandHighpass, bandLowpass;

    MorrelFadeIn fadeIn;

private:
    double cap() const noexcept;

    inline float inputPart (float x) noexcept
    {
        const float u = (float) ((double) x * inputGain);
        return stage1Highpass.processHighpass (inputHighpass.processHighpass (u));
    }

    // The two envelope-biased stages and the op-amp.
    inline float transistorPart (float u2) noexcept
    {
        const float y = -envelope1.process (u2, 3.7f);
        const float y1 = stage2Highpass.processHighpass (y);
        const float z = envelope2.process (y1, 4.2f);
        const float z1 = -envelope2.highpass.processHighpass (z);
        return hmOp.processSample (z1, morrel::hardForm);
    }

    inline float warmGainPart (float u2) noexcept
    {
        const float u3 = (float) ((double) u2 * stageGainA);
        const float u4 = stage2Highpass.processHighpass (u3);
        const float u5 = (float) ((double) u4 * stageGainU);
        return hmOp.processSample (u5, morrel::linearForm);
    }

    // The saturating high-pass and the two clippers.
    inline float processTail (float o) noexcept
    {
        return clipperPart (saturating.processHighpass (o));
    }

    // The clippers after the saturating high-pass; block loops run that one
    // apart (its loop is one long recursion with tanh inside).
    inline float clipperPart (float s) noexcept
    {
        const float c1 = clipperA.processSample (s);
        const float e = clipperLowpass.processLowpass (c1);
        const float f = postClipHighpass.processHighpass (e);
        const float c2 = clipperS.processSample (f);
        return clipper2Lowpass.processLowpass (c2);
    }

    // The equaliser, two bands per part (short loops overlap best).
    inline float bandPart (float g) noexcept
    {
        return warmBandPart (passBandsPart (g));
    }

    inline float warmBandPart (float g) noexcept
    {
        return upperBandsPart (lowerBandsPart (g));
    }

    inline float passBandsPart (float g) noexcept
    {
        return bandLowpass.processSample (bandHighpass.processSample (g));
    }

    inline float lowerBandsPart (float g) noexcept
    {
        return bandGrind.processSample (bandMidCut.processSample (g));
    }

    inline float upperBandsPart (float g) noexcept
    {
        return bandHigh.processSample (bandFixed.processSample (g));
    }

    inline float outputPart (float g) noexcept
    {
        const float limited = g > -1.41f ? (g < 1.41f ? g : 1.41f) : -1.41f;
        const float h = finalHighpass.processHighpass (limited);
        const float S = outputSmoother.tick();

        return fadeIn.apply ((float) ((double) h * outputGain) * S);
    }

    inline float warmOutputPart (float g) noexcept
    {
        return fadeIn.apply ((float) ((double) g * outputGain) * 0.8f);
    }
};
