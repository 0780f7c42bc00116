#pragma once

#include "SK_DelayLine.h"
#include "SK_FloorGuard.h"

// SK_SmoothedDelayWrite inline, for loops that run it every sample: the same
// steps and roundings, without the call.
inline float skSmoothedDelayWriteInline (SK_DelayLine& line, float x, float feedback) noexcept
{
    float guarded = x + 1.0f;
    skKeepValue (guarded);
    line.lastInput = guarded - 1.0f;

    float d = line.stepSmoothedDelay();
    if (skFloorGuard (d) != d || d != d)
    {
        d = 0.0f;
        line.smoothedDelay = 0.0f;
    }

    const float out = d > 0.0001f ? SK_DelayLine::readFractionalAt (line.buffer.data(), line.size, line.writeIndex, d) : x;
    line.lastOutput = out;
    line.writeIndex = SK_DelayLine::writeAt (line.buffer.data(), line.size, line.writeIndex, out * feedback + line.lastInput);
    return out;
}
