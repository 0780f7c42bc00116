#include "SK_GrainRecorder.h"
#include "SK_SmootherSettled.h"

#include <algorithm>
#include <cmath>

SK_GrainRecorder::SK_GrainRecorder()
{
    setSampleRate (44100.0f, 10.0f);
}

void SK_GrainRecorder::setSampleRate (float rate, float ms, bool inSteps)
{
    if (! (rate > 0.0f && std::isfinite (rate) && ms > 0.0f && std::isfinite (ms)))
        return;

    // Two samples at least, so the interpolating read has a neighbour.
    length = std::max (2, (int) (unsigned) (rate * ms / 1000.0f));

    // The old content is cleared from the start, wherever it lies in memory.
    beginClear();

    if (samples.size() < (size_t) length)
        samples.resize ((size_t) length, 0.0f);   // only without a reserve() large enough

    if (! inSteps)
        continueClear (std::numeric_limits<int>::max());

    dcBlocker.sampleRate = rate;
    dcBlocker.state = 0.0f;
    dcBlocker.setCutoff (15.0f);

    fadeCounter = 0;
    fadeLength = (int) (0.001f * rate);
    fade.setTime (0.001f, rate);

    // The fade rests where the recording stands, so the next freeze fades out
    // from full level instead of cutting.
    fade.target = fade.value = recording ? 1.0f : 0.0f;
    fading = false;
}

void SK_GrainRecorder::reserve (size_t n)
{
    if (samples.size() < n)
        samples.resize (n, 0.0f);
}

void SK_GrainRecorder::beginClear() noexcept
{
    // Writes run from 0 after a clear: beyond the farthest write (or the
    // length, once they went round) everything is still 0.
    clearFrom = 0;
    clearTo = std::min ((int) samples.size(), std::max (dirtyEnd, writeIndex));
    dirtyEnd = clearTo;
    writeIndex = 0;
    wrappedWhileClearing = false;
    bufferIsClear = true;
}

void SK_GrainRecorder::continueClear (int count) noexcept
{
    if (clearFrom >= clearTo)
        return;

    const int from = std::max (clearFrom, writeIndex);
    const int to = from + std::min (count, std::max (0, clearTo - from));

    if (to > from)
        std::fill (samples.begin() + from, samples.begin() + to, 0.0f);

    clearFrom = std::max (from, to);

    // Done: only what was written since holds anything.
    if (clearFrom >= clearTo)
        dirtyEnd = wrappedWhileClearing ? length : 0;
}

void SK_GrainRecorder::wrapAround() noexcept
{
    writeIndex = 0;
    dirtyEnd = std::max (dirtyEnd, length);
    wrappedWhileClearing = wrappedWhileClearing || isClearing();
}

void SK_GrainRecorder::write (float x, bool freeze) noexcept
{
    if (freeze != lastFreeze)
    {
        // A change during a fade turns it round rather than being lost.
        fading = true;
        fadeCounter = 0;
        fade.target = freeze ? 0.0f : 1.0f;
        recording = ! freeze;
    }

    if (! fading && ! recording)
    {
        lastFreeze = freeze;
        return;
    }

    const float blocked = dcBlocker.processHighpass (x);

    float gain = fade.tick();

    if (fading)
    {
        if (++fadeCounter >= fadeLength)
        {
            fading = false;
            fadeCounter = 0;
        }
    }
    else
    {
        gain = recording ? 1.0f : 0.0f;
    }

    samples[(size_t) writeIndex] = blocked * gain;
    bufferIsClear = false;

    if (++writeIndex >= length)
        wrapAround();

    lastFreeze = freeze;
}

bool SK_GrainRecorder::isSteady (bool freeze) const noexcept
{
    return freeze == lastFreeze && ! fading && recording && skIsSettled (fade);
}
