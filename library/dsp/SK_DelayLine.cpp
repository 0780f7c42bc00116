/*
 * Sizes, zeroes and sets up the smoothing of two circular delay buffers; the per-sample reads and
 * writes are inline in the header and allocate nothing.
 */
#include "SK_DelayLine.h"

#include <algorithm>
#include <cmath>

void SK_DelayLine::prepare()
{
    jassert (size > 0);
    size = juce::jmax (1, size);
    buffer.assign ((size_t) size, 0.0f);
    writeIndex = 0;
    lastInput = 0.0f;
    lastOutput = 0.0f;
    // At 44.1 kHz, 1 ms spans 44.1 samples and gives about 0.867, so each glide step covers some
    // 13% of the remaining distance.
    smoothCoefficient = std::exp (-6.2831855f / (float) (sampleRate * 0.001));
    smoothComplement = 1.0f - smoothCoefficient;
    smoothedDelay = 0.0f;
    targetDelay = 0.1f;
}

void SK_DelayLine::prepare (double fs, double maximumMs)
{
    sampleRate = fs;
    size = juce::jmax (1, (int) (fs * maximumMs * 0.001));
    prepare();
}

void SK_DelayLine::clear() noexcept
{
    std::fill (buffer.begin(), buffer.end(), 0.0f);
    lastInput = 0.0f;
    lastOutput = 0.0f;
}

void SK_SimpleDelay::setLength (int newLength)
{
    newLength = juce::jmax (1, newLength);

    if (newLength != length || buffer.size() != (size_t) newLength)
    {
        length = newLength;
        writeIndex = 0;
        buffer.assign ((size_t) length, 0.0f);
    }

    std::fill (buffer.begin(), buffer.end(), 0.0f);
}

void SK_SimpleDelay::setSmoothingTime (float ms, double fs) noexcept
{
    const float samples = ms * 0.001f * (float) fs;
    // A time of zero or less gives 0 here, so the glide lands on its target in one step.
    smoothCoefficient = samples > 0.0f ? std::exp (-6.2831855f / samples) : 0.0f;
    smoothComplement = 1.0f - smoothCoefficient;
}

void SK_SimpleDelay::clear() noexcept
{
    std::fill (buffer.begin(), buffer.end(), 0.0f);
    writeIndex = 0;
    smoothedDelay = 0.0f;
}
