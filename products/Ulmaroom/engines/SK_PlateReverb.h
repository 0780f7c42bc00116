#pragma once

#include "SK_BiquadFilter.h"
#include "SK_DelayLine.h"
#include "SK_QuadratureOsc.h"
#include "SK_SaturatingOnePole.h"
#include "SK_SmoothedGain.h"

#include <juce_core/juce_core.h>

#include <array>

// Plate 1: the mono sum is high-passed and diffused by four all-passes, then
// feeds two cross-coupled tank halves (two all-passes and a long modulated
// line each, damping and decay gain on the way back). Each half's all-pass
// output goes through a 1500 Hz peaking filter to its channel.
// processFrame is the modulated form of the step: a smoothed offset on the
// tank gains and on the mix (1 ms each). processSample never reads them.
class SK_PlateReverb
{
public:
    static constexpr std::array<float, 4> inputDelayMs {{ 3.53125f, 5.0625f, 7.53125f, 12.46875f }};
    static constexpr std::array<float, 2> leftTankDelayMs {{ 51.65625f, 63.6875f }};
    static constexpr std::array<float, 2> rightTankDelayMs {{ 59.78125f, 51.96875f }};
    static constexpr float leftLineMs = 106.59375f;
    static constexpr float rightLineMs = 149.4375f;
    static constexpr float loopMs = rightLineMs + leftLineMs + 63.6875f + 12.46875f;

    SK_PlateReverb();

    // Buffers and oscillators are re-derived only when the rate changes; the
    // low cut (20 Hz), the mid gain (0 dB) and freeze (off) are reset always,
    // and the decay and mix modulation smoothers restart from 0 (targets kept).
    void setSampleRate (double fs);

    // Settings for hosts without tone, size or freeze controls, after
    // setSampleRate: no delay modulation (oscillators at 0.5 and 0.7 Hz),
    // flat tone filters, freeze off. The tank gain stays setDecayGain's.
    void setFixedVoicing() noexcept;

    // Targets of the smoothed offsets processFrame adds to the tank gains and
    // to the mix (nominally -1..1); non-finite values are ignored.
    void setDecayModulation (float m) noexcept;
    void setMixModulation (float m) noexcept;

    void setDecayGain (float g) noexcept { decayL = decayR = g; }
    void setModulation (float x) noexcept;
    void setMidGain (float db) noexcept;
    void setTone (float hz) noexcept;
    void setLowCut (float hz) noexcept;
    void setFreeze (bool on) noexcept;

    // Clears the audio history; write positions, filters and oscillators carry on.
    void reset() noexcept;

    // The tank as setSampleRate leaves it, without allocating: lines and
    // all-passes silent and written from index 0, filter states, line glides,
    // oscillator phases and modulation offsets at their start. Settings stay.
    // What follows then no longer depends on how long the plate ran.
    void restart() noexcept;

    void processSample (float* left, float* right, float wet, int index) noexcept;
    void processBlock (float* left, float* right, float wet, int count) noexcept;

    // One frame in place, with the tank gains clamp(stored + decay
    // modulation, 0, maxModulatedGain) and the mix clamp(mix + mix
    // modulation, 0, 1).
    void processFrame (float& left, float& right, float mix) noexcept;

    static constexpr float maxModulatedGain = 0.95f;

    // Tank gain for a 60 dB decay over the loop in ms, and back.
    static float decayGainForTime (float ms) noexcept;
    float decayTimeForGain() const noexcept;

    // The input low cut and dampings in their fast form (within float
    // rounding of the exact one, a much shorter chain per sample).
    bool fastFilters = false;

    double sampleRate = 44100.0;
    SK_SmoothedGain freeze;
    SK_SmoothedGain decayModulation, mixModulation;
    float decayL = 0.0f, decayR = 0.0f;
    float allpassGain = 0.7f;
    float inputGain = 0.5f;
    float modDepth = 0.0f;
    std::array<SK_SimpleDelay, 4> inputAllpasses;
    std::array<SK_SimpleDelay, 2> leftTankAllpasses, rightTankAllpasses;
    std::array<int, 4> inputSamples {};
    std::array<int, 2> leftTankSamples {}, rightTankSamples {};
    SK_DelayLine lineL, lineR;
    SK_SaturatingOnePole lowCut;
    SK_SaturatingOnePole dampR, dampL;
    SK_BiquadFilter midL, midR;
    sonderik::SK_QuadratureOsc lfo1, lfo2;

private:
    void sizeForRate (double fs, int lineMs);

    // The step shared by both forms: input filter, diffusion and the tank with
    // the given feedback gains (gainL feeds the left half's line, gainR the
    // right's); returns the filtered tank outputs.
    void runTank (float dryL, float dryR, float gainL, float gainR, float& outL, float& outR) noexcept;
    float diffuseInput (float x, float s1, float msToSamples) noexcept;
    void finishTank (float D, float fbL, float fbR, float& outL, float& outR) noexcept;

    static constexpr int maxChunk = 64;
    bool canRunChunk (int n) const noexcept;
    void runChunk (float* left, float* right, float wet, int n) noexcept;
    void readTank (const float* left, const float* right, int n, float* dryL, float* dryR, float* diffused,
                   float* fbL, float* fbR, int* stage0Delay) noexcept;
    void readTankFast (const float* left, const float* right, int n, float* dryL, float* dryR, float* diffused,
                       float* fbL, float* fbR, int* stage0Delay) noexcept;
    void runLeanFront (const float* left, const float* right, int n, const float* modA, const float* modB, float msToSamples,
                       float* dryL, float* dryR, float* highpass, float* toneA, float* toneB, float* opens, float* frozen) noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SK_PlateReverb)
};
