/*
 * Prepares a grain for playback: sizes and fills its window table and works out where in the
 * circular record buffer it begins. setSampleRate comes first because it fixes the longest grain;
 * setLength then picks a length, and start places the read position and marks the voice active.
 * The per-sample readers in the header continue from that state.
 */
#include "SK_GrainVoice.h"

#include <algorithm>
#include <cmath>

SK_GrainVoice::SK_GrainVoice()
{
    setSampleRate (44100.0, 4096);
    setLength (4096);
}

void SK_GrainVoice::setSampleRate (double fs, int longestGrain)
{
    longestLength = std::max (idleLength, longestGrain);

    // The table only grows, so a lower rate keeps it (and the window built in
    // it, which depends on the grain's length alone) and a rate switch fills
    // nothing.
    const auto riseNeeded = (size_t) (longestLength / 4 + 2);

    if (rise.size() < riseNeeded)
    {
        rise.resize (riseNeeded);
        // No length equals 0, so the next setLength or start rebuilds the window in the enlarged
        // table.
        windowPoints = 0;
    }

    stretchSmoother.setTime (0.001f, fs);
    offsetSmoother.setTime (0.001f, fs);
    stretchSmoother.value = offsetSmoother.value = 0.0f;
    reset();
}

void SK_GrainVoice::reset() noexcept
{
    active = false;
    age = 0;
    readPosition = 0.0f;
    startOffset = 0;
    length = idleLength;
    step = 4096.0f / (float) idleLength;
}

void SK_GrainVoice::restart() noexcept
{
    stretchSmoother.value = offsetSmoother.value = 0.0f;
    reset();
}

void SK_GrainVoice::setLength (int n) noexcept
{
    if (n <= 0)
        return;

    n = std::min (n, longestLength);

    if (n != length)
    {
        length = n;
        step = 4096.0f / (float) n;
    }

    if (windowPoints != length)
        buildWindow();
}

void SK_GrainVoice::buildWindow() noexcept
{
    windowPoints = length;
    // 1 - cos reaches 1 a quarter of the way in, so 4096 points need only entries 0 to 1024.
    riseSize = std::min ((int) rise.size(), windowPoints / 4 + 1);

    for (int k = 0; k < riseSize; ++k)
        rise[(size_t) k] = (float) std::min (1.0, 1.0 - std::cos (6.283185307179586 * k / windowPoints));
}

float SK_GrainVoice::wrapPosition (float position, float span) noexcept
{
    if (position >= span)        position -= span;
    else if (position < 0.0f)    position += span;

    // One span was not enough, or adding it to a tiny negative rounded up to span itself. With
    // span 1000, -2500 becomes -1500, then -500, then 500.
    if (position >= span || position < 0.0f)
    {
        position = std::fmod (position, span);
        if (position < 0.0f)
            position += span;
        if (position >= span || ! std::isfinite (position))
            position = 0.0f;
    }

    return position;
}

void SK_GrainVoice::start (float stretchOffset, int startOffsetSamples, float pitchIncrement, bool legacyMode,
                           int writeIndex, int bufferLength, bool reverse) noexcept
{
    // reset() drops the length to 10 but leaves the table alone, so the two can disagree here.
    if (windowPoints != length)
        buildWindow();

    stretchOffsetCopy = (float) (int) stretchOffset;
    stretchSmoother.target = stretchOffset;
    startOffset = startOffsetSamples;
    offsetSmoother.target = (float) startOffsetSamples;
    legacy = legacyMode;
    increment = pitchIncrement;

    float position;

    // Legacy with write index 100, stretch 250.7 and offset 20 gives 100 - 250 + 20 = -130, which
    // wraps to 870 in 1000 samples.
    if (legacy)
        position = (float) writeIndex - stretchOffsetCopy + (float) startOffset;
    else
        position = (float) writeIndex - stretchSmoother.tick() + offsetSmoother.tick();

    const float span = (float) bufferLength;

    if (reverse)
        position = span - position;

    readPosition = wrapPosition (position, span);
    age = 0;
    active = true;
}
