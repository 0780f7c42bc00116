#pragma once

#include "SK_QuadratureOsc.h"

// SK_QuadratureOsc::nextValue (sine), inline: the oscillator's own table read
// at the current phase, then its own step (the held-random path, which only
// advances and wraps the phase). Same value, same phase, no call.
class SK_QuadratureSine
{
public:
    static inline void next (sonderik::SK_QuadratureOsc& o, const double* sineTable) noexcept
    {
        const float position = o.phase;
        o.nextValue (sonderik::SK_QuadratureOsc::randomHeld);
        o.value = read (sineTable, o.tableSize, position);
    }

    static inline float read (const double* table, int size, float position) noexcept
    {
        const int whole = (int) position;
        const int i = whole >= 0 && whole < size ? whole : wrap (whole, size);
        const int j = whole + 1 >= 0 && whole + 1 < size ? whole + 1 : wrap (whole + 1, size);
        const double t = (double) position - whole;
        return (float) ((1.0 - t) * table[i] + t * table[j]);
    }

private:
    static int wrap (int i, int size) noexcept
    {
        i %= size;
        return i < 0 ? i + size : i;
    }
};
