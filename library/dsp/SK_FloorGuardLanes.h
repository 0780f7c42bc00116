#pragma once

#include "SK_FloorGuard.h"
#include "simd/SK_Lanes.h"

// skFloorGuard on lanes; NaN passes.
template <int N, typename Isa>
SK_LANES_INLINE sk_simd::SK_Lanes<float, N, Isa> skFloorGuardLanes (sk_simd::SK_Lanes<float, N, Isa> v) noexcept
{
    using F = sk_simd::SK_Lanes<float, N, Isa>;
    return sk_simd::select<float> (v <= F (skRunawayBoundFloat), F (0.0f), v);
}

// For stages still written with the compiler's x86 vector types (limit:
// skFloorGuardLimit() in every lane).
inline constexpr float skFloorGuardLimit() noexcept { return skRunawayBoundFloat; }

SK_LANES_INLINE sk_simd::SK_Lanes<float, 4>::Native skFloorGuardLanes (sk_simd::SK_Lanes<float, 4>::Native v,
                                                                        sk_simd::SK_Lanes<float, 4>::Native limit) noexcept
{
    using F = sk_simd::SK_Lanes<float, 4>;
    return sk_simd::select<float> (F (v) <= F (limit), F (0.0f), F (v)).v;
}
