#pragma once

#include "MorrelLanes.h"

#include <cfloat>

// Four doubles: two rows (or two filters) of both channels, lanes a, b, a, b.
// A plain vector type, so the AVX2 clone runs it in one 256-bit register and
// the baseline in two SSE ones.
// Only ever inlined: no call passes these by value across the clones.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace morrel::lanes
{
typedef double D4 __attribute__ ((vector_size (32)));

inline D4 quad (D low, D high) noexcept         { return D4 { low[0], low[1], high[0], high[1] }; }
inline D4 twice (D v) noexcept                  { return D4 { v[0], v[1], v[0], v[1] }; }
inline D4 allQ (double v) noexcept              { return D4 { v, v, v, v }; }
inline D lowHalf (D4 v) noexcept                { return D { v[0], v[1] }; }
inline D highHalf (D4 v) noexcept               { return D { v[2], v[3] }; }

typedef long long M4 __attribute__ ((vector_size (32)));

// |v| by clearing the sign bits (one operation; a compare and a blend as
// v < 0 ? -v : v).
inline D4 magnitude (D4 v) noexcept             { return (D4) ((M4) v & ~(M4) allQ (-0.0)); }

inline D4 flushTinyOrInvalid (D4 v) noexcept
{
    const D4 a = magnitude (v);
    const M4 keep = (a >= allQ (1.0e-300)) & (a <= allQ (DBL_MAX));
    return (D4) ((M4) v & keep);
}
}

#pragma GCC diagnostic pop
