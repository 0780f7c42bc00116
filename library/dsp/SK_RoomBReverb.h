#pragma once

#include "SK_CombDelay.h"
#include "SK_DelayLine.h"
#include "SK_QuadratureOsc.h"
#include "SK_SaturatingOnePole.h"

#include <juce_core/juce_core.h>

#include <array>

// Stereo reverb of twelve modulated, damped feedback combs (six per side) fed
// through a saturating low-cut input stage and leaving through one Schroeder
// all-pass per side. Buffers are sized in setSampleRate; process allocates nothing.
class SK_RoomBReverb
{
public:
    static constexpr int numCombsPerSide = 6;

    SK_RoomBReverb();
    ~SK_RoomBReverb() = default;

    // Sizes and clears every buffer; forces freeze off.
    void setSampleRate (double fs);

    void setSize (float x);             // 0..1; call setDecayTime afterwards
    void setDecayTime (float ms);
    void setDamping (float x);          // 0..1, 1 = least damping
    void setModulation (float x);       // 0..1, depth and rate
    void setInputGain (float g) noexcept { inputGain = g; }
    void setLowCut (float hz);

    // Freeze mutes the inputs and holds the tail (unity loop gain, no damping)
    // through a 1 ms ramp.
    void setFreeze (bool on) noexcept { freezeTarget = on ? 1.0f : 0.0f; }
    float getDecayTime() const noexcept { return decayTimeMs; }

    // The comb modulators draw random values; fixing their seed makes the
    // output reproducible.
    void setRandomSeed (juce::int64 seed);

    // Clears the audio history without reallocating.
    void reset() noexcept;

    // In place. right may be null (mono): the output is then the dry left
    // input mixed once with the wet signal of the right side.
    void process (float* left, float* right, float mix, int numSamples) noexcept;

    double sampleRate = 44100.0;
    float sizeFactor = 0.0f;
    float damping = 0.2f;
    float modulationDepth = 0.0f;
    // For an owner whose modulation depth stays 0: the modulators then stand
    // still. The output is the same, as a depth of 0 never reads them; only a
    // depth raised later would find them elsewhere than running ones.
    bool modulatorsStopped = false;
    float inputGain = 0.5f;
    float freezeCoefficient = 0.0f;
    float freezeComplement = 0.0f;
    float freezeAmount = 0.0f;
    float freezeTarget = 0.0f;          // 0 or 1, written by the owner
    juce::NormalisableRange<float> dampingRange { 0.2f, 0.8f, 0.0f, 1.0f };
    std::array<SK_SaturatingOnePole, 2> inputFilters;
    std::array<float, numCombsPerSide> combBaseMs {{ 50.0f, 56.0f, 61.0f, 68.0f, 72.0f, 78.0f }};
    float decayTimeMs = 0.0f;
    std::array<SK_CombDelay, 2 * numCombsPerSide> combs;      // 0..5 left, 6..11 right
    std::array<SK_SimpleDelay, 2> outputAllpasses;
    std::array<sonderik::SK_QuadratureOsc, numCombsPerSide> lfos;   // one per comb pair

private:
    static constexpr int slice = 256;

    // processSlice's working space: kept here, off the audio thread's stack
    struct SliceScratch
    {
        alignas (32) float inL[slice], inR[slice], damp[slice], sumL[slice], sumR[slice], open[slice];
        alignas (32) float dry[2][slice + 4], saturated[2][slice + 4], wet[2][slice];
        alignas (32) float lps[slice][4];
        alignas (32) float groupIn[3][4 * slice], groupOut[3][4 * slice];
        alignas (32) int groupTargets[3][4 * slice];
        alignas (32) float held[slice], second[slice];
        bool frozen[slice];
    };

    SliceScratch scratch;
    SK_CombDelay::BlockScratch combScratch;

    // The fast input step's polynomial coefficients, four lanes each, for
    // the filters' g values in polynomialForG; worked out again when g moves.
    alignas (16) float inputPolynomial[5][4] {};
    float polynomialForG[2] { -1.0f, -1.0f };

    void processSlice (float* left, float* right, float mix, int numSamples) noexcept;
    void updateInputPolynomial() noexcept;
    // dryL, dryR: the inputs made finite (dryR = dryL in mono)
    void mixSlice (float* left, float* right, float mix, const float* dryL, const float* dryR,
                   const float* sumL, const float* sumR, int numSamples) noexcept;
    void processInputStage (const float* dryL, const float* dryR, const float* open,
                            float* inL, float* inR, int numSamples) noexcept;
    float rightExtraMs() const noexcept { return (float) (23.0 / sampleRate * 1000.0); }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SK_RoomBReverb)
};
