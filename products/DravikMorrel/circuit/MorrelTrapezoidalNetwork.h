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
    static constexpr int order = 5;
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
        // of the chain with a zero input to the top integrator.
        double open[order];
        open[order - 1] = states[order - 1];
        for (int k = order - 2; k >= 0; --k)
            open[k] = g * open[k + 1] + states[k];

        double feedback = u;
        for (int k = 0; k < order; ++k)
            feedback -= d[k] * open[k];

        const double top = feedback / loop;   // the fifth derivative

        double x[order];
        double y = n[order] * top;
        for (int k = 0; k < order; ++k)
        {
            x[k] = gPowers[order - k] * top + open[k];
            y += n[k] * x[k];
        }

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
