#pragma once

#include "SK_DelayLine.h"
#include "SK_Denormals.h"
#include "SK_FloorGuard.h"
#include "SK_SmoothedDelayWrite.h"

// SK_SmoothedDelayWrite over a run: out[i] is the step's return for x[i].
// The glide and write position stay in locals; the per-sample operations
// and bits are the step's.
struct SK_SmoothedDelayWriteRun
{
    static inline void process (SK_DelayLine& line, const float* x, float* out, int count, float feedback) noexcept
    {
        const int size = line.size;
        int w = line.writeIndex;

        if (count <= 0 || size <= 0 || size != (int) line.buffer.size())
        {
            for (int i = 0; i < count; ++i)
                out[i] = SK_SmoothedDelayWrite (line, x[i], feedback);
            return;
        }

        float* const data = line.buffer.data();
        const float coefficient = line.smoothCoefficient, complement = line.smoothComplement, target = line.targetDelay;
        float glide = line.smoothedDelay;
        float input = line.lastInput, output = line.lastOutput;

        for (int i = 0; i < count; ++i)
        {
            // (v + 1) - 1 flushes a denormal input before it enters the loop
            float guarded = x[i] + 1.0f;
            skKeepValue (guarded);
            input = guarded - 1.0f;

            glide = coefficient * glide + complement * target;
            if (skFloorGuard (glide) != glide || glide != glide)
                glide = 0.0f;

            output = glide > 0.0001f ? SK_DelayLine::readFractionalAt (data, size, w, glide) : x[i];
            w = SK_DelayLine::writeAt (data, size, w, output * feedback + input);
            out[i] = output;
        }

        line.smoothedDelay = glide;
        line.lastInput = input;
        line.lastOutput = output;
        line.writeIndex = w;
    }
};
