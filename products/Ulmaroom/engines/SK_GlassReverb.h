#pragma once

#include "SK_BiquadFilter.h"
#include "SK_DelayLine.h"
#include "SK_HadamardMixer.h"
#include "SK_QuadratureOsc.h"
#include "SK_SaturatingOnePole.h"
#include "SK_SmoothedGain.h"

#include <juce_core/juce_core.h>

#include <array>

// Glass: eight-line feedback delay network mixed by an order-8 Hadamard
// matrix. Each line is a prime-length delay with a slow random offset, a prime
// all-pass and a one-pole damping low-pass; line gains follow the decay time.
// Outputs are a plain and an alternating sum, each through a 1500 Hz peak.
class SK_GlassReverb
{
public:
    static constexpr int numLines = 8;
    static constexpr std::array<float, numLines> allpassSeconds {{ 0.020346f, 0.024421f, 0.031604f, 0.027333f, 0.022904f, 0.029291f, 0.013458f, 0.019123f }};
    static constexpr std::array<float, numLines> lineSeconds {{ 0.056f, 0.063f, 0.073f, 0.081f, 0.089f, 0.094f, 0.049f, 0.044f }};
    static constexpr std::array<float, numLines> modulationPeriods {{ 1.5f, 1.6f, 1.8f, 2.1f, 2.3f, 3.3f, 5.5f, 8.2f }};

    SK_GlassReverb();

    // Re-derives every length, clears every buffer, sets a 1 ms decay, the
    // low cut to 20 Hz, the mid gain to 0 dB and releases freeze.
    void setSampleRate (double fs);
    void reset() noexcept;

    void setDecayTime (float ms) noexcept;
    float getDecayTime() const noexcept { return decayTime; }
    void setTone (float hz) noexcept;
    void setMidGain (float db) noexcept;
    void setLowCut (float hz) noexcept;
    void setModulation (float x) noexcept;
    void setInputGain (float gain) noexcept { inputGain = gain; }
    void setFreeze (bool on) noexcept;
    void setRandomSeed (juce::int64 seed);

    void processSample (float* left, float* right, float wet, int index) noexcept;
    void process (float* left, float* right, float wet, int count) noexcept;

    double sampleRate = 44100.0;
    SK_SmoothedGain freeze;
    std::array<float, numLines> v {}, fb {}, g {};
    float modDepth = 0.1f;
    float inputGain = 0.5f;
    std::array<int, numLines> nA {}, nL {};
    float decayTime = 1.0f;
    SK_HadamardMixer mixer;
    std::array<SK_DelayLine, numLines> line;
    std::array<SK_SimpleDelay, numLines> allpass;
    SK_SaturatingOnePole inputFilter;
    struct Damping { float s = 0.0f, G = 0.0f; };
    std::array<Damping, numLines> damping {};   // G as set; the step keeps its state in the lanes below
    alignas (32) double dampingG[numLines] {};
    alignas (32) double dampingScale[numLines] {};   // 1 / (G + 1)
    alignas (32) float dampingState[numLines] {};
    std::array<SK_BiquadFilter, 2> mid;
    std::array<sonderik::SK_QuadratureOsc, numLines> lfo;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SK_GlassReverb)
};
