#pragma once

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

    float processSample (float x) noexcept;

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
    void applyTone() noexcept;
};
