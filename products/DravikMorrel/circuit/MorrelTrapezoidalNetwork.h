#pragma once

#include "SK_Denormals.h"

// Fifth-order analog network D(p) z = u, y = N(p) z run on a chain of five
// trapezoidal integrators (step 1 / (2 fs)) with the loop solved without a
// delay. Its transfer function is the bilinear transform of N(s) / D(s)
// without prewarping; unlike the expanded z-domain recursion it keeps the
// low-frequency poles and the zeros at DC exact at high rates, where the
// expanded coefficients cancel to rounding noise.
class MorrelTrapezoidalNetwork
{
public:
    static constexpr int order = 5;   // process() spells the fifth order out
    static constexpr int numCoefficients = order + 1;

    // c = 2 fs (the rate already clamped by the owner); clears the states.
    void setRate (double clampedRate) noexcept
    {
        g = 1.0 / (2.0 * clampedRate);
        for (int k = 1; k < numCoefficients; ++k)
            gPowers[k] = gPowers[k - 1] * g;
        reset();
    }

    void reset() noexcept
    {
        for (auto& s : states)
            s = 0.0;
    }

    // The loop's gain term for D: sum_j D_j g^(5 - j), that is D(2 fs) / (2 fs)^5.
    inline double loopGain (const double* d) const noexcept
    {
        double sum = 0.0;
        for (int j = 0; j < numCoefficients; ++j)
            sum += d[j] * gPowers[order - j];
        return sum;
    }

    // One step with analog coefficients d and n (index = power of s) and
    // loopGain (d) precomputed by the caller.
    inline double process (double u, const double* d, const double* n, double loop) noexcept
    {
        // Integrator k holds the (k - 1)th derivative of z; open-loop values
        // of the chain with a zero input to the top integrator, open[k] =
        // sum over j >= k of g^(j - k) states[j]. The sums are short trees and
        // the loop divides by a reciprocal formed off the loop: this step's
        // latency is the network's cost.
        const double* s = states;
        const double* p = gPowers;
        double open[order];
        open[4] = s[4];
        open[3] = s[3] + p[1] * s[4];
        open[2] = (s[2] + p[1] * s[3]) + p[2] * s[4];
        open[1] = (s[1] + p[1] * s[2]) + (p[2] * s[3] + p[3] * s[4]);
        open[0] = ((s[0] + p[1] * s[1]) + (p[2] * s[2] + p[3] * s[3])) + p[4] * s[4];

        const double feedback = u - (((d[0] * open[0] + d[1] * open[1]) + (d[2] * open[2] + d[3] * open[3])) + d[4] * open[4]);
        const double top = feedback * (1.0 / loop);   // the fifth derivative

        double x[order];
        for (int k = 0; k < order; ++k)
            x[k] = gPowers[order - k] * top + open[k];

        const double y = ((n[order] * top + n[0] * x[0]) + (n[1] * x[1] + n[2] * x[2])) + (n[3] * x[3] + n[4] * x[4]);

        // Each integrator's input is the next one's output, the top one's is top.
        for (int k = 0; k < order - 1; ++k)
            states[k] = skFlushTinyOrInvalid (x[k] + g * x[k + 1]);
        states[order - 1] = skFlushTinyOrInvalid (x[order - 1] + g * top);

        return y;
    }

    double g = 1.0 / 88200.0;
    double gPowers[numCoefficients] { 1.0 };
    double states[order] {};
};
