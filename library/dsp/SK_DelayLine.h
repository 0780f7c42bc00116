#pragma once

#include "SK_Denormals.h"
#include "SK_WrapIndex.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <vector>

// Circular float buffer with an integer write position and a fractional read.
// The owner sets size and sampleRate, then calls prepare(); the audio path only
// writes and reads.
class SK_DelayLine
{
public:
    SK_DelayLine() = default;

    // Allocates and zeroes the buffer, resets the smoothing (1 ms glide).
    void prepare();

    // Sets the rate and a size of maximumMs at it, then prepares.
    void prepare (double fs, double maximumMs);

    // The delay-time glide as a one-pole of this time constant at sampleRate.
    void setGlideTime (float seconds) noexcept
    {
        smoothCoefficient = std::exp (-6.2831855f / (seconds * (float) sampleRate));
        smoothComplement = 1.0f - smoothCoefficient;
    }
    void clear() noexcept;

    void write (float x) noexcept
    {
        jassert (size > 0 && (size_t) size == buffer.size());
        writeIndex = writeAt (buffer.data(), size, writeIndex, x);
    }

    // The write step on a buffer held elsewhere (a block loop keeps the
    // index in a register); returns the next write index.
    static inline int writeAt (float* data, int size, int index, float x) noexcept
    {
        if (index >= size || index < 0)   // normally only at the end: no division per sample
            index = ((index % size) + size) % size;
        data[(size_t) index] = x;
        return index + 1;
    }

    // A delay of d, read before the next write, returns the input of d + 1
    // writes ago (linear in between); a delay of size wraps to the newest sample.
    float readFractional (float delay) const noexcept
    {
        jassert (size > 0 && (size_t) size == buffer.size());
        return readFractionalAt (buffer.data(), size, writeIndex, delay);
    }

    static inline float readFractionalAt (const float* data, int size, int writeIndex, float delay) noexcept
    {
        // A negative or non-finite delay (a runaway modulation) reads as no
        // delay rather than indexing outside the buffer.
        if (! (delay >= 0.0f) || ! std::isfinite (delay))
            delay = 0.0f;

        float p = (float) writeIndex - delay;
        if (p >= (float) size) p -= (float) size;
        if (p < 0.0f)          p += (float) size;

        const int whole = (int) p;
        const float f = p - (float) whole;
        const int i0 = skWrapIndex (whole - 1, size);
        const int i1 = skWrapIndex (whole, size);
        return (1.0f - f) * data[(size_t) i0] + f * data[(size_t) i1];
    }

    // One step of the delay-time glide toward targetDelay.
    float stepSmoothedDelay() noexcept
    {
        smoothedDelay = smoothCoefficient * smoothedDelay + smoothComplement * targetDelay;
        return smoothedDelay;
    }

    int size = 0;
    int writeIndex = 0;
    std::vector<float> buffer;
    double sampleRate = 44100.0;
    float lastInput = 0.0f;
    float lastOutput = 0.0f;
    float smoothCoefficient = 0.0f;
    float smoothComplement = 1.0f;
    float smoothedDelay = 0.0f;
    float targetDelay = 0.0f;
};

// Smaller circular buffer whose fractional read takes the neighbours at the
// integer part of the position and the one after it.
class SK_SimpleDelay
{
public:
    SK_SimpleDelay() : buffer (1, 0.0f) {}

    // Reallocates (and restarts the write position) only when the length
    // changes; always zeroes the samples.
    void setLength (int newLength);
    void clear() noexcept;

    // Glide of the read position used by processAllpass (exp(-2 pi / (ms * fs / 1000))).
    void setSmoothingTime (float ms, double fs) noexcept;

    float readAt (float position) const noexcept
    {
        const int whole = (int) position;
        const float f = position - (float) whole;
        const int i0 = skWrapIndex (whole, length);
        const int i1 = skWrapIndex (whole + 1, length);
        return (1.0f - f) * buffer[(size_t) i0] + f * buffer[(size_t) i1];
    }

    // Position of the sample written `delay` writes ago, wrapped once.
    float positionForDelay (int delay) const noexcept
    {
        int p = writeIndex - delay;
        if (p < 0) p += length;
        return (float) p;
    }

    // Fractional read `delay` writes back; a delay of 0 reads the slot about to
    // be overwritten, the oldest sample. A non-finite or absurd delay reads as 0.
    float read (float delay) const noexcept
    {
        if (! (std::abs (delay) <= 16777216.0f))
            delay = 0.0f;

        float p = (float) writeIndex - delay;
        if (p >= (float) length) p -= (float) length;
        if (p < 0.0f)            p += (float) length;
        return readAt (p);
    }

    void writeAndAdvance (float x) noexcept
    {
        buffer[(size_t) writeIndex] = x;
        // writeIndex stays in [0, length): a compare instead of a division
        writeIndex = writeIndex + 1 < length ? writeIndex + 1 : 0;
    }

    // Schroeder all-pass step read at a given delay: w = x - g d is stored
    // (tiny values flushed), g w + d returned.
    float processAllpassAt (float x, float delay, float g) noexcept
    {
        const float d = read (delay);
        const float w = skFlushDenormal (x - g * d);
        writeAndAdvance (w);
        return g * w + d;
    }

    // The same step with the read position gliding toward delaySamples.
    float processAllpass (float x, int delaySamples, float g) noexcept
    {
        if ((float) delaySamples != targetDelay)
            targetDelay = (float) delaySamples;

        smoothedDelay = smoothedDelay * smoothCoefficient + targetDelay * smoothComplement;
        return processAllpassAt (x, smoothedDelay, g);
    }

    std::vector<float> buffer;
    int length = 1;
    int writeIndex = 0;
    float smoothCoefficient = 0.0f;
    float smoothComplement = 0.0f;
    float smoothedDelay = 0.0f;
    float targetDelay = 0.0f;
};
