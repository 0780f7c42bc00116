#pragma once

// Replaces a runaway value (at or below -9.94626945e17, compared in double) by
// 0; every other value, NaN included, passes unchanged. Modulation products
// and read positions of the reverb engines go through it.
inline float skFloorGuard (float v) noexcept
{
    return (double) v <= -9.94626945e17 ? 0.0f : v;
}
