/*
 * Checks that the guard zeroes 1e-30 but keeps 0.25 within 1e-7.
 */
#include <gtest/gtest.h>
#include "SK_Denormals.h"

#include <cmath>

TEST (DspConventions, DenormalGuardFlushesTinyValues)
{
    EXPECT_EQ (skFlushDenormal (1.0e-30f), 0.0f);
    EXPECT_NEAR (skFlushDenormal (0.25f), 0.25f, 1.0e-7f);
}
