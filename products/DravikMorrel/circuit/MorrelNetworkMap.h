#pragma once

#include "MorrelTrapezoidalNetwork.h"

// The network's step as one linear map of its states and input: states' =
// A states + b u, y = c states + e u. The same step as
// MorrelTrapezoidalNetwork::process (up to the order of its roundings in
// double), with a shorter recursion. Built once per set of coefficients.
class MorrelNetworkMap
{
public:
    static constexpr int order = MorrelTrapezoidalNetwork::order;
    double A[order][order] {}, b[order] {}, c[order] {}, e = 0.0;

    // One scalar step of the network from states s and input u, no guard.
    static double step (const MorrelTrapezoidalNetwork& shape, const double* s, double u,
                        const double* d, const double* n, double inverseLoop, double* next) noexcept
    {
        const double* p = shape.gPowers;
        double open[order];
        open[4] = s[4];
        open[3] = s[3] + p[1] * s[4];
        open[2] = (s[2] + p[1] * s[3]) + p[2] * s[4];
        open[1] = (s[1] + p[1] * s[2]) + (p[2] * s[3] + p[3] * s[4]);
        open[0] = ((s[0] + p[1] * s[1]) + (p[2] * s[2] + p[3] * s[3])) + p[4] * s[4];

        const double feedback = u - (((d[0] * open[0] + d[1] * open[1]) + (d[2] * open[2] + d[3] * open[3])) + d[4] * open[4]);
        const double top = feedback * inverseLoop;

        double x[order];
        for (int k = 0; k < order; ++k)
            x[k] = p[order - k] * top + open[k];

        for (int k = 0; k < order - 1; ++k)
            next[k] = x[k] + shape.g * x[k + 1];
        next[order - 1] = x[order - 1] + shape.g * top;

        return ((n[order] * top + n[0] * x[0]) + (n[1] * x[1] + n[2] * x[2])) + (n[3] * x[3] + n[4] * x[4]);
    }

    void build (const MorrelTrapezoidalNetwork& shape, const double* d, const double* n, double inverseLoop) noexcept
    {
        double unit[order] {}, next[order];

        for (int j = 0; j < order; ++j)
        {
            unit[j] = 1.0;
            c[j] = step (shape, unit, 0.0, d, n, inverseLoop, next);
            for (int k = 0; k < order; ++k)
                A[k][j] = next[k];
            unit[j] = 0.0;
        }

        e = step (shape, unit, 1.0, d, n, inverseLoop, next);
        for (int k = 0; k < order; ++k)
            b[k] = next[k];
    }
};
