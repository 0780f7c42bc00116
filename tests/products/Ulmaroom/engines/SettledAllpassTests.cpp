#include <gtest/gtest.h>
#include "SK_AllpassBlock.h"
#include "SK_SettledAllpassBlock.h"

#include <cmath>
#include <vector>

// The settled all-pass block against the modulated per-sample step it stands
// in for: the same bits once the glide sits on its fixed point, across the
// buffer's wrap and with run lengths that are not multiples of four; and a
// glide still moving, or a delay too short for the run, is left to the step.
TEST (SettledAllpassBlock, MatchesTheModulatedStepBitForBit)
{
    SK_SimpleDelay block, step;

    for (auto* ap : { &block, &step })
    {
        ap->setSmoothingTime (100.0f, 48000.0);
        ap->setLength (4896);
    }

    const int delay = 1571;
    std::vector<int> delays (512, delay);
    std::vector<float> a (512), b (512);
    int t = 0, settledRuns = 0;

    for (int run = 0; run < 700; ++run)
    {
        const int n = (run % 3 == 0) ? 61 : 64;

        for (int i = 0; i < n; ++i, ++t)
            a[(size_t) i] = b[(size_t) i] = (float) (0.5 * std::sin (0.01 * t) + ((t % 331) == 0 ? 0.8 : 0.0));

        if (SK_SettledAllpassBlock::process (block, a.data(), delay, n, 0.618f))
            ++settledRuns;
        else
            SK_AllpassBlock::processModulated (block, a.data(), delays.data(), n, 0.618f);

        SK_AllpassBlock::processModulated (step, b.data(), delays.data(), n, 0.618f);

        for (int i = 0; i < n; ++i)
            ASSERT_EQ (a[(size_t) i], b[(size_t) i]) << "run " << run << " sample " << i;

        ASSERT_EQ (block.writeIndex, step.writeIndex);
        ASSERT_EQ (block.smoothedDelay, step.smoothedDelay);
    }

    // the glide settles within the first few hundred milliseconds
    EXPECT_GT (settledRuns, 300);

    // a delay the run would overtake takes the step
    std::vector<float> c (2000, 0.0f);
    EXPECT_FALSE (SK_SettledAllpassBlock::process (block, c.data(), delay, 2000, 0.618f));
}
