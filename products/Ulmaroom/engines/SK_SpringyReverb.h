#pragma once

#include "SK_BiquadFilter.h"
#include "SK_DelayLine.h"
#include "SK_PlainDelay.h"
#include "SK_SaturatingOnePole.h"
#include "SK_SmoothedGain.h"
#include "SK_SmoothedRandom.h"
#include "SK_StretchedAllpassState.h"

#include <juce_core/juce_core.h>

#include <array>

// Spring tank: two cascades of a hundred stretched (z^-4) first-order
// all-passes give the chirp, one inside the loop and one on the output. The
// loop adds two modulated delays, a 40 Hz high-pass, a tone low-pass, four
// Schroeder all-passes and a tanh at its input. Mono out on both channels.
class SK_SpringyReverb
{
public:
    static constexpr int stagesPerCascade = 100;
    static constexpr std::array<float, 4> loopAllpassMs {{ 12.3291015625f, 29.510498046875f, 18.5546875f, 27.252197265625f }};
    static constexpr float line1Ms = 41.0f;
    static constexpr float line2Ms = 33.0f;

    SK_SpringyReverb();

    void setSampleRate (double fs);
    // Clears the two delays and the loop sample; cascades, all-passes and filters carry on.
    void reset() noexcept;

    void setChirp (float amount) noexcept { chirp = 0.9f * amount; }
    void setTone (float hz) noexcept;
    void setModulation (float x) noexcept;
    void setLowCut (float hz) noexcept;
    void setFreeze (bool on) noexcept;
    void setRandomSeed (juce::int64 seed);

    // loopGain: the normalised Time control, the gain of the loop feedback.
    void processSample (float* left, float* right, float loopGain, float wet, int index) noexcept;
    void process (float* left, float* right, float loopGain, float wet, int count) noexcept;

    // Runs u through the hundred stages from firstStage (0: loop, 100: output).
    float runCascade (int firstStage, float u) noexcept;

    double sampleRate = 44100.0;
    SK_SmoothedGain freeze;
    float depth = 0.0f;
    float x = 0.0f;
    float f = 0.0f;
    float chirp = 0.5f;
    SK_BiquadFilter highPass, tone;
    SK_SaturatingOnePole inputFilter;
    std::array<SK_StretchedAllpassState, 2 * stagesPerCascade> stage {};
    std::array<SK_PlainDelay, 4> loopAllpass;
    SK_DelayLine line1, line2;
    std::array<SK_SmoothedRandom, 2> mod;

private:
    static constexpr int maxPiece = 256;

    // One sample of the loop; returns the output cascade's input.
    float loopStep (float dryL, float dryR, float g) noexcept;
    // runCascade over n <= maxPiece samples in place.
    void runCascadeBlock (int firstStage, float* io, int n) noexcept;
    // Both cascades over runs of n samples, sharing one sweep.
    void runBothCascadeBlocks (float* loopIo, float* outputIo, int n) noexcept;
    float loopAllpassStep (int k, float input) noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SK_SpringyReverb)
};
