#pragma once

#include <cmath>

// The two gains of the equal-power blend at a position: cos and sin of
// (position + 1) pi / 4.
struct SK_EqualPowerGains
{
    float a, b;
};

inline SK_EqualPowerGains equalPowerGains (float position) noexcept
{
    const float angle = (float) (((double) position + 1.0) * 3.141592653589793 * 0.25);
    return { std::cos (angle), std::sin (angle) };
}

// Equal-power blend: position -1 gives a alone, 1 gives b alone, 0 gives
// 0.7071 (a + b).
inline float crossfadeEqualPower (float a, float b, float position) noexcept
{
    const auto g = equalPowerGains (position);
    return g.a * a + g.b * b;
}
