#pragma once

#include "SK_OnePoleFilter.h"
#include "SK_SmoothedGain.h"

#include <vector>

// Circular record buffer of one grain channel. The input is DC-blocked at
// 15 Hz; freezing fades the writes out over about 1 ms and then stops them,
// so the grains read a held buffer; releasing fades recording back in.
class SK_GrainRecorder
{
public:
    SK_GrainRecorder();

    // The only place that sizes the buffer: length = rate * ms / 1000 samples.
    // Memory already large enough is kept; the content is cleared.
    void setSampleRate (float rate, float ms);

    // Capacity for a later setSampleRate up to this many samples.
    void reserve (size_t n)              { samples.reserve (n); }

    void write (float x, bool freeze) noexcept;

    // True while recording steadily (no freeze change or fade due, the fade
    // settled): write() is then writeSteady().
    bool isSteady (bool freeze) const noexcept;

    // Returns the value stored.
    inline float writeSteady (float x) noexcept
    {
        const float y = dcBlocker.processHighpass (x);
        samples[(size_t) writeIndex] = y;
        bufferIsClear = false;

        if (++writeIndex >= length)
        {
            writeIndex = 0;
            wrapped = true;
        }

        return y;
    }

    // Write index 0 and the content zeroed (only as far as it was written).
    void clear() noexcept;
    void fadeOutAndReset() noexcept { clear(); }

    // clear() with the DC blocker's state dropped too: what a fresh set-up
    // holds, the freeze fade kept where the recording stands.
    void restart() noexcept;

    int getLength() const noexcept       { return length; }
    int getWriteIndex() const noexcept   { return writeIndex; }
    const float* getData() const noexcept { return samples.data(); }
    bool isClear() const noexcept        { return bufferIsClear; }
    bool isRecording() const noexcept    { return recording; }

private:
    std::vector<float> samples;
    bool bufferIsClear = true;
    int writeIndex = 0;
    bool wrapped = false;   // written all the way round since the last clear
    int length = 441;
    SK_OnePoleFilter dcBlocker;
    int fadeLength = 44;
    int fadeCounter = 0;
    bool fading = false;
    bool recording = true;
    SK_SmoothedGain fade;
    bool lastFreeze = false;
};
