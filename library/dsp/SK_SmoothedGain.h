#pragma once

#include "SK_Denormals.h"

// One-pole parameter smoother, the kit's de-zippering element. Owners set
// coefficient and complement (1 - coefficient) at their rate set-up and write
// target whenever the smoothed quantity changes.
class SK_SmoothedGain
{
public:
    inline float tick() noexcept
    {
        value = skFlushTinyOrInvalid (target * complement + value * coefficient);
        return value;
    }

    // coefficient = exp(-2 pi / (seconds * fs)), complement = 1 - coefficient.
    void setTime (float seconds, double fs) noexcept;

    // setTime, then value and target both at start: nothing left to glide.
    void setTimeAndStart (float seconds, double fs, float start) noexcept
    {
        setTime (seconds, fs);
        value = start;
        target = start;
    }

    float coefficient = 0.0f;
    float complement = 0.0f;
    float value = 0.0f;
    float target = 0.0f;
};
