#pragma once

#include "MorrelCircuit.h"
#include "SK_NoiseGate.h"
#include "SK_OnePoleFilter.h"
#include "SK_OpAmpStage.h"

// Noise gate keyed by the dry input (high-passed at 312 Hz), optionally
// followed by a clean 18 V op-amp boost. Runs at the host rate.
class MorrelGateUnit
{
public:
    MorrelGateUnit() = default;
    ~MorrelGateUnit() = default;

    // Set-up for the host rate; builds the op-amp's tables (allocates).
    void prepare (double fs);

    inline float processSample (float key, float x) noexcept
    {
        if (gateEnabled)
            x = gate.processSample (keyHighpass.processHighpass (key), x);

        if (boostEnabled)
            return boostAmp.processSample (x, morrel::linearForm);

        return x;
    }

    bool boostEnabled = false;
    bool gateEnabled = false;
    SK_OpAmpStage boostAmp { SK_OpAmpStage::SoftCurve::tanh };
    SK_OnePoleFilter keyHighpass;
    SK_NoiseGate gate;
};
