#pragma once

// Block forms of the transcendental functions of the grain engine and the
// output chain, eight values at a time (two SSE registers on the baseline,
// one AVX2 register in its clone). In place is allowed (in == out).
class SK_MathLanes
{
public:
    // The same bits as sk_exact::atanf (the fdlibm routine): the same
    // operations per value, the branches turned into selects.
    static void atan (const float* in, float* out, int n) noexcept;

    // tanh within 2 ulp of the exact one: the odd polynomial below 0.625,
    // 1 - 2 / (e^2|x| + 1) above; +-1 from 9 on, NaN passed on.
    static void tanh (const float* in, float* out, int n) noexcept;
};
