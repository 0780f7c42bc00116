#include "SK_ExactAtan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace
{
uint32_t bitsOf (float f)
{
    uint32_t u;
    std::memcpy (&u, &f, sizeof u);
    return u;
}

// The inline arctangent gives the C library's bits: a spread of bit patterns
// over the whole float range (both signs, subnormals, every reduction
// interval and its edges), plus the special values.
TEST (ExactAtan, MatchesTheCLibraryBitForBit)
{
    int mismatches = 0;

    for (uint64_t b = 0; b <= 0xffffffffull; b += 997)
    {
        float x;
        const auto word = (uint32_t) b;
        std::memcpy (&x, &word, sizeof x);

        if (! std::isnan (x))
            mismatches += bitsOf (sk_exact::atanf (x)) != bitsOf (std::atan (x)) ? 1 : 0;
    }

    EXPECT_EQ (mismatches, 0);

    // 2^-29, 0.4375, 0.6875, 1.1875, 2.4375, 2^25 and their neighbours
    for (const uint32_t edge : { 0x31000000u, 0x3ee00000u, 0x3f300000u, 0x3f980000u, 0x401c0000u, 0x4c000000u })
        for (const uint32_t sign : { 0u, 0x80000000u })
            for (uint32_t w = edge - 2; w <= edge + 2; ++w)
            {
                float x;
                const uint32_t word = w | sign;
                std::memcpy (&x, &word, sizeof x);
                EXPECT_EQ (bitsOf (sk_exact::atanf (x)), bitsOf (std::atan (x))) << x;
            }

    for (const float x : { 0.0f, -0.0f, 1.0f, -1.0f, std::numeric_limits<float>::max(),
                           std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                           std::numeric_limits<float>::denorm_min() })
        EXPECT_EQ (bitsOf (sk_exact::atanf (x)), bitsOf (std::atan (x))) << x;

    EXPECT_TRUE (std::isnan (sk_exact::atanf (std::numeric_limits<float>::quiet_NaN())));
}
}
