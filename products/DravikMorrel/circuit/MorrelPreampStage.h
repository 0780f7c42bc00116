#pragma once

#include "MorrelCircuit.h"
#include "MorrelOutputNetwork.h"
#include "MorrelToneCircuit.h"
#include "SK_AsymmetricClipper.h"
#include "SK_OnePoleFilter.h"
#include "SK_OpAmpStage.h"
#include "SK_SvfFilter.h"

// Clean-to-crunch branch: a gain op-amp beside a bypass path, an inverting
// op-amp, a symmetric diode clipper, an inverting clipping op-amp into an
// asymmetric clipper, the tone circuit, a make-up op-amp, the output network
// and a low shelf. All op-amps run on 18 V.
class MorrelPreampStage
{
public:
    MorrelPreampStage();
    ~MorrelPreampStage() = default;

    // Set-up for a rate; builds the clipper tables (allocates). A gain set
    // before is kept.
    void prepare (double fs);

    // The fixed corners and the low shelf.
    void updateFilters() noexcept;

    // Normalised gain control: stage-1 gain and its feedback corner.
    void setGain (float x) noexcept;

    float processSample (float x) noexcept
    {
        return outputPart (tonePart (clipPart (clipperPart (inputPart (x)))));
    }

    // processSample over a block, in place, one part at a time (see
    // MorrelBoostStage::processBlock); processBlocks runs a second channel's
    // stage (b, distinct from a, or nullptr) beside it.
    static constexpr int maxBlock = 64;
    void processBlock (float* samples, int n) noexcept { processBlocks (this, samples, nullptr, nullptr, n); }
    static void processBlocks (MorrelPreampStage* a, float* xa, MorrelPreampStage* b, float* xb, int n) noexcept;

    double sampleRate = 44100.0;
    float inputGain = 1.0f;
    double gainResistance = 0.0;   // the gain pot's share, ohm
    bool gainSet = false;

    // Components (ohm, farad).
    double bypassC = 3.3e-8, stage1C = 2.2e-7, gainC = 5.6e-10, stage2CouplingC = 1e-6, stage2FeedbackC = 2.2e-10;
    double clipperCouplingC = 2.2e-7, clippingAmpCouplingC = 1e-6, clippingAmpOutputC = 2.2e-10;
    double toneCouplingC = 1e-6, postAmpOutputC = 4.7e-10, postAmpCouplingC = 4.7e-8;
    double bypassR = 10000.0, stage1LegR = 1000.0, stage2InputR = 10000.0, stage2FeedbackR = 470000.0;
    double clipperCouplingR = 1000.0, clippingAmpInputR = 47000.0, clippingAmpFeedbackR = 100000.0;
    double toneCouplingR = 1000.0, postAmpR1 = 47000.0, postAmpR2 = 47000.0, gainPot = 100000.0;

    SK_OpAmpStage stage1Amp { SK_OpAmpStage::SoftCurve::tanh };
    SK_OpAmpStage stage2Amp { SK_OpAmpStage::SoftCurve::tanh };
    SK_OpAmpStage clippingAmp { SK_OpAmpStage::SoftCurve::tanh };
    SK_OpAmpStage postClipAmp { SK_OpAmpStage::SoftCurve::tanh };

    SK_AsymmetricClipper clipperA, clipperB;

    SK_OnePoleFilter inputHighpass, bypassLowpass, stage1Highpass, gainLowpass, stage2Highpass, stage2Lowpass;
    SK_OnePoleFilter clippingAmpHighpass, clipperBLowpass, postAmpHighpass, postAmpLowpass, clipperAHighpass, toneHighpass;

    SK_SvfFilter lowShelf;
    MorrelToneCircuit toneCircuit;
    MorrelOutputNetwork outputNetwork;

private:
    void applyGain() noexcept;

    inline float inputPart (float x) noexcept
    {
        const float u = x * inputGain;
        const float u1 = inputHighpass.processHighpass (u);
        const float a1 = bypassLowpass.processLowpass (u1);
        const float u2 = stage1Highpass.processHighpass (u1);
        const float g1 = stage1Amp.processSample (u2, morrel::linearForm);
        const float g2 = gainLowpass.processLowpass (g1);
        return (float) ((double) g2 + (double) a1);
    }

    inline float clipperPart (float w) noexcept
    {
        const float w1 = stage2Highpass.processHighpass (w);
        const float g3 = stage2Amp.processSample (w1, morrel::linearForm);
        const float b5 = stage2Lowpass.processLowpass (g3);
        const float w2 = clipperAHighpass.processHighpass (b5);
        return clipperA.processSample (w2);
    }

    inline float clipPart (float c1) noexcept
    {
        const float w3 = clippingAmpHighpass.processHighpass (c1);
        const float g4 = clippingAmp.processSample (w3, morrel::linearForm);
        const float c2 = clipperB.processSample (g4);
        return clipperBLowpass.processLowpass (c2);
    }

    inline float tonePart (float b7) noexcept
    {
        const float w4 = toneHighpass.processHighpass (b7);
        const float t = toneCircuit.processSample (w4);
        const float w5 = postAmpHighpass.processHighpass (t);
        const float g5 = postClipAmp.processSample (w5, morrel::linearForm);
        return postAmpLowpass.processLowpass (g5);
    }

    // The output network, the low shelf and the inverting output.
    inline float outputPart (float b9) noexcept
    {
        const double o = outputNetwork.processSample ((double) b9);
        const float y = lowShelf.processSample ((float) o);
        return (float) ((double) y * -0.75);
    }
};
