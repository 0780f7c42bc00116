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
        float out;
        const int target = modulationTarget;
        processBlock (&in, &damping, &frozen, &target, &out, 1);
        return out;
    }

    // numSamples loop steps with per-sample input, damping, freeze and
    // modulation target (the values process takes and modulationTarget);
    // the states stay in registers for the block.
    inline void processBlock (const float* in, const float* damping, const bool* frozen,
                              const int* targets, float* out, int numSamples) noexcept
    {
        constexpr float invalidLimit = -9.94626945e17f;

        float* const data = line.buffer.data();
        const int size = line.size;
        int writeIndex = line.writeIndex;
        float smoothedDelay = line.smoothedDelay;
        float targetDelay = line.targetDelay;
        const float delayCoefficient = line.smoothCoefficient;
        const float delayComplement = line.smoothComplement;
        float modulation = smoothedModulation;
        float targetFloat = modulationTargetFloat;
        float apIn = allpassInput, apOut = allpassOutput, damped = dampingState;
        const float depth = modulationDepth;
        const float base = (float) delaySamples;

        for (int k = 0; k < numSamples; ++k)
        {
            targetFloat = (float) targets[k];
            modulation = modulationCoefficient * modulation + modulationComplement * targetFloat;

            float offset = depth * modulation;
            if (offset <= invalidLimit) offset = 0.0f;

            targetDelay = offset + base;
            smoothedDelay = delayCoefficient * smoothedDelay + delayComplement * targetDelay;
            float d = smoothedDelay;
            if (d <= invalidLimit) d = 0.0f;

            const float y = SK_DelayLine::readFractionalAt (data, size, writeIndex, d);
            const float a = 0.6f * y + apIn - 0.6f * apOut;
            apIn = y;
            apOut = a;

            damped = (1.0f - damping[k]) * a + damping[k] * damped;

            const float g = frozen[k] ? 1.0f : feedbackGain;
            writeIndex = SK_DelayLine::writeAt (data, size, writeIndex, skFlushDenormal (g * damped + in[k]));
            out[k] = a;
        }

        if (numSamples > 0)
            modulationTarget = targets[numSamples - 1];

        line.writeIndex = writeIndex;
        line.smoothedDelay = smoothedDelay;
        line.targetDelay = targetDelay;
        smoothedModulation = modulation;
        modulationTargetFloat = targetFloat;
        allpassInput = apIn;
        allpassOutput = apOut;
        dampingState = damped;
    }

    // Four combs as the lanes of one vector, each lane bit for bit as its
    // comb's processBlock: in, targets and out hold four values per sample,
    // one per comb (in[4 k + l] is comb l's input at sample k).
    static void processBlock4 (SK_CombDelay* const combs[4], const float* in, const float* damping,
                               const bool* frozen, const int* targets, float* out, int numSamples) noexcept;

    // Three groups of four combs (combs[4 g + l] is lane l of group g, with
    // in[g], targets[g] and out[g] laid out as processBlock4's): the same bits
    // as processBlock4 on each group, the groups' loops run together where
    // they can.
    static void processBlock4x3 (SK_CombDelay* const combs[12], const float* const in[3], const float* damping,
                                 const bool* frozen, const int* const targets[3], float* const out[3], int numSamples) noexcept;

    // numCombs combs (a multiple of 4, at most 16) through a block in which
    // none is frozen or aimed at a modulation target other than 0 (the
    // caller's part) and none is modulated or has a moving delay (checked
    // here): in[c] and out[c] are comb c's input and output, one value per
    // sample. Each comb's reads and writes run along its line, the loop
    // recursions with the combs as lanes. The same bits as processBlock;
    // returns false, having changed nothing, where a comb does not qualify.
    static bool processSteadyRows (SK_CombDelay* const* combs, int numCombs, const float* const* in,
                                   const float* damping, float* const* out, int numSamples) noexcept;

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
