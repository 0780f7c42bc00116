#pragma once

#include "SK_SmoothedGain.h"

#include <cstring>

// True when a tick leaves the smoother's value bit for bit where it is: with
// the target unchanged every later tick does the same, so a block may take
// the value as it stands instead of ticking.
inline bool skIsSettled (const SK_SmoothedGain& smoother) noexcept
{
    auto next = smoother;
    next.tick();
    return std::memcmp (&next.value, &smoother.value, sizeof (float)) == 0;
}
