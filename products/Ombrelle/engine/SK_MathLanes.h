#pragma once

// Block form of the output chain's tanh, eight values at a time (two SSE
// registers on the baseline, one AVX2 register in its clone). In place is
// allowed (in == out).
class SK_MathLanes
{
public:
    // tanh within 2 ulp of the exact one: the odd polynomial below 0.625,
    // 1 - 2 / (e^2|x| + 1) above; +-1 from 9 on, NaN passed on.
    static void tanh (const float* in, float* out, int n) noexcept;
};
