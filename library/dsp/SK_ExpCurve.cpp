/*
 * Bends a control value exponentially; mid 0.5 returns early because k would be 1 and c infinite.
 */
#include "SK_ExpCurve.h"

#include <cmath>

float expCurveWithMidpoint (float x, float mid) noexcept
{
    if (mid == 0.5f)
        return x;

    // Negated so that NaN takes the lower bound too.
    if (! (mid >= 1.0e-4f))
        mid = 1.0e-4f;
    else if (mid > 0.9999f)
        mid = 0.9999f;

    const float b = 1.0f / mid - 1.0f;
    const float k = b * b;
    const float c = 1.0f / (k - 1.0f);
    return std::pow (k, x) * c - c;
}
