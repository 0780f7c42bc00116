#include <gtest/gtest.h>
#include "SK_FastTan.h"

#include <cmath>

// The rational tan against the library's over the range filter designs use
// (up to a quarter turn and beyond it, into the fallback), signs and zero.
TEST (FastTan, StaysWithinAFewUlpsOfTheLibrary)
{
    double worst = 0.0;

    for (int i = 1; i < 200000; ++i)
    {
        const double x = 2.3 * i / 200000.0;

        for (const double v : { x, -x })
        {
            const double expected = std::tan (v);
            worst = std::max (worst, std::abs (skFastTan (v) / expected - 1.0));
        }
    }

    EXPECT_LT (worst, 1.0e-15);
    EXPECT_EQ (skFastTan (0.0), 0.0);
    EXPECT_EQ (skFastTan (3.0), std::tan (3.0));
    EXPECT_TRUE (std::isnan (skFastTan (std::nan (""))));
}

#if defined(__SSE2__)
// The two-lane form gives each lane the scalar form's bits, the fallback included.
TEST (FastTan, LanesMatchTheScalarFormBitForBit)
{
    for (int i = -120000; i < 120000; i += 7)
    {
        const double a = 2.5 * i / 120000.0, b = -0.37 * a;
        alignas (16) double out[2];
        _mm_store_pd (out, skFastTan2 (_mm_setr_pd (a, b)));
        ASSERT_EQ (out[0], skFastTan (a)) << a;
        ASSERT_EQ (out[1], skFastTan (b)) << b;
    }
}
#endif
