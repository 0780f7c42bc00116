#include <gtest/gtest.h>
#include "SK_SmoothedGainRun.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

// Runs of a smoother give what ticking it gives, bit for bit: gliding,
// settled, from a negative zero and from a damaged value.
TEST (SmoothedGainRun, MatchesTickingBitForBit)
{
    struct Case { float value, target; };
    const Case cases[] = { { 0.0f, 1.0f }, { 0.5f, 0.5f }, { 1.0f, 0.0f }, { -0.0f, 0.0f },
                           { std::numeric_limits<float>::quiet_NaN(), 0.25f }, { 3.0f, 3.0f } };

    for (const auto& c : cases)
    {
        SK_SmoothedGain run, ticked;
        run.setTime (0.01f, 48000.0);
        run.value = c.value;
        run.target = c.target;
        ticked = run;

        std::vector<float> values (64);

        for (int block = 0; block < 200; ++block)
        {
            skSmootherRun (run, values.data(), 64);

            for (int i = 0; i < 64; ++i)
            {
                const float expected = ticked.tick();
                ASSERT_EQ (0, std::memcmp (&expected, &values[(size_t) i], sizeof (float))) << c.value << " to " << c.target << " block " << block;
            }
        }
    }
}
