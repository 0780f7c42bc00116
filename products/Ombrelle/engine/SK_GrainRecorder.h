#pragma once

#include "SK_OnePoleFilter.h"
#include "SK_SmoothedGain.h"

#include <algorithm>
#include <limits>
#include <vector>

// Circular record buffer of one grain channel. The input is DC-blocked at
// 15 Hz; freezing fades the writes out over about 1 ms and then stops them,
// so the grains read a held buffer; releasing fades recording back in.
class SK_GrainRecorder
{
public:
    SK_GrainRecorder();

    // The only place that sizes the buffer: length = rate * ms / 1000 samples.
    // Memory already large enough is kept; the content is cleared (in steps
    // when inSteps, see beginClear).
    void setSampleRate (float rate, float ms, bool inSteps = false);

    // Memory for a later setSampleRate up to this many samples, zeroed now,
    // so that no later length change allocates or fills on the audio thread.
    void reserve (size_t n);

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
            wrapAround();

        return y;
    }

    // Write index 0 and the content zeroed (only as far as it was written).
    void clear() noexcept               { beginClear(); continueClear (std::numeric_limits<int>::max()); }
    void fadeOutAndReset() noexcept     { clear(); }

    // clear() spread over time: the write index goes to 0 at once and each
    // continueClear zeroes up to `count` more of the old content, always
    // from the write index on, so new writes are never cleared. Until
    // isClearing() turns false a reader may meet old samples.
    void beginClear() noexcept;
    void continueClear (int count) noexcept;
    bool isClearing() const noexcept     { return clearFrom < clearTo; }
    int getClearRemaining() const noexcept { return std::max (0, clearTo - clearFrom); }

    // The DC blocker's state dropped, for a restart (the content is the
    // caller's: clear or beginClear); the freeze fade stays where the
    // recording stands.
    void resetFilter() noexcept          { dcBlocker.state = 0.0f; }

    int getLength() const noexcept       { return length; }
    int getWriteIndex() const noexcept   { return writeIndex; }
    const float* getData() const noexcept { return samples.data(); }
    bool isClear() const noexcept        { return bufferIsClear; }
    bool isRecording() const noexcept    { return recording; }

private:
    void wrapAround() noexcept;

    std::vector<float> samples;   // at least length; every sample from dirtyEnd and the write index on is 0
    bool bufferIsClear = true;
    int writeIndex = 0;
    int dirtyEnd = 0;
    bool wrappedWhileClearing = false;
    int clearFrom = 0, clearTo = 0;
    int length = 441;
    SK_OnePoleFilter dcBlocker;
    int fadeLength = 44;
    int fadeCounter = 0;
    bool fading = false;
    bool recording = true;
    SK_SmoothedGain fade;
    bool lastFreeze = false;
};
