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

    cabA.convolveChannels (sideA.getArrayOfWritePointers(), numChannels, length);
    cabB.convolveChannels (sideB.getArrayOfWritePointers(), numChannels, length);

    constexpr double halfPi = 1.5707963267948966;

    // Both sides' voicing chains and the blend in one pass: the four filter
    // chains are independent, so they run side by side.
    float gainA[2], gainB[2];
    bool settled[2];
    double fadeA[2], fadeB[2];

    for (int c = 0; c < numChannels; ++c)
    {
        gainA[c] = panGains[c][0] * volume[0];
        gainB[c] = panGains[c][1] * volume[1];

        // A smoother whose next value equals its value stays there: the
        // cross-fade gains are then the same for the whole slice.
        auto probe = blendSmoother[c];
        settled[c] = probe.tick() == blendSmoother[c].value;
        const double e = blendSmoother[c].value;
        fadeA[c] = std::sin ((1.0 - e) * halfPi);
        fadeB[c] = std::sin (e * halfPi);
    }

    for (int i = 0; i < length; ++i)
    {
        for (int c = 0; c < numChannels; ++c)
        {
            const float a = cabA.voiceSample (c, sideA.getReadPointer (c)[i]);
            const float b = cabB.voiceSample (c, sideB.getReadPointer (c)[i]);

            if (! settled[c])
            {
                const double e = blendSmoother[c].tick();
                fadeA[c] = std::sin ((1.0 - e) * halfPi);
                fadeB[c] = std::sin (e * halfPi);
            }

            const double mixed = fadeA[c] * (a * gainA[c]) + fadeB[c] * (b * gainB[c]);
            buffer.getWritePointer (c, start)[i] = skFiniteOrZero ((float) mixed);
        }
    }
}
