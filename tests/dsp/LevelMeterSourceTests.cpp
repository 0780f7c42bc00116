/*
 * Feeds a three-channel block to a meter sized for two channels and checks the windowed RMS, block
 * peak, held maximum and clip flag, and that measuring makes no allocations.
 */
#include <gtest/gtest.h>

#include "LevelMeterSource.h"
#include "AllocationCounter.h"

#include <cmath>

TEST (LevelMeterSource, PeakRmsOverItsWindowAndClipFlag)
{
    LevelMeterSource meter;
    meter.resize (2, 4);

    juce::AudioBuffer<float> block (3, 480);
    block.clear();

    // Ten whole periods of 48 samples fit the block, so the RMS is 0.5 / sqrt (2), about 0.3536,
    // and the peak of 0.5 falls on sample 12.
    for (int i = 0; i < 480; ++i)
        block.setSample (0, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * i / 48.0));

    block.setSample (1, 10, -1.5f);
    block.setSample (2, 0, 9.0f);   // beyond the measured channels

    std::size_t allocations = 0;

    for (int b = 0; b < 4; ++b)
    {
        // A fresh counter per pass keeps the count to the measuring call.
        AllocationCounter counter;
        meter.measureBlock (block);
        allocations += counter.count();
    }

    EXPECT_EQ (allocations, 0u);
    EXPECT_NEAR (meter.getRMSLevel (0), 0.5f / std::sqrt (2.0f), 1.0e-4f);
    EXPECT_NEAR (meter.getMaxLevel (0), 0.5f, 1.0e-3f);
    EXPECT_FALSE (meter.getClipFlag (0));
    EXPECT_TRUE (meter.getClipFlag (1));
    EXPECT_FLOAT_EQ (meter.getMaxOverallLevel (1), 1.5f);
    EXPECT_EQ (meter.getRMSLevel (2), 0.0f);

    // The RMS window forgets: four silent blocks bring it to 0, the overall
    // maximum and the flag stay until cleared.
    block.clear();
    for (int b = 0; b < 4; ++b)
        meter.measureBlock (block);

    EXPECT_NEAR (meter.getRMSLevel (0), 0.0f, 1.0e-6f);
    EXPECT_EQ (meter.getMaxLevel (1), 0.0f);
    EXPECT_TRUE (meter.getClipFlag (1));
    meter.clearAllClipFlags();
    EXPECT_FALSE (meter.getClipFlag (1));

    // A non-finite sample is not measured.
    block.setSample (0, 3, std::numeric_limits<float>::quiet_NaN());
    // The rest of channel 0 is silent here, so a NaN that entered the sum would turn the RMS into
    // NaN.
    meter.measureBlock (block);
    EXPECT_TRUE (std::isfinite (meter.getRMSLevel (0)));
}
