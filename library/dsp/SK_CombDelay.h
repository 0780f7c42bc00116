#pragma once

#include "SK_DelayLine.h"
#include "SK_Denormals.h"

// One modulated, damped feedback comb of the Room B reverb: delay line, a
// first-order all-pass and a damping low-pass inside the loop, and a smoothed
// modulation offset of the read position.
class SK_CombDelay
{
public:
    SK_CombDelay();

    // Sizes the line for 80 ms at fs (the longest comb plus modulation fits)
    // and sets the 20 Hz modulation smoothing.
    void setSampleRate (double fs);

    void setDelayMs (float ms) noexcept;

    // Loop gain for a 60 dB decay in decayMs * sizeFactor milliseconds.
    void setDecayTime (float decayMs, float sizeFactor) noexcept;

    // Loop gain for a 0.1 ms decay: practically no recirculation.
    void disableRecirculation() noexcept;

    void clear() noexcept;

    // One loop step; returns the all-pass output. damping is the low-pass
    // coefficient of this sample, frozen forces unity loop gain.
    inline float process (float in, float damping, bool frozen) noexcept
    {
        constexpr float invalidLimit = -9.94626945e17f;

        modulationTargetFloat = (float) modulationTarget;
        smoothedModulation = modulationCoefficient * smoothedModulation
                           + modulationComplement * modulationTargetFloat;

        float offset = modulationDepth * smoothedModulation;
        if (offset <= invalidLimit) offset = 0.0f;

        line.targetDelay = offset + (float) delaySamples;
        float d = line.stepSmoothedDelay();
        if (d <= invalidLimit) d = 0.0f;

        const float y = line.readFractional (d);
        const float a = 0.6f * y + allpassInput - 0.6f * allpassOutput;
        allpassInput = y;
        allpassOutput = a;

        dampingState = (1.0f - damping) * a + damping * dampingState;

        const float g = frozen ? 1.0f : feedbackGain;
        line.write (skFlushDenormal (g * dampingState + in));
        return a;
    }

    double sampleRate = 44100.0;
    float feedbackGain = 0.0f;
    float modulationDepth = 0.0f;
    float dampingState = 0.0f;
    float delayMs = 0.0f;
    int delaySamples = 0;
    int modulationTarget = 0;
    SK_DelayLine line;
    float allpassInput = 0.0f;
    float allpassOutput = 0.0f;
    float modulationCoefficient = 0.0f;
    float modulationComplement = 1.0f;
    float smoothedModulation = 0.0f;
    float modulationTargetFloat = 0.0f;
};
