#include "Z9300DualCab.h"

#include <cmath>

Z9300DualCab::Z9300DualCab()
{
    for (auto& s : blendSmoother)
        s.setTime (0.01f, 44100.0);
}

Z9300DualCab::~Z9300DualCab() = default;

void Z9300DualCab::prepare (double fs)
{
    if (! (fs > 0.0 && std::isfinite (fs)))
        return;

    cabA.prepare (fs);
    cabB.prepare (fs);

    for (auto& s : blendSmoother)
    {
        s.setTime (0.01f, fs);
        s.value = 0.0f;
    }
}

void Z9300DualCab::prepare (const juce::dsp::ProcessSpec& spec)
{
    cabA.prepareConvolution (spec);
    cabB.prepareConvolution (spec);

    const auto channels = juce::jmax (1, (int) spec.numChannels);
    const auto samples = juce::jmax (1, (int) spec.maximumBlockSize);
    workBufferA.setSize (channels, samples, false, true, true);
    workBufferB.setSize (channels, samples, false, true, true);
}

void Z9300DualCab::process (juce::AudioBuffer<float>& buffer) noexcept
{
    const int numChannels = juce::jmin (buffer.getNumChannels(), workBufferA.getNumChannels(), 2);
    const int numSamples = buffer.getNumSamples();
    const int capacity = workBufferA.getNumSamples();

    if (numChannels == 0 || capacity == 0)
        return;

    for (int start = 0; start < numSamples; start += capacity)
        processSlice (buffer, start, juce::jmin (capacity, numSamples - start), numChannels);
}

void Z9300DualCab::processSlice (juce::AudioBuffer<float>& buffer, int start, int length, int numChannels) noexcept
{
    // Views onto the preallocated work buffers, cut to this slice.
    juce::AudioBuffer<float> sideA (workBufferA.getArrayOfWritePointers(), numChannels, length);
    juce::AudioBuffer<float> sideB (workBufferB.getArrayOfWritePointers(), numChannels, length);

    for (int c = 0; c < numChannels; ++c)
    {
        sideA.copyFrom (c, 0, buffer, c, start, length);
        sideB.copyFrom (c, 0, buffer, c, start, length);
    }

    cabA.processBuffer (sideA);
    cabB.processBuffer (sideB);

    constexpr double halfPi = 1.5707963267948966;

    for (int c = 0; c < numChannels; ++c)
    {
        const auto* a = sideA.getReadPointer (c);
        const auto* b = sideB.getReadPointer (c);
        auto* out = buffer.getWritePointer (c, start);
        const float gainA = panGains[c][0] * volume[0];
        const float gainB = panGains[c][1] * volume[1];
        auto& blend = blendSmoother[c];

        for (int i = 0; i < length; ++i)
        {
            const float e = blend.tick();
            const double mixed = std::sin ((1.0 - e) * halfPi) * (a[i] * gainA)
                               + std::sin (e * halfPi) * (b[i] * gainB);
            out[i] = skFiniteOrZero ((float) mixed);
        }
    }
}
