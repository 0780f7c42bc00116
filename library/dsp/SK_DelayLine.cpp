#include "SK_DelayLine.h"

#include <cmath>

namespace
{
    inline int wrapIndex (int i, int size) noexcept
    {
        i %= size;
        return i < 0 ? i + size : i;
    }
}

void SK_DelayLine::prepare()
{
    jassert (size > 0);
    size = juce::jmax (1, size);
    buffer.assign ((size_t) size, 0.0f);
    writeIndex = 0;
    lastInput = 0.0f;
    lastOutput = 0.0f;
    smoothCoefficient = std::exp (-6.2831855f / (float) (sampleRate * 0.001));
    smoothComplement = 1.0f - smoothCoefficient;
    smoothedDelay = 0.0f;
    targetDelay = 0.1f;
}

void SK_DelayLine::clear() noexcept
{
    std::fill (buffer.begin(), buffer.end(), 0.0f);
    lastInput = 0.0f;
    lastOutput = 0.0f;
}

float SK_DelayLine::readFractional (float delay) const noexcept
{
    jassert (size > 0 && (size_t) size == buffer.size());

    // A negative or non-finite delay (a runaway modulation) reads as no delay
    // rather than indexing outside the buffer.
    if (! (delay >= 0.0f) || ! std::isfinite (delay))
        delay = 0.0f;

    float p = (float) writeIndex - delay;
    if (p >= (float) size) p -= (float) size;
    if (p < 0.0f)          p += (float) size;

    const int whole = (int) p;
    const float f = p - (float) whole;
    const int i0 = wrapIndex (whole - 1, size);
    const int i1 = wrapIndex (whole, size);
    return (1.0f - f) * buffer[(size_t) i0] + f * buffer[(size_t) i1];
}

void SK_SimpleDelay::setLength (int newLength)
{
    newLength = juce::jmax (1, newLength);

    if (newLength != length || buffer.size() != (size_t) newLength)
    {
        length = newLength;
        buffer.assign ((size_t) length, 0.0f);
    }

    clear();
}

void SK_SimpleDelay::clear() noexcept
{
    std::fill (buffer.begin(), buffer.end(), 0.0f);
    writeIndex = 0;
    smoothedDelay = 0.0f;
}

float SK_SimpleDelay::readAt (float position) const noexcept
{
    const int whole = (int) position;
    const float f = position - (float) whole;
    const int i0 = wrapIndex (whole, length);
    const int i1 = wrapIndex (whole + 1, length);
    return (1.0f - f) * buffer[(size_t) i0] + f * buffer[(size_t) i1];
}
