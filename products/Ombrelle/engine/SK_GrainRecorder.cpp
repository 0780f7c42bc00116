#include "SK_GrainRecorder.h"
#include "SK_SmootherSettled.h"

#include <algorithm>
#include <cmath>

SK_GrainRecorder::SK_GrainRecorder()
{
    setSampleRate (44100.0f, 10.0f);
}

void SK_GrainRecorder::setSampleRate (float rate, float ms)
{
    if (! (rate > 0.0f && std::isfinite (rate) && ms > 0.0f && std::isfinite (ms)))
        return;

    // Two samples at least, so the interpolating read has a neighbour.
    length = std::max (2, (int) (unsigned) (rate * ms / 1000.0f));
    samples.assign ((size_t) length, 0.0f);   // keeps a larger allocation
    bufferIsClear = true;
    writeIndex = 0;
    wrapped = false;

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

void SK_GrainRecorder::clear() noexcept
{
    // Writes start at 0 after a clear, so a buffer not yet written all the way
    // round holds only zeros beyond the write index: a short idle costs little.
    const auto written = wrapped ? samples.size() : std::min (samples.size(), (size_t) writeIndex);
    std::fill (samples.begin(), samples.begin() + (std::ptrdiff_t) written, 0.0f);
    writeIndex = 0;
    wrapped = false;
    bufferIsClear = true;
}

void SK_GrainRecorder::restart() noexcept
{
    clear();
    dcBlocker.state = 0.0f;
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
    {
        writeIndex = 0;
        wrapped = true;
    }

    lastFreeze = freeze;
}

bool SK_GrainRecorder::isSteady (bool freeze) const noexcept
{
    return freeze == lastFreeze && ! fading && recording && skIsSettled (fade);
}
