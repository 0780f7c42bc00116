#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Anti-parallel diode pair behind a series resistor with a capacitor state.
// The implicit equation is solved by Newton iteration once per table point
// (buildTable, on the owner's set-up path); per sample the clipper is a
// table lookup with linear interpolation.
class SK_DiodeClipper
{
public:
    SK_DiodeClipper() = default;
    ~SK_DiodeClipper() = default;

    // One Newton solve for input x starting from guess; advances the state.
    double solve (double x, double guess) noexcept;

    // The response to a slow ramp from the lower to the upper rail, starting
    // from the current state (owners zero it first). Allocates.
    void buildTable();

    // Until a table has been built the input passes unchanged.
    inline float lookup (float x) const noexcept
    {
        const int size = (int) table.size();

        if (size < 2)
            return x;

        double v = x;
        if (! (v > tableLower))      // also catches NaN
            v = tableLower;
        else if (v > tableUpper)
            v = tableUpper;

        const double p = (v - tableLower) * tableScale;
        int i = (int) p;
        i = i < 0 ? 0 : (i > size - 1 ? size - 1 : i);
        const int j = i + 1 > size - 1 ? size - 1 : i + 1;
        const float f = (float) (p - i);

        return table[(size_t) i] * (1.0f - f) + table[(size_t) j] * f;
    }

    // Loads a diode set {Is, n, Vt, R}.
    void setDiode (double newIs, double newN, double newVt, double newR) noexcept
    {
        Is = newIs; n = newN; Vt = newVt; R = newR;
    }

    double Is = 5.4e-9;
    double n = 1.951;
    double Vt = 0.0278;
    double R = 9300.0;
    double alpha = 0.0;
    double state = 0.0;
    double lowerRail = -5.0, upperRail = 5.0;
    int32_t iterationCount = 0;
    int32_t iterationLimit = 100;
    std::vector<float> table;

private:
    double initialGuess (double x) const noexcept;

    // Rails and index scale of the table as built, so that a later change of
    // the rails cannot index outside it.
    double tableLower = 0.0, tableUpper = 0.0, tableScale = 0.0;
};
