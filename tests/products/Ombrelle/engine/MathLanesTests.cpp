/*
 * Compares a block tanh with an exact scalar one over a wide sweep of float bit patterns,
 * measuring the error as a distance between bit patterns.
 */
#include <gtest/gtest.h>

#include "SK_ExactTanh.h"
#include "SK_MathLanes.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace
{
// Every 997th bit pattern of both signs (odd counts, so the tail path runs),
// plus the edges of the branches and the special values.
std::vector<float> sweep()
{
    std::vector<float> values;

    // The counter needs 64 bits: a 32-bit one would wrap before reaching 2^32 and the loop would
    // not end.
    for (uint64_t bits = 0; bits < 0x100000000ull; bits += 997)
        values.push_back (sk_exact::floatOf ((uint32_t) bits));

    for (float edge : { 0.0f, 0.4375f, 0.6875f, 1.1875f, 2.4375f, 33554432.0f, 0.625f, 9.0f, 1.0e-30f,
                        std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(),
                        std::numeric_limits<float>::max(), std::numeric_limits<float>::denorm_min() })
        for (float v : { edge, std::nextafter (edge, 0.0f), std::nextafter (edge, 1.0e38f) })
            for (float s : { v, -v })
                values.push_back (s);

    values.push_back (0.5f);   // an odd count
    return values;
}
}

TEST (SK_MathLanes, TanhWithinTwoUlpOfTheExactOne)
{
    const auto in = sweep();
    std::vector<float> out (in.size());
    SK_MathLanes::tanh (in.data(), out.data(), (int) in.size());

    for (size_t i = 0; i < in.size(); ++i)
    {
        const float expected = sk_exact::tanhf (in[i]);

        // Only being NaN is required, since the payload bits may differ.
        if (std::isnan (expected))
        {
            ASSERT_TRUE (std::isnan (out[i])) << in[i];
            continue;
        }

        const auto ulps = [&] (float v)
        {
            // Neighbouring floats of one sign have consecutive words, so the difference counts
            // representable steps. Widening to 64 bits prevents overflow, and a result of the
            // wrong sign, even -0.0 for 0.0, lands far outside the limit.
            return std::abs ((int64_t) (int32_t) sk_exact::wordOf (v) - (int64_t) (int32_t) sk_exact::wordOf (expected));
        };

        ASSERT_LE (ulps (out[i]), 2) << in[i] << " gives " << out[i] << ", exact " << expected;
    }
}
