#pragma once

#include "Z9300CabChannel.h"

// Cabinets A and B on copies of the block, each panned and levelled, then
// blended with an equal-power cross-fade.
class Z9300DualCab
{
public:
    Z9300DualCab();
    ~Z9300DualCab();

    // Filter set-up of both sides and the blend smoothers at the host rate.
    void prepare (double fs);

    // Prepares both convolutions and sizes the work buffers for the largest
    // block, so that processing never allocates.
    void prepare (const juce::dsp::ProcessSpec& spec);

    // In place, on up to two channels. Blocks longer than the prepared size
    // are processed in slices.
    void process (juce::AudioBuffer<float>& buffer) noexcept;

    juce::AudioBuffer<float> workBufferA, workBufferB;
    Z9300CabChannel cabA, cabB;
    SK_SmoothedGain blendSmoother[2];

    // panGains[channel][side]: cos(theta) for channel 0, sin(theta) for channel 1.
    float panGains[2][2] = { { 0.70710677f, 0.70710677f }, { 0.70710677f, 0.70710677f } };
    float volume[2] = { 1.0f, 1.0f };

private:
    void processSlice (juce::AudioBuffer<float>& buffer, int start, int length, int numChannels) noexcept;
    void voiceStereo (juce::AudioBuffer<float>& sideA, juce::AudioBuffer<float>& sideB, int length) noexcept;

    JUCE_DECLARE_NON_COPYABLE (Z9300DualCab)
};
