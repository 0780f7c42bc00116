#pragma once

#include "SK_SmoothedGain.h"
#include "SK_WrapIndex.h"

#include <algorithm>
#include <vector>

// One grain: a windowed, linearly interpolated forward reader of a record
// buffer. The window of n points is min(1, 1 - cos(2 pi k / n)): a raised-
// cosine rise over the first quarter, 1 over the middle half and the mirrored
// fall. It is symmetric, so only the rise is tabled; the table is sized once
// for the longest grain and rebuilt at a start only when the length changes.
class SK_GrainVoice
{
public:
    static constexpr int idleLength = 10;

    SK_GrainVoice();

    // Sizes the window table for grains of up to longestGrain samples.
    void setSampleRate (double fs, int longestGrain);

    // Inactive, age 0, read position 0, start offset 0, length 10.
    void reset() noexcept;

    // reset() with the placement glides back at 0, as a fresh set-up leaves them.
    void restart() noexcept;

    // Takes n (at most the longest grain) when n > 0 and it differs.
    void setLength (int n) noexcept;

    // Places the grain: W - A + B with the 1 ms smoothed offsets (legacy: the
    // whole stretch offset and the start offset unsmoothed), mirrored to
    // L - position when reverse, wrapped into [0, L).
    void start (float stretchOffset, int startOffsetSamples, float pitchIncrement, bool legacyMode,
                int writeIndex, int bufferLength, bool reverse) noexcept;

    inline float process (const float* buffer, int bufferLength) noexcept
    {
        const int i = (int) readPosition;
        const float s0 = buffer[skWrapIndex (i, bufferLength)];
        const float s1 = buffer[skWrapIndex (i - 1, bufferLength)];
        const float frac = readPosition - (float) i;
        const float y = s1 + frac * (s0 - s1);

        const float span = (float) bufferLength;
        readPosition += increment;

        if (legacy)
        {
            if (readPosition > span)
                readPosition -= span;
        }
        else if (readPosition >= span || readPosition < 0.0f)
        {
            readPosition = wrapPosition (readPosition, span);
        }

        const int k = age++;
        return windowAt (k) * y;
    }

    // process() for a playing voice: its age is inside the grain and its
    // window table matches its length, so the window needs no range check.
    // The read position stays in [0, L] (in [0, L) outside legacy mode).
    inline float processActive (const float* buffer, int bufferLength) noexcept
    {
        const int i = (int) readPosition;
        const int i0 = (unsigned) i < (unsigned) bufferLength ? i : skWrapIndex (i, bufferLength);
        const int i1 = i0 > 0 ? i0 - 1 : skWrapIndex (i - 1, bufferLength);
        const float s0 = buffer[i0];
        const float s1 = buffer[i1];
        const float frac = readPosition - (float) i;
        const float y = s1 + frac * (s0 - s1);

        const float span = (float) bufferLength;
        float next = readPosition + increment;

        if (legacy)
        {
            if (next > span)
                next -= span;
        }
        else if (next >= span || next < 0.0f)
        {
            next = wrapPosition (next, span);
        }

        readPosition = next;
        const int k = age++;
        const int j = 2 * k <= windowPoints ? k : windowPoints - k;
        return (j < riseSize ? rise[(size_t) j] : 1.0f) * y;
    }

    // processActive() for `count` samples (at most length - age), the j-th
    // value times gain[j] added to out[j]: the same operations, with the
    // voice's state held in registers across the run.
    inline void accumulateRun (const float* buffer, int bufferLength, const float* gain, float* out, int count) noexcept
    {
        const float span = (float) bufferLength;
        const float inc = increment;
        const int points = windowPoints;
        const int risePoints = riseSize;
        const float* table = rise.data();
        float position = readPosition;
        int k = age;

        for (int j = 0; j < count; ++j)
        {
            const int i = (int) position;
            const int i0 = (unsigned) i < (unsigned) bufferLength ? i : skWrapIndex (i, bufferLength);
            const int i1 = i0 > 0 ? i0 - 1 : skWrapIndex (i - 1, bufferLength);
            const float s0 = buffer[i0];
            const float s1 = buffer[i1];
            const float frac = position - (float) i;
            const float y = s1 + frac * (s0 - s1);

            float next = position + inc;

            if (legacy)
            {
                if (next > span)
                    next -= span;
            }
            else if (next >= span || next < 0.0f)
            {
                next = wrapPosition (next, span);
            }

            position = next;
            const int w = 2 * k <= points ? k : points - k;
            out[j] += ((w < risePoints ? table[w] : 1.0f) * y) * gain[j];
            ++k;
        }

        readPosition = position;
        age = k;
    }

    // windowAt (age + j) * gain[j] for j < count (count <= length - age),
    // without moving the voice; the flat middle of the window needs no table.
    inline void windowRun (const float* gain, float* out, int count) const noexcept
    {
        const int first = age, last = age + count - 1;

        if (first >= riseSize && windowPoints - last >= riseSize && windowPoints == length)
        {
            for (int j = 0; j < count; ++j)
                out[j] = gain[j];
            return;
        }

        if (windowPoints != length)
        {
            for (int j = 0; j < count; ++j)
                out[j] = windowAt (first + j) * gain[j];
            return;
        }

        // Rise: point k reads the table at k up to its end, then 1; fall: the
        // mirrored point windowPoints - k. Straight loops, one per piece.
        // Each piece's condition holds up to a point and then no more, so its
        // end is known before the loop.
        const float* table = rise.data();
        const int riseEnd = std::clamp (std::min (windowPoints / 2 + 1, riseSize) - first, 0, count);
        const int flatEnd = std::clamp (std::max (windowPoints / 2, windowPoints - riseSize) + 1 - first, riseEnd, count);
        int j = 0;

        for (; j < riseEnd; ++j)
            out[j] = table[first + j] * gain[j];

        for (; j < flatEnd; ++j)
            out[j] = gain[j];

        for (; j < count; ++j)
            out[j] = table[windowPoints - (first + j)] * gain[j];
    }

    // Window value at point k of the current length (0 outside the grain).
    inline float windowAt (int k) const noexcept
    {
        if (k < 0 || k >= length)
            return 0.0f;

        const int j = 2 * k <= windowPoints ? k : windowPoints - k;
        return j < riseSize ? rise[(size_t) j] : 1.0f;
    }

    static float wrapPosition (float position, float span) noexcept;

    int age = 0;
    bool active = false;
    bool legacy = false;
    float readPosition = 0.0f;
    float increment = 1.0f;
    int startOffset = 0;
    int length = idleLength;
    float step = 4096.0f / (float) idleLength;
    SK_SmoothedGain stretchSmoother;   // A
    SK_SmoothedGain offsetSmoother;    // B
    float stretchOffsetCopy = 0.0f;

private:
    void buildWindow() noexcept;

    std::vector<float> rise;
    int riseSize = 0;
    int windowPoints = 0;   // the length the table was built for
    int longestLength = 4096;
};
