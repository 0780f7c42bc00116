#include <gtest/gtest.h>

#include "SK_ExactAtan.h"
#include "SK_ExactAtanLanes.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

// Every 997th bit pattern of both signs plus the edges of the reduction's
// ranges and the special values, in an odd count so the tail path runs.
TEST (SK_ExactAtanLanes, GivesTheScalarRoutinesBits)
{
    std::vector<float> in;

    for (uint64_t bits = 0; bits < 0x100000000ull; bits += 997)
        in.push_back (sk_exact::floatOf ((uint32_t) bits));

    for (float edge : { 0.0f, 0.4375f, 0.6875f, 1.1875f, 2.4375f, 33554432.0f, 1.0e-30f, 1.8626451e-9f,
                        std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(),
                        std::numeric_limits<float>::max(), std::numeric_limits<float>::denorm_min() })
        for (float v : { edge, std::nextafter (edge, 0.0f), std::nextafter (edge, 1.0e38f) })
            for (float s : { v, -v })
                in.push_back (s);

    if (in.size() % 2 == 0)
        in.push_back (0.5f);

    std::vector<float> out (in.size());
    SK_ExactAtanLanes::process (in.data(), out.data(), (int) in.size());

    for (size_t i = 0; i < in.size(); ++i)
    {
        const float expected = sk_exact::atanf (in[i]);

        if (std::isnan (expected))
            ASSERT_TRUE (std::isnan (out[i])) << in[i];
        else
            ASSERT_EQ (sk_exact::wordOf (out[i]), sk_exact::wordOf (expected)) << in[i];
    }
}
