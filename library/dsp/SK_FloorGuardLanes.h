#pragma once

#include "SK_FloorGuard.h"

#include <cfloat>
#include <cmath>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

// skFloorGuard's limit as a float: the largest float at or below the double
// limit, so (double) f <= limit exactly when f <= this.
inline float skFloorGuardLimit() noexcept
{
    constexpr double limit = -9.94626945e17;
    float f = (float) limit;
    if ((double) f > limit)
        f = std::nextafter (f, -FLT_MAX);
    return f;
}

#if defined(__SSE2__)
// skFloorGuard on four lanes (limit: skFloorGuardLimit() in every lane); NaN passes.
inline __m128 skFloorGuardLanes (__m128 v, __m128 limit) noexcept
{
    return _mm_andnot_ps (_mm_cmple_ps (v, limit), v);
}
#endif
