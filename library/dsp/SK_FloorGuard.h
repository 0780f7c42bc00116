#pragma once

// The runaway bound: a modulation product or read position of the reverb
// engines at or below it (compared in double) has run away and is replaced
// by 0; every other value, NaN included, passes unchanged.
constexpr double skRunawayBound = -9.94626945e17;

// The same bound for float compares: -9.94626945e17f is the largest float at
// or below skRunawayBound, so (double) v <= skRunawayBound exactly when
// v <= skRunawayBoundFloat.
constexpr float skRunawayBoundFloat = -9.94626945e17f;
static_assert ((double) skRunawayBoundFloat <= skRunawayBound, "the float bound lies at or below the double one");

inline float skFloorGuard (float v) noexcept
{
    return (double) v <= skRunawayBound ? 0.0f : v;
}
