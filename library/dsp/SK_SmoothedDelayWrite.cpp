#include "SK_SmoothedDelayWrite.h"
#include "SK_Denormals.h"
#include "SK_FloorGuard.h"

float SK_SmoothedDelayWrite (SK_DelayLine& line, float x, float feedback) noexcept
{
    // (v + 1) - 1 flushes a denormal input before it enters the loop
    float guarded = x + 1.0f;
    skKeepValue (guarded);
    line.lastInput = guarded - 1.0f;

    // A runaway or invalid position restarts the glide from no delay rather
    // than staying stuck there.
    float d = line.stepSmoothedDelay();
    if (skFloorGuard (d) != d || d != d)
    {
        d = 0.0f;
        line.smoothedDelay = 0.0f;
    }

    const float out = d > 0.0001f ? line.readFractional (d) : x;
    line.lastOutput = out;
    line.write (out * feedback + line.lastInput);
    return out;
}
