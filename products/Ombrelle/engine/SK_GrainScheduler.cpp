/*
 * Turns grain size and distance into a length and a start spacing in samples; a new sample rate
 * refreshes only the length bounds, so setGrainTiming has to run again after it.
 */
#include "SK_GrainScheduler.h"

#include <cmath>

SK_GrainScheduler::SK_GrainScheduler()
{
    const auto now = juce::Time::getCurrentTime();
    random.setSeed ((juce::int64) now.getSeconds() * 1000 + now.getMilliseconds());
}

void SK_GrainScheduler::setSampleRate (double fs) noexcept
{
    if (! (fs > 0.0 && std::isfinite (fs)))
        return;

    rate = fs;
    setLengthBounds (shortestGrainMs, longestGrainMs);
}

void SK_GrainScheduler::setLengthBounds (float minMs, float maxMs) noexcept
{
    minLength = juce::jmax (1, (int) (rate * minMs / 1000.0));
    // Kept at or above minLength because the pool clamps lengths and gaps between the two.
    maxLength = juce::jmax (minLength, (int) (rate * maxMs / 1000.0));
}

void SK_GrainScheduler::setGrainTiming (float sizeMs, float distance) noexcept
{
    if (! (std::isfinite (sizeMs) && std::isfinite (distance)))
        return;

    grainLength = (int) (sizeMs * rate / 1000.0);
    const float d = juce::jmax (0.015f, distance + distanceModulation);
    // A length of 4410 with 4 grains and d = 0.5 gives a spacing of 2205 samples.
    spacing = (double) ((float) grainLength / ((float) maxActiveGrains * d));
}
