#pragma once

#include <cstdint>

// A diode as saturation current, emission coefficient, thermal voltage and
// series resistance, with a solver that merges two diodes in series into one
// equivalent diode. Used on set-up paths only.
class SK_DiodeModel
{
public:
    SK_DiodeModel() = default;
    SK_DiodeModel (double is, double emission, double thermal, double series) noexcept
        : Is (is), n (emission), Vt (thermal), R (series) {}

    // Moves x from a very small saturation current towards 1 mA and stops at
    // the first x whose forward voltage at 1 mA, n Vt ln(0.001 / x), is below
    // target + 0.05 V. Counts its steps in this object's iterationCount.
    double newtonSolve (const SK_DiodeModel& model, double target, double guess) noexcept;

    // Two diodes in series as one: forward voltages at 1 mA add, n and Vt
    // are averaged, the series resistances add.
    static SK_DiodeModel combine (const SK_DiodeModel& a, const SK_DiodeModel& b) noexcept;
    SK_DiodeModel combine (const SK_DiodeModel& other) const noexcept { return combine (*this, other); }

    // Forward voltage at 1 mA.
    double forwardVoltage() const noexcept;

    double Is = 0.0;
    double n = 1.0;
    double Vt = 0.0;
    double R = 0.0;
    int32_t iterationCount = 0;
    int32_t iterationLimit = 1000;
};
