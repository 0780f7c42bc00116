/*
 * Compares the scalar soft clip with std::tanh over a dense sweep and at extreme inputs, then
 * holds the four-lane form to the scalar one bit for bit.
 */
#include <gtest/gtest.h>

#include "UlmaroomSoftClip.h"

#include <cmath>
#include <cstring>
#include <limits>

TEST (UlmaroomSoftClip, FollowsTanhWithinMinus120dB)
{
    double worst = 0.0;

    for (float x = -20.0f; x <= 20.0f; x += 1.0e-4f)
        worst = std::max (worst, std::abs ((double) ulmaroomSoftClip (x) - std::tanh ((double) x)));

    // An error of 1e-6 against a full scale of 1 is -120 dB.
    EXPECT_LT (worst, 1.0e-6);

    EXPECT_EQ (ulmaroomSoftClip (0.0f), 0.0f);
    EXPECT_NEAR (ulmaroomSoftClip (3.0f), 0.9950548f, 1.0e-6f);
    EXPECT_FLOAT_EQ (ulmaroomSoftClip (std::numeric_limits<float>::infinity()), 1.0f);
    EXPECT_FLOAT_EQ (ulmaroomSoftClip (-std::numeric_limits<float>::infinity()), -1.0f);
    EXPECT_FLOAT_EQ (ulmaroomSoftClip (1.0e30f), 1.0f);
    // Near zero tanh(x) equals x, so a tiny input must not be flushed to 0.
    EXPECT_FLOAT_EQ (ulmaroomSoftClip (1.0e-20f), 1.0e-20f);
}

#if defined(__SSE2__)
TEST (UlmaroomSoftClip, FourLaneFormHasTheScalarBits)
{
    for (float x = -12.0f; x < 12.0f; x += 0.000731f)
    {
        // mixed lanes, and lanes all on one side of the series' range
        for (const float spread : { 0.01f, 1.1f })
        {
            // With x = 10 the lanes are 10, -10, 0.1 and 0.0001 for the first spread, and 10, -10,
            // 11 and 11 for the second.
            alignas (16) float in[4] { x, -x, x * spread, x * spread * 1.0e-3f * (spread < 1.0f ? 1.0f : 1.0e3f) }, out[4];
            _mm_store_ps (out, ulmaroomSoftClip4 (_mm_load_ps (in)));

            for (int k = 0; k < 4; ++k)
            {
                const float scalar = ulmaroomSoftClip (in[k]);
                // Compares bytes, so even 0 against -0 fails, which == would let through.
                ASSERT_EQ (std::memcmp (&out[k], &scalar, sizeof (float)), 0) << in[k];
            }
        }
    }
}
#endif
