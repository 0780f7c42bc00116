#pragma once

#include "MorrelCircuit.h"
#include "MorrelFadeIn.h"
#include "SK_AsymmetricClipper.h"
#include "SK_OnePoleFilter.h"
#include "SK_OpAmpStage.h"
#include "SK_SmoothedGain.h"

// Op-amp overdrive at the head of the chain: coupling high-passes, a
// drive-dependent clipping op-amp into an asymmetric diode clipper (two
// diodes in series on the negative side), a clean blend, a passive tone
// network and a soft-saturating 9 V tone op-amp.
class MorrelBoostStage
{
public:
    MorrelBoostStage();
    ~MorrelBoostStage() = default;

    // Set-up for a rate; solves the diodes and builds the clipper tables
    // (allocates). The drive and tone last set are kept.
    void prepare (double fs);

    // Normalised boost control: drive, clipping gain and feedback corner;
    // the tone network sits at its fixed position.
    void setBoost (float x) noexcept;

    float processSample (float x) noexcept
    {
        float u2;
        const float v = inputPart (x, u2);
        return outputPart (tonePart (v, u2));
    }

    // processSample over a block of at most maxBlock samples, in place. Each
    // part runs over the whole block before the next, so consecutive samples
    // of its short recursions overlap in the processor. processBlocks runs a
    // second channel's stage (b, distinct from a, or nullptr) beside it.
    static constexpr int maxBlock = 64;
    void processBlock (float* samples, int n) noexcept { processBlocks (this, samples, nullptr, nullptr, n); }
    static void processBlocks (MorrelBoostStage* a, float* xa, MorrelBoostStage* b, float* xb, int n) noexcept;

    double sampleRate = 44100.0;
    double drive = 0.0;
    double tone = 0.0;
    double inputGain = 0.5011872336272722;   // 10^-0.3

    SK_SmoothedGain outputSmoother, levelSmoother, toneSmoother;

    // Components (ohm, farad).
    double inputR = 446000.0, inputC = 3.3e-8;
    double couplingC = 4.7e-7, couplingR = 10000.0;
    double gainLegR = 4700.0, gainLegC = 4.7e-8;
    double feedbackR = 22000.0, feedbackC = 1e-10;
    double drivePot = 500000.0;
    double toneR1 = 1000.0, toneR2 = 220.0, toneC1 = 2.2e-7, toneC2 = 2.2e-7;
    double toneAmpFeedbackR = 1000.0;

    SK_OnePoleFilter inputHighpass, couplingHighpass, feedbackLowpass, gainLegHighpass;
    SK_OnePoleFilter toneLowpass, toneOutputLowpass, toneControlLowpass, blendLowpass;

    SK_AsymmetricClipper clipper;
    SK_OpAmpStage clippingAmp { SK_OpAmpStage::SoftCurve::tanh };
    SK_OpAmpStage toneAmp { SK_OpAmpStage::SoftCurve::tanh };

    MorrelFadeIn fadeIn;

private:
    void applyDrive() noexcept;

    // The step's parts; u2 (the coupled input) feeds the clean blend.
    inline float inputPart (float x, float& u2) noexcept
    {
        const float u = (float) ((double) x * inputGain);
        const float u1 = inputHighpass.processHighpass (u);
        u2 = couplingHighpass.processHighpass (u1);
        const float u3 = gainLegHighpass.processHighpass (u2);
        return clippingAmp.processSample (u3, morrel::linearForm);
    }

    inline float tonePart (float v, float u2) noexcept
    {
        const float w = clipper.processSample (v);
        const float t1 = feedbackLowpass.processLowpass (w);

        const float m = (float) ((double) t1 * 0.4300000071525574 + (double) u2 * 0.6299999952316284);
        const float r = toneLowpass.processLowpass (m);
        const float p = toneControlLowpass.processLowpass (r);
        const float h = m - blendLowpass.processLowpass (m);

        const float T = toneSmoother.tick() * 0.75f + 0.25f;
        return (float) ((double) (h * T + (1.0f - T) * p) + 0.5 * (double) r);
    }

    inline float outputPart (float y) noexcept
    {
        const float L = levelSmoother.tick();
        const float y1 = toneOutputLowpass.processLowpass (y);
        const float z = toneAmp.processSample (y1, morrel::softForm);
        const float O = outputSmoother.tick();

        const float out = (float) ((double) (z * L) * 1.1220179796218872 * (double) O);
        return fadeIn.apply (out);
    }
    void applyTone() noexcept;
};
