#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

// tanh for the chain's soft clip, within 1e-6 of std::tanh everywhere, with no
// call and no branch, so a block loop over it vectorises. The library's tanhf
// cost as much as the Room engine itself.
inline float ulmaroomSoftClip (float x) noexcept
{
    const float a = std::min (std::abs (x), 9.0f);

    // Below 0.625: the odd series.
    const float z = a * a;
    const float small = a + a * z * ((((-5.70498872745e-3f * z + 2.06390887954e-2f) * z
                                        - 5.37397155531e-2f) * z + 1.33314422036e-1f) * z - 3.33332819422e-1f);

    // Above: 1 - 2 / (e^2a + 1), e^2a as 2^n e^r with |r| <= ln 2 / 2.
    const float t = a + a;
    const auto n = (std::int32_t) (t * 1.44269504088896341f + 0.5f);
    const float r = t - (float) n * 0.693359375f + (float) n * 2.12194440e-4f;
    const float p = ((((((1.9875691500e-4f * r + 1.3981999507e-3f) * r + 8.3334519073e-3f) * r
                        + 4.1665795894e-2f) * r + 1.6666665459e-1f) * r + 5.0000001201e-1f) * r * r) + r + 1.0f;
    const std::int32_t bits = (n + 127) << 23;
    float scale;
    std::memcpy (&scale, &bits, sizeof (scale));
    const float large = 1.0f - 2.0f / (p * scale + 1.0f);

    return std::copysign (a < 0.625f ? small : large, x);
}
