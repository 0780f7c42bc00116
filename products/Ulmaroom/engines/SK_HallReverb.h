#pragma once

#include "SK_BiquadFilter.h"
#include "SK_DelayLine.h"
#include "SK_QuadratureOsc.h"
#include "SK_SaturatingOnePole.h"
#include "SK_SmoothedGain.h"

#include <juce_core/juce_core.h>

#include <array>

// Hall: the mono sum is high-passed and diffused by four all-passes, then fed
// into every segment of a ring of four (two modulated all-passes, a saturating
// band limit, a modulated delay); each segment feeds the next with the loop
// gain. Four taps are mixed to stereo through a 1500 Hz peaking filter.
class SK_HallReverb
{
public:
    static constexpr int numSegments = 4;
    static constexpr std::array<float, numSegments> inputMs     {{ 3.39f, 4.85f, 7.22f, 9.74f }};
    static constexpr std::array<float, numSegments> allpass1Ms  {{ 27.2f, 31.37f, 34.39f, 27.7f }};
    static constexpr std::array<float, numSegments> allpass2Ms  {{ 38.07f, 29.2f, 43.07f, 30.04f }};
    static constexpr std::array<float, numSegments> lineMs      {{ 73.02f, 64.02f, 86.43f, 96.63f }};

    SK_HallReverb();

    // Always re-derives every length and clears every buffer; resets Tone to
    // 14 kHz, Mid gain to 0 dB, LF cut to 20 Hz and freeze off.
    void setSampleRate (double fs);

    void setTone (float hz);
    void setMidGain (float db);
    void setModulation (float x);       // 0..1
    void setLowCut (float hz);
    void setInputGain (float g) noexcept { inputGain = g; }
    void setFreeze (bool on) noexcept;

    // The modulators draw random values; a fixed seed makes tails reproducible.
    void setRandomSeed (juce::int64 seed);

    // Clears the audio history; filters, smoothers and oscillators carry on.
    void reset() noexcept;

    // loopGain: gain from one segment into the next (0..1).
    void process (float* left, float* right, float loopGain, float wet, int count) noexcept;

    // Loop gain for a 60 dB decay in ms over the longest segment, and back.
    static float decayGainForTime (float ms) noexcept;
    float decayTimeForGain() const noexcept;

    // The low cut and the ring's band limits in their fast form (within float
    // rounding of the exact one, a much shorter chain per sample).
    bool fastFilters = false;

    double sampleRate = 44100.0;
    SK_SmoothedGain freeze;
    float inputGain = 0.5f;
    std::array<SK_SimpleDelay, numSegments> inputAllpasses;
    std::array<std::array<SK_SimpleDelay, 2>, numSegments> tankAllpasses;
    std::array<SK_DelayLine, numSegments> lines;
    SK_SaturatingOnePole lowCut;
    std::array<SK_SaturatingOnePole, numSegments> bandHigh;
    std::array<SK_SaturatingOnePole, numSegments> tone;
    SK_BiquadFilter midL, midR;
    sonderik::SK_QuadratureOsc lfo1, lfo2, lfo3;
    std::array<int, numSegments> inputSamples {}, allpass1Samples {}, allpass2Samples {}, lineSamples {};
    float ringSample = 0.0f;
    float modDepth = 0.5f;
    float loopGain = 0.0f;

private:
    // The ring's four segments for one sample as vector lanes; false (nothing
    // changed) when a line's read would not be an old sample.
    bool processSegmentsAsLanes (float x, float g, float m1, float m2, float* o) noexcept;

    bool runSettledAllpasses (SK_SimpleDelay* const* aps, float* const* rows, const int* base, const float* offsets, int n) noexcept;

    static constexpr int ringChunk = 64;
    bool canRunRingChunk (int n, float msToSamples) const noexcept;
    // nextLength > 0 (fast filters only): the low cut's recursion over the
    // next chunk's shaped input runs beside the band limits
    void runRingChunk (float* left, float* right, const float (*dry)[64], const float* input, const bool* frozenAt,
                       float G, float wet, int n, const float* nextShaped, float* nextLowCut, int nextLength) noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SK_HallReverb)
};
