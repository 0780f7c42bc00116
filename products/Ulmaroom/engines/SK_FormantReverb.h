#pragma once

#include "SK_BiquadFilter.h"
#include "SK_HallReverb.h"
#include "SK_QuadratureOsc.h"
#include "SK_SaturatingOnePole.h"
#include "SK_StereoDiffuser.h"

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

// Vowel-coloured reverb: the diffused input, summed to mono and high-passed,
// runs through three formant band-passes (two biquads each) that morph
// through five vowels and wobble with a slow sine; the result feeds a hall.
class SK_FormantReverb
{
public:
    static constexpr int numVowels = 5;
    static constexpr int numFormants = 3;
    static constexpr int maxPiece = 4096;   // samples per inner pass

    // Per formant: frequencies (Hz) and gains (dB) of vowels 0..4.
    static constexpr float vowelHz[numFormants][numVowels] {
        { 730.0f, 400.0f, 238.0f, 570.0f, 440.0f },
        { 1100.0f, 1700.0f, 1741.0f, 850.0f, 1000.0f },
        { 2450.0f, 2300.0f, 2450.0f, 2400.0f, 2250.0f } };
    static constexpr float vowelDb[numFormants][numVowels] {
        { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f },
        { -6.0f, -9.0f, -20.0f, -12.0f, -12.0f },
        { -12.0f, -8.0f, -16.0f, -26.0f, -29.0f } };

    SK_FormantReverb();

    // Clears freeze (here and in the hall); controls are applied afterwards.
    void setSampleRate (double fs);
    void reset() noexcept;

    void setVowel (float x);            // 0..1 across the five vowels
    void setPeak (float x);             // 0..1, Q 0.7071..4.7071
    void setDiffusion (float x) noexcept { diffusion = x; }
    void setTime (float x) noexcept      { hallTime = 0.5f + 0.5f * x; }
    void setTone (float hz)              { hall.setTone (hz); }
    void setModulation (float x);
    void setFreeze (bool on) noexcept;

    void setRandomSeed (juce::int64 seed) { hall.setRandomSeed (seed); }

    // In place on both channels, any count: works in pieces of maxPiece samples.
    void process (float* left, float* right, float wet, int count) noexcept;

    double sampleRate = 44100.0;
    SK_SmoothedGain freeze;
    std::array<float, numFormants> frequency {};   // Hz
    std::array<float, numFormants> gainDb {};
    std::array<SK_BiquadFilter, numFormants> bandA, bandB;
    float diffusion = 0.0f;
    float hallTime = 0.0f;
    float modDepth = 0.0f;
    SK_StereoDiffuser inputDiffuser;
    sonderik::SK_QuadratureOsc lfo;
    SK_SaturatingOnePole inputFilter;
    SK_HallReverb hall;

private:
    static constexpr int formantRun = 256;   // samples per pass of the input filter and formants

    void processPiece (float* left, float* right, float wet, int count) noexcept;
    // fades: 1 - freeze per sample; false (nothing changed) where the lanes cannot serve
    bool runFormantsAsLanes (const float* vs, const float* sums, const float* shaped, const float* fades,
                             const float* weight, float outputGain, int base, int n) noexcept;

    std::vector<float> scratchL, scratchR;

    // The formant lanes design the band-passes on a grid of every designStep-th
    // sample (counted across calls, so a block's split does not matter) and
    // interpolate the coefficients in between; a change of settings falls back
    // to a design per sample until the next grid point.
    static constexpr int designStep = 8;
    int designPhase = 0;          // samples since the last grid point
    bool cellReady = false;       // cellStart / cellEnd hold the current cell's designs
    alignas (16) double cellStart[2][5][2] {};
    alignas (16) double cellEnd[2][5][2] {};
    alignas (16) double cellCentre[2][2] {};
    double cellSettings[9] {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SK_FormantReverb)
};
