/*
 * Pins down two circular delay buffers and the smoothed write step that drives one of them. The
 * read tests fill a buffer with a known ramp, so an expected value shows directly which writes
 * were blended. A line needs its size set before prepare, which allocates the buffer from it, and
 * its glide fields set afterwards, because prepare resets them. The last two tests push samples
 * through the step and check both the echoes and the state it leaves in the line.
 */
#include <gtest/gtest.h>
#include "SK_DelayLine.h"
#include "SK_SmoothedDelayWrite.h"

#include <cmath>
#include <limits>

namespace
{
// A 16-sample line holding 1, 2, ..., count (count = writes made).
SK_DelayLine rampLine (int count)
{
    SK_DelayLine line;
    line.size = 16;
    line.prepare();
    for (int i = 1; i <= count; ++i)
        line.write ((float) i);
    return line;
}
}

TEST (DelayLine, PrepareZeroesAndSetsAOneMillisecondGlide)
{
    SK_DelayLine line;
    line.size = 64;
    line.sampleRate = 48000.0;
    line.prepare();

    ASSERT_EQ (line.buffer.size(), 64u);
    for (float v : line.buffer)
        EXPECT_EQ (v, 0.0f);

    EXPECT_EQ (line.writeIndex, 0);
    // One millisecond at 48 kHz is 48 samples, so the coefficient is about 0.877 and its
    // complement about 0.123.
    EXPECT_FLOAT_EQ (line.smoothCoefficient, std::exp (-6.2831855f / 48.0f));
    EXPECT_FLOAT_EQ (line.smoothComplement, 1.0f - line.smoothCoefficient);
    EXPECT_FLOAT_EQ (line.targetDelay, 0.1f);
    EXPECT_EQ (line.smoothedDelay, 0.0f);
}

TEST (DelayLine, ReadFractionalReturnsTheInputOfDelayPlusOneWritesAgo)
{
    const auto line = rampLine (10);   // newest sample is 10

    struct Case { float delay; float expected; };
    const Case cases[] = {
        { 0.0f, 10.0f },    // one write ago
        { 1.0f, 9.0f },     // two writes ago
        { 1.5f, 8.5f },
        { 2.25f, 7.75f },
        { 9.0f, 1.0f },
        { 16.0f, 10.0f },   // the full size wraps to the newest sample
    };

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (line.readFractional (c.delay), c.expected) << "delay " << c.delay;
}

TEST (DelayLine, ReadsAcrossTheBufferEnd)
{
    const auto line = rampLine (20);   // wrapped: indices 0..3 hold 17..20
    EXPECT_FLOAT_EQ (line.readFractional (0.0f), 20.0f);
    EXPECT_FLOAT_EQ (line.readFractional (4.0f), 16.0f);
    // Delay 3.5 blends 17 at index 0 with 16 at index 15, so the interpolation itself straddles
    // the buffer end.
    EXPECT_FLOAT_EQ (line.readFractional (3.5f), 16.5f);
    EXPECT_FLOAT_EQ (line.readFractional (15.0f), 5.0f);
}

TEST (DelayLine, InvalidDelaysReadTheNewestSample)
{
    const auto line = rampLine (10);
    EXPECT_FLOAT_EQ (line.readFractional (-3.0f), 10.0f);
    EXPECT_FLOAT_EQ (line.readFractional (std::numeric_limits<float>::quiet_NaN()), 10.0f);
    EXPECT_FLOAT_EQ (line.readFractional (-std::numeric_limits<float>::infinity()), 10.0f);
}

TEST (SimpleDelay, ReadTakesTheIntegerPartAndTheNextNeighbour)
{
    SK_SimpleDelay d;
    EXPECT_EQ (d.length, 1);
    d.setLength (8);
    ASSERT_EQ (d.buffer.size(), 8u);

    for (int i = 0; i < 8; ++i)
        d.writeAndAdvance ((float) (i + 1));

    // Eight writes into eight slots bring the index back to 0 and leave the value i + 1 at index
    // i.
    EXPECT_EQ (d.writeIndex, 0);
    EXPECT_FLOAT_EQ (d.readAt (2.0f), 3.0f);
    EXPECT_FLOAT_EQ (d.readAt (2.5f), 3.5f);
    EXPECT_FLOAT_EQ (d.readAt (7.5f), 4.5f);   // neighbour of the last entry is entry 0

    // write position 0, delay 3: the sample written three writes ago
    EXPECT_FLOAT_EQ (d.readAt (d.positionForDelay (3)), 6.0f);

    d.setLength (8);   // same length: cleared, not reallocated
    EXPECT_EQ (d.readAt (2.0f), 0.0f);
    EXPECT_EQ (d.writeIndex, 0);
}

TEST (SmoothedDelayWrite, GlidesReadsThenWritesWithFeedback)
{
    SK_DelayLine line;
    line.size = 100;
    line.prepare();
    line.targetDelay = 9.0f;
    line.smoothedDelay = 9.0f;   // already settled: echoes 10 samples apart

    float out[31] {};
    for (int n = 0; n < 31; ++n)
        out[n] = SK_SmoothedDelayWrite (line, n == 0 ? 1.0f : 0.0f, 0.5f);

    // The step reads before it writes, so a delay of 9 echoes after 10 samples. Feedback scales
    // only what is written back, which is why the first echo is still 1 and the later ones are 0.5
    // and 0.25.
    EXPECT_EQ (out[0], 0.0f);
    EXPECT_FLOAT_EQ (out[10], 1.0f);
    EXPECT_FLOAT_EQ (out[20], 0.5f);
    EXPECT_FLOAT_EQ (out[30], 0.25f);
    EXPECT_EQ (out[15], 0.0f);
    EXPECT_FLOAT_EQ (line.lastOutput, 0.25f);
}

TEST (SmoothedDelayWrite, ZeroDelayPassesInputAndDenormalsAreFlushed)
{
    SK_DelayLine line;
    line.size = 32;
    line.prepare();
    line.targetDelay = 0.0f;

    // The buffer holds only zeros at this point, so 0.75 has to come from the current input and
    // not from a read.
    EXPECT_FLOAT_EQ (SK_SmoothedDelayWrite (line, 0.75f, 0.0f), 0.75f);
    EXPECT_FLOAT_EQ (line.lastInput, 0.75f);

    SK_SmoothedDelayWrite (line, 1.0e-30f, 0.0f);
    EXPECT_EQ (line.lastInput, 0.0f);

    // a target far away is approached, not jumped to
    line.targetDelay = 20.0f;
    SK_SmoothedDelayWrite (line, 0.0f, 0.0f);
    EXPECT_GT (line.smoothedDelay, 0.0f);
    EXPECT_LT (line.smoothedDelay, 20.0f);
}
