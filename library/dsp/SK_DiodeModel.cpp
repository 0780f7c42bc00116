/*
 * Replaces two series diodes by one: n, Vt and R follow directly, then an iteration raises a tiny
 * starting saturation current until the forward voltage has dropped close to the sum of both.
 */
#include "SK_DiodeModel.h"

#include <cmath>

double SK_DiodeModel::forwardVoltage() const noexcept
{
    return n * Vt * std::log (0.001 / Is);
}

double SK_DiodeModel::newtonSolve (const SK_DiodeModel& model, double target, double x) noexcept
{
    const double c = model.n * model.Vt;
    const auto e = [] (double v) { return std::log (0.001 / v); };
    // For tiny v the term c / v dominates, so a step multiplies v by about 1 + e(v): 1e-12 becomes
    // about 2.2e-11.
    const auto step = [&] (double v) { return v - e (v) * c / (c / 0.001 + e (v) * c - c / v); };

    x = step (x);

    while (e (x) * c - target >= 0.05)
    {
        if (iterationCount >= iterationLimit)
            break;

        ++iterationCount;
        x = step (x);
    }

    iterationCount = 0;
    return x;
}

SK_DiodeModel SK_DiodeModel::combine (const SK_DiodeModel& a, const SK_DiodeModel& b) noexcept
{
    const double target = a.forwardVoltage() + b.forwardVoltage();

    SK_DiodeModel result;
    result.n = (a.n + b.n) / 2.0;
    result.Vt = (a.Vt + b.Vt) / 2.0;
    result.R = a.R + b.R;

    SK_DiodeModel solver;
    result.Is = solver.newtonSolve (result, target, std::pow (a.Is + b.Is, 4.0));
    return result;
}
