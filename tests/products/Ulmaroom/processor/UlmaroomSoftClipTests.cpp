#include <gtest/gtest.h>

#include "UlmaroomSoftClip.h"

#include <cmath>
#include <limits>

TEST (UlmaroomSoftClip, FollowsTanhWithinMinus120dB)
{
    double worst = 0.0;

    for (float x = -20.0f; x <= 20.0f; x += 1.0e-4f)
        worst = std::max (worst, std::abs ((double) ulmaroomSoftClip (x) - std::tanh ((double) x)));

    EXPECT_LT (worst, 1.0e-6);

    EXPECT_EQ (ulmaroomSoftClip (0.0f), 0.0f);
    EXPECT_NEAR (ulmaroomSoftClip (3.0f), 0.9950548f, 1.0e-6f);
    EXPECT_FLOAT_EQ (ulmaroomSoftClip (std::numeric_limits<float>::infinity()), 1.0f);
    EXPECT_FLOAT_EQ (ulmaroomSoftClip (-std::numeric_limits<float>::infinity()), -1.0f);
    EXPECT_FLOAT_EQ (ulmaroomSoftClip (1.0e30f), 1.0f);
    EXPECT_FLOAT_EQ (ulmaroomSoftClip (1.0e-20f), 1.0e-20f);
}
