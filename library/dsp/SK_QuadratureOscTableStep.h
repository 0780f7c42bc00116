#pragma once

#include "SK_QuadratureOsc.h"
#include "SK_WrapIndex.h"

namespace sonderik
{
// SK_QuadratureOsc::nextValue for a table shape with the linear read inline
// (same roundings). A step that wraps the phase goes through nextValue, which
// also draws the oscillator's random values there.
inline void skNextTableValue (SK_QuadratureOsc& osc, const double* table, int shapeIndex) noexcept
{
    const float next = osc.phase + osc.increment;

    if (next >= 0.0f && next < (float) osc.tableSize)
    {
        const int whole = (int) osc.phase;
        const int i = skWrapIndex (whole, osc.tableSize);
        const int j = skWrapIndex (whole + 1, osc.tableSize);
        const double t = (double) osc.phase - whole;
        osc.value = (float) ((1.0 - t) * table[i] + t * table[j]);
        osc.phase = next;
    }
    else
    {
        osc.nextValue (shapeIndex);
    }
}
} // namespace sonderik
