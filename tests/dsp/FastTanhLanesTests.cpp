#include <gtest/gtest.h>
#include "SK_FastTanhLanes.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
// Every 61st float from 0 to 10 (subnormals and both branches included) and
// its negative, against the C library in double: within 2e-7 relative, odd,
// and exactly +-1 from where tanhf is.
TEST (FastTanhLanes, StaysWithinTwoUnitsOfTheLibraryTanh)
{
    double worst = 0.0;

    for (std::uint32_t bits = 0; bits < 0x41200000u; bits += 61)
    {
        float x;
        std::memcpy (&x, &bits, sizeof (x));

        alignas (16) float in[4] = { x, -x, 2.0f * x, -0.5f * x }, out[4];
        _mm_store_ps (out, sk_fast::tanhf4 (_mm_load_ps (in)));

        for (int l = 0; l < 4; ++l)
        {
            const double reference = std::tanh ((double) in[l]);
            const double error = reference == 0.0 ? std::abs ((double) out[l]) : std::abs (out[l] - reference) / std::abs (reference);
            worst = std::max (worst, error);
        }

        ASSERT_EQ (out[1], -out[0]) << x;
    }

    EXPECT_LT (worst, 2.0e-7);

    alignas (16) float in[4] = { 9.5f, -20.0f, 1.0e30f, -3.0e38f }, out[4];
    _mm_store_ps (out, sk_fast::tanhf4 (_mm_load_ps (in)));
    EXPECT_EQ (out[0], 1.0f);
    EXPECT_EQ (out[1], -1.0f);
    EXPECT_EQ (out[2], 1.0f);
    EXPECT_EQ (out[3], -1.0f);
}
#endif
