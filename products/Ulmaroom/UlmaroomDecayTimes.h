#pragma once

#include <cmath>
#include <limits>

// Loop lengths behind the Time texts of the algorithms whose Time is a loop
// gain: a gain g over a loop of L ms decays by 60 dB in -3 L / log10(g) ms.
namespace UlmaroomDecayTimes
{
    inline constexpr float hallLoopMs = 96.63f;
    inline constexpr float plate1LoopMs = 149.4375f + 106.59375f + 63.6875f + 12.46875f;
    // Plate 2 applies its gain twice per trip round both halves of its tank.
    inline constexpr float plate2LoopMs = (15.2381f + 40.8163f + 20.5895f + 60.2267f
                                           + 100.675f + 84.3537f + 95.62358f + 71.72335f) * 0.5f;
    inline constexpr float springyLoopMs = 41.0f + 33.0f + 12.3291015625f + 29.510498046875f
                                           + 18.5546875f + 27.252197265625f;
    // The tanks' own loops, their 105 ms line included.
    inline constexpr float flowLoopMs = 15.0f + 105.0f + 24.0f + 33.0f + 41.0f;
    inline constexpr float shimmerLoopMs = 2.0f + 105.0f + 5.0f + 11.0f + 17.0f + 23.0f + 29.0f + 41.0f + 47.0f;

    inline float timeForGain (float loopMs, float gain) noexcept
    {
        if (! (gain < 1.0f))
            return std::numeric_limits<float>::infinity();

        if (! (gain > 0.0f))
            return 0.0f;

        return -3.0f * loopMs / std::log10 (gain);
    }

    // The gain giving a decay of ms; a time of 0 or less (or not a number) gives 0.
    inline float gainForTime (float loopMs, float ms) noexcept
    {
        if (! (ms > 0.0f) || ! std::isfinite (ms))
            return 0.0f;

        return std::pow (10.0f, -3.0f * loopMs / ms);
    }
}
