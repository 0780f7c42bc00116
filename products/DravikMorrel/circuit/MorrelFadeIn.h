/*
 * Scales samples by a ramp that prepare() arms; once it ends, apply() returns its input unchanged.
 */
#pragma once

#include <cmath>
#include <cstdint>

// Linear 10 ms ramp from silence after a stage is prepared.
class MorrelFadeIn
{
public:
    void prepare (double fs) noexcept
    {
        running = true;
        counter = 0;
        length = (int32_t) std::nearbyint (0.01 * fs);   // ties to even
        // With a zero length the factor is 1, so the first sample passes at full gain.
        inverseLength = length > 0 ? 1.0f / (float) length : 1.0f;
    }

    inline float apply (float y) noexcept
    {
        if (! running)
            return y;

        // Counted before use, so at length 441 the gain climbs from 1/441 to about 1.
        ++counter;
        if (counter >= length)
        {
            running = false;
            length = 0;
        }

        const float ramp = (float) counter * inverseLength;
        return ramp * y + (1.0f - ramp) * 0.0f;
    }

    bool running = false;
    int32_t counter = 0;
    int32_t length = 0;
    float inverseLength = 1.0f;
};
