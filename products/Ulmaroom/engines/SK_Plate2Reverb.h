#pragma once

#include "SK_BiquadFilter.h"
#include "SK_DelayLine.h"
#include "SK_QuadratureOsc.h"
#include "SK_SaturatingOnePole.h"
#include "SK_SmoothedGain.h"

#include <juce_core/juce_core.h>

#include <array>

// Plate 2, a figure-eight plate: four input all-passes feed two cross-coupled
// halves (modulated all-pass, long delay, damping, all-pass, second delay);
// the outputs are taken after each half's second all-pass and shaped by a
// 1500 Hz peaking filter.
class SK_Plate2Reverb
{
public:
    static constexpr std::array<float, 4> inputMs {{ 3.2199f, 2.4263f, 8.5941f, 6.2811f }};
    // left modulated, left, right modulated, right
    static constexpr std::array<float, 4> tankMs {{ 15.2381f, 40.8163f, 20.5895f, 60.2267f }};
    static constexpr std::array<float, 4> lineMs {{ 100.675f, 84.3537f, 95.62358f, 71.72335f }};
    static constexpr float modulationMs = 0.3125f;

    SK_Plate2Reverb();

    // Re-derives buffers, tone filters and LFOs when the rate changes; the low
    // cut (20 Hz), the mid gain (0 dB) and freeze (off) are reset always.
    void setSampleRate (double fs);
    void reset() noexcept;

    void setDecay (float x) noexcept { g1 = g2 = g3 = g4 = x; }
    void setMidGain (float db) noexcept;
    void setTone (float hz) noexcept;
    void setLowCut (float hz) noexcept;
    void setModulation (float x) noexcept;
    void setFreeze (bool on) noexcept;
    void setRandomSeed (juce::int64 seed);

    void processSample (float* left, float* right, float wet, int index) noexcept;
    void process (float* left, float* right, float wet, int count) noexcept;

    // Whole-sample delays of the eight all-passes (input 0..3, tank 0..3) at the
    // current rate; the long lines keep fractional targets.
    std::array<int, 4> inputSamples {}, tankSamples {};

    // The input low cut and tone filters in their fast form (within float
    // rounding of the exact one, a much shorter chain per sample).
    bool fastFilters = false;

    double sampleRate = 44100.0;
    SK_SmoothedGain freeze;
    float g1 = 0.0f, g2 = 0.0f, g3 = 0.0f, g4 = 0.0f;
    float allpassGain = 0.7f;
    float inputGain = 0.5f;
    float depth = 0.0f;
    float m0 = 0.0f, m1 = 0.0f, m2 = 0.0f;
    std::array<SK_SimpleDelay, 4> inputAllpass;
    std::array<SK_SimpleDelay, 2> tankAllpassL, tankAllpassR;
    std::array<SK_DelayLine, 4> line;
    SK_SaturatingOnePole inputFilter;
    std::array<SK_SaturatingOnePole, 2> tone;
    std::array<SK_BiquadFilter, 2> mid;
    std::array<sonderik::SK_QuadratureOsc, 2> lfo;

private:
    void sizeForRate (double fs);

    static constexpr int maxChunk = 64;
    bool canRunChunk (int n) const noexcept;
    void runChunk (float* left, float* right, float wet, int n) noexcept;
    void readTank (const float* left, const float* right, int n, float* dryL, float* dryR, float* hp, float* t3, float* t1,
                   float* opens, float* frozen, float* mod1, float* mod2) noexcept;
    void readTankFast (const float* left, const float* right, int n, float* dryL, float* dryR, float* hp, float* t3,
                       float* t1, float* opens, float* frozen, float* mod1, float* mod2) noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SK_Plate2Reverb)
};
