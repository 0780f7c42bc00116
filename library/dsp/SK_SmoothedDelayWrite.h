#pragma once

#include "SK_DelayLine.h"
#include "SK_Denormals.h"
#include "SK_FloorGuard.h"

// Glides the line's delay toward its target, reads there, then writes
// x plus the fed-back output. Returns the read sample.
float SK_SmoothedDelayWrite (SK_DelayLine& line, float x, float feedback) noexcept;

// SK_SmoothedDelayWrite over a run of samples: the line's state held here
// (in registers) from construction to store(). The per-sample form is this
// step on a one-sample run, so both keep the same bits.
class SK_SmoothedDelayWriteRun
{
public:
    explicit SK_SmoothedDelayWriteRun (SK_DelayLine& l) noexcept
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

    inline float process (float x, float feedback) noexcept
    {
        // (v + 1) - 1 flushes a denormal input before it enters the loop
        float guarded = x + 1.0f;
        skKeepValue (guarded);
        lastInput = guarded - 1.0f;

        // A runaway or invalid position restarts the glide from no delay
        // rather than staying stuck there.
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
