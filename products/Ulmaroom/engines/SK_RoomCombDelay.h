#pragma once

#include "SK_DelayLine.h"
#include "SK_Denormals.h"
#include "SK_FloorGuard.h"
#include "SK_SmoothedGain.h"

// One comb line of the Room engine: a delay line whose length glides (50 ms)
// to its size and is wobbled by a smoothed modulation offset, with a damping
// low-pass in the loop.
class SK_RoomCombDelay
{
public:
    SK_RoomCombDelay();

    // 80 ms line, 1 ms read glide, 50 ms length and modulation smoothing.
    void setSampleRate (double fs);

    // Length in ms; the length smoother glides to it.
    void setBaseDelayMs (float ms) noexcept;

    // Loop gain for -60 dB after decayMs * sizeFactor milliseconds.
    void setDecayTime (float decayMs, float sizeFactor) noexcept;

    void setModulationOffset (int samples) noexcept
    {
        if (samples != modOffsetSamples)
        {
            modOffsetSamples = samples;
            modSmoother.target = (float) samples;
        }
    }

    // Empties the loop: the line and the damping memory.
    void clear() noexcept
    {
        line.clear();
        dampState = 0.0f;
    }

    // One loop step: returns the undamped read. damping is d of this sample
    // (memory weight of the damping filter), frozen forces unity loop gain.
    inline float process (float input, float damping, bool frozen) noexcept
    {
        const float m = skFloorGuard (modSmoother.tick() * depth);
        line.targetDelay = lengthSmoother.tick() + m;
        const float position = skFloorGuard (line.stepSmoothedDelay());
        const float r = line.readFractional (position);

        dampState = (1.0f - damping) * r + damping * dampState;

        const float g = frozen ? 1.0f : feedbackGain;
        line.write (skFlushDenormal (g * dampState + input));
        return r;
    }

    double sampleRate = 44100.0;
    float feedbackGain = 0.0f;
    float depth = 0.0f;
    float dampState = 0.0f;
    float baseDelayMs = 0.0f;
    int delaySamples = 0;
    int modOffsetSamples = 0;
    SK_DelayLine line;
    SK_SmoothedGain lengthSmoother;
    SK_SmoothedGain modSmoother;
};
