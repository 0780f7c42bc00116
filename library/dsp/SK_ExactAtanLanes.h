#pragma once

// sk_exact::atanf over a block, eight values at a time (two SSE registers on
// the baseline, one AVX2 register in its AVX2 instance): every lane takes the scalar
// routine's steps and roundings with its branches turned into selects, so the
// bits are the scalar routine's, NaN included. In place is allowed (in == out).
class SK_ExactAtanLanes
{
public:
    static void process (const float* in, float* out, int n) noexcept;
};
