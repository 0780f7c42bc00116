#pragma once

// Recursive states pass through this guard so that decaying tails flush to zero
// instead of becoming denormal.
inline float skFlushDenormal (float v) noexcept
{
    constexpr float guard = 0.1f;
    volatile float t = v + guard;
    return t - guard;
}
