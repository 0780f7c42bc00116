#pragma once

#include <cstring>

#if defined(__GNUC__) && ! defined(__clang__)
// True where every lane of a GCC vector comparison's mask is set: its parts
// and-ed together as 64-bit words (the mask a whole number of them).
template <typename Mask>
[[gnu::always_inline]] inline bool skAllLanesSet (const Mask& m) noexcept
{
    static_assert (sizeof (Mask) % sizeof (long long) == 0, "a mask of whole 64-bit words");
    long long parts[sizeof (Mask) / sizeof (long long)];
    std::memcpy (parts, &m, sizeof (parts));
    long long all = -1;
    for (auto part : parts)
        all &= part;
    return all == -1;
}
#endif
