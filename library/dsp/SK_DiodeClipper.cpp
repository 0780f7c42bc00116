#include "SK_DiodeClipper.h"

#include <cmath>

double SK_DiodeClipper::solve (double x, double guess) noexcept
{
    const double l = state + alpha * (x - state);
    const double nVt = n * Vt;
    const double k = 2.0 * alpha * R * Is;
    const double m = k / nVt;
    constexpr double tolerance = 9.999999747378752e-6;

    double v = guess;
    double next = v - (l - k * std::sinh (v / nVt) - v) / (-1.0 - m * std::cosh (v / nVt));

    while (! (std::abs (next - v) < tolerance) && std::isfinite (next))
    {
        if (iterationCount >= iterationLimit)
            break;

        ++iterationCount;
        v = next;
        next = v - (l - k * std::sinh (v / nVt) - v) / (-1.0 - m * std::cosh (v / nVt));
    }

    // A diverged solve falls back to the pre-filtered input.
    if (! std::isfinite (next))
        next = std::isfinite (l) ? l : 0.0;

    iterationCount = 0;
    state = 2.0 * next - state;
    return next;
}

double SK_DiodeClipper::initialGuess (double x) const noexcept
{
    // Where the diode current dominates, l = k sinh(V / (n Vt)) gives
    // V = n Vt asinh(l / k); the solution never exceeds l itself.
    const double l = state + alpha * (x - state);
    const double k = 2.0 * alpha * R * Is;

    if (! (k > 0.0))
        return 0.0;

    const double estimate = n * Vt * std::asinh (l / k);
    const double guess = std::abs (estimate) < std::abs (l) ? estimate : l;
    return std::isfinite (guess) ? guess : 0.0;
}

void SK_DiodeClipper::buildTable()
{
    table.clear();

    if (! (std::isfinite (lowerRail) && std::isfinite (upperRail) && upperRail > lowerRail))
        return;

    const double points = (std::abs (lowerRail) + 1.0 + upperRail) / 0.01;

    // Rails far beyond any circuit voltage would only allocate.
    if (! (points >= 2.0 && points <= 1.0e6))
        return;

    const int size = (int) points;
    table.reserve ((size_t) size);

    const float lower = (float) lowerRail;
    const float step = (float) ((upperRail - lowerRail) / (size - 1));

    for (int i = 0; i < size; ++i)
    {
        const float v = lower + (float) i * step;
        // Started from 0, Newton creeps down the exponential by n Vt per step
        // and, for large inputs of a steep diode, stops at the iteration limit
        // far from the solution; the estimate below starts it close.
        table.push_back ((float) solve (v, initialGuess (v)));
    }

    tableLower = lowerRail;
    tableUpper = upperRail;
    tableScale = (size - 1) / (upperRail - lowerRail);
}
