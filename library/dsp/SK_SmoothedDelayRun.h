#pragma once

#include "SK_DelayLine.h"
#include "SK_FloorGuard.h"

// SK_SmoothedDelayWrite for a run of samples: the line's glide, read and
// write with the same steps and roundings, the state held here (in
// registers) from load to store instead of in the line.
class SK_SmoothedDelayRun
{
public:
    explicit SK_SmoothedDelayRun (SK_DelayLine& l) noexcept
        : line (l), data (l.buffer.data()), size (l.size), writeIndex (l.writeIndex),
          coefficient (l.smoothCoefficient), complement (l.smoothComplement), smoothed (l.smoothedDelay),
          target (l.targetDelay), lastInput (l.lastInput), lastOutput (l.lastOutput)
    {
    }

    // Back into the line.
    void store() noexcept
    {
        line.writeIndex = writeIndex;
        line.smoothedDelay = smoothed;
        line.targetDelay = target;
        line.lastInput = lastInput;
        line.lastOutput = lastOutput;
    }

    float process (float x, float feedback) noexcept
    {
        float guarded = x + 1.0f;
        skKeepValue (guarded);
        lastInput = guarded - 1.0f;

        float d = coefficient * smoothed + complement * target;
        smoothed = d;
        if (skFloorGuard (d) != d || d != d)
        {
            d = 0.0f;
            smoothed = 0.0f;
        }

        const float out = d > 0.0001f ? SK_DelayLine::readFractionalAt (data, size, writeIndex, d) : x;
        lastOutput = out;
        writeIndex = SK_DelayLine::writeAt (data, size, writeIndex, out * feedback + lastInput);
        return out;
    }

    SK_DelayLine& line;
    float* data;
    int size, writeIndex;
    float coefficient, complement, smoothed, target, lastInput, lastOutput;
};
