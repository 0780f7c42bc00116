#pragma once

#include "SK_DelayLine.h"
#include "SK_FrequencyShifter.h"
#include "SK_HadamardMixer.h"
#include "SK_QuadratureOsc.h"
#include "SK_SaturatingOnePole.h"
#include "SK_SmoothedGain.h"

#include <juce_core/juce_core.h>

#include <array>

// Bode: eight-line Hadamard feedback network with prime-ish lines (53 to
// 113 ms), slow sine modulation and damping per line, and in every line a
// single-sideband frequency shifter whose sidebands (blended by Band Mix) are
// added back, so the tail's partials drift by FREQ Hz on each pass.
class SK_BodeReverb
{
public:
    static constexpr int numLines = 8;
    static constexpr std::array<float, numLines> lineSeconds {{ 0.053f, 0.059f, 0.071f, 0.083f, 0.089f, 0.101f, 0.107f, 0.113f }};
    static constexpr std::array<float, numLines> lfoPeriodSeconds {{ 1.5f, 1.6f, 1.8f, 2.1f, 2.3f, 3.3f, 5.5f, 8.2f }};

    // Every pass adds the shifted copies (0.17 of each sideband chosen) on top
    // of what the line keeps, and they land on other frequencies than the
    // line, so under Freeze (gain 1, no damping) or at the longest times the
    // tail climbs without end. A line value above loopCeiling is eased
    // towards twice it: ordinary levels pass untouched, a runaway is held.
    static constexpr float loopCeiling = 1.0f;

    SK_BodeReverb();

    void setSampleRate (double fs);
    void reset() noexcept;

    void setDecayTime (float ms) noexcept;
    float getDecayTime() const noexcept { return decayTime; }
    void setModulation (float x) noexcept;
    void setModulationFromDiffusion (float x) noexcept;
    void setTone (float hz) noexcept;
    void setShiftFrequency (float hz) noexcept;
    void setBandMix (float x) noexcept { bandMix = x; }
    void setShiftAmount (float x) noexcept { shiftAmount = x; }
    void setInputGain (float x) noexcept { inputGain = x; }
    void setFreeze (bool on) noexcept;
    void setRandomSeed (juce::int64 seed);

    void advanceModulation() noexcept;
    void processSample (float* left, float* right, float wet, int index) noexcept;
    void processBlock (float* left, float* right, float wet, int count) noexcept;

    double sampleRate = 44100.0;
    SK_SmoothedGain freeze;
    std::array<float, numLines> lineValue {}, lineFeedback {}, lineGain {};
    float shiftAmount = 0.0f;
    float bandMix = 1.0f;
    float modDepth = 0.1f;
    float inputGain = 1.0f;
    float decayTime = 1.0f;
    SK_HadamardMixer mixer;
    std::array<SK_DelayLine, numLines> lines;
    SK_SaturatingOnePole lowCut;
    struct Damping { float s = 0.0f, g = 0.0f; };
    std::array<Damping, numLines> damp {};
    // The oscillators and shifters hold the settings (increments, enabled);
    // their running state lives in lanes below, one lane per line.
    std::array<sonderik::SK_QuadratureOsc, numLines> lfos;
    std::array<SK_FrequencyShifter, numLines> shifters;

    struct alignas (32) Lanes
    {
        float lfoPhase[numLines] {};
        float shiftPhase[numLines] {};
        float dampState[numLines] {};
        double dampG[numLines] {};
        double dampScale[numLines] {};        // 1 / (g + 1) of the damping
        float stage[8][4][numLines] {};       // chain A 0..3, chain B 4..7; two input slots, two output slots
        float delayedInput[numLines] {};
        int olderSlot = 1;                    // the stage slot holding the values from two samples back
        const double* sineTable = nullptr;      // the oscillators' own tables (every one builds the same)
        const double* cosineTable = nullptr;
    };
    Lanes lanes;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SK_BodeReverb)
};
