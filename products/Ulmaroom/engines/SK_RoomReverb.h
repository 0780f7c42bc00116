#pragma once

#include "SK_DelayLine.h"
#include "SK_QuadratureOsc.h"
#include "SK_RoomCombDelay.h"
#include "SK_SaturatingOnePole.h"
#include "SK_SmoothedGain.h"

#include <juce_core/juce_core.h>

#include <array>

// Twelve modulated, damped feedback combs (six per side, the right ones 23
// samples longer) summed into one 6 ms all-pass per side. Size scales the comb
// lengths, the decay time sets the loop gains, freeze holds the tail.
class SK_RoomReverb
{
public:
    static constexpr int numPairs = 6;

    SK_RoomReverb();

    // Resizes every buffer, puts the combs back to their unscaled lengths with
    // practically no feedback and clears freeze: controls are applied afterwards.
    void setSampleRate (double fs);

    void setSize (float x);             // 0..1; set before the decay time
    void setDecayTime (float ms);
    float getDecayTime() const noexcept { return decayTime; }
    void setDamping (float x);          // 0..1, 1 = least damping
    void setModulation (float x);       // 0..1, rate and depth
    void setLowCut (float hz);
    void setInputGain (float g) noexcept { inputGain = g; }
    void setFreeze (bool on) noexcept;

    // The comb modulators draw random values; a fixed seed makes tails reproducible.
    void setRandomSeed (juce::int64 seed);

    // Clears the audio history (loops, damping and input filter memories);
    // smoothers and oscillators carry on.
    void reset() noexcept;

    void process (float* left, float* right, float wet, int count) noexcept;

    // The input low cuts in their fast form (within float rounding of the
    // exact one, a much shorter chain per sample).
    bool fastFilters = false;

    double sampleRate = 44100.0;
    float sizeFactor = 0.0f;
    float damping = 0.2f;
    float modDepth = 0.0f;
    float inputGain = 0.5f;
    SK_SmoothedGain freeze;
    juce::NormalisableRange<float> dampingRange { 0.2f, 0.8f };
    SK_SaturatingOnePole inCutL, inCutR;
    static constexpr std::array<float, numPairs> baseDelayMs {{ 50.0f, 56.0f, 61.0f, 68.0f, 72.0f, 78.0f }};
    float decayTime = 0.0f;
    std::array<SK_RoomCombDelay, 2 * numPairs> combs;   // j left, j + 6 its right partner
    SK_SimpleDelay outAllpassL, outAllpassR;
    std::array<sonderik::SK_QuadratureOsc, numPairs> lfos;

private:
    float rightExtraMs() const noexcept { return (float) (23000.0 / sampleRate); }
    void processLanes (float* left, float* right, float wet, int count) noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SK_RoomReverb)
};
