#pragma once

#include <cmath>

// Equal-power blend: position -1 gives a alone, 1 gives b alone, 0 gives
// 0.7071 (a + b).
inline float crossfadeEqualPower (float a, float b, float position) noexcept
{
    const float angle = (float) (((double) position + 1.0) * 3.141592653589793 * 0.25);
    return std::cos (angle) * a + std::sin (angle) * b;
}
