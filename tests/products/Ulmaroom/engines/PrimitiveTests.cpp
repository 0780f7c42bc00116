#include <gtest/gtest.h>
#include "SK_CrossfadeEqualPower.h"
#include "SK_DelayLine.h"
#include "SK_SaturatingOnePole.h"
#include "SK_SmoothedDelayWrite.h"

#include <cmath>
#include <limits>

namespace
{
// Eight slots written with 1..8: the write position is back at 0, slot k holds k + 1.
SK_SimpleDelay filledDelay()
{
    SK_SimpleDelay d;
    d.setLength (8);
    for (int i = 0; i < 8; ++i)
        d.writeAndAdvance ((float) (i + 1));
    return d;
}
}

TEST (SimpleDelay, ReadCountsBackFromTheWritePositionAndWraps)
{
    const auto d = filledDelay();

    struct Case { float delay; float expected; };
    constexpr Case cases[] {
        { 0.0f, 1.0f },      // the slot about to be overwritten: the oldest sample
        { 1.0f, 8.0f },      // the newest sample
        { 3.0f, 6.0f },
        { 2.5f, 6.5f },      // halfway to the neighbour after the integer part
        { 8.0f, 1.0f },      // a whole length wraps back to the oldest
        { 11.0f, 6.0f },     // beyond one length: brought back by the index wrap
        { 19.0f, 6.0f },     // more than two lengths
        { -2.0f, 3.0f },     // a negative delay wraps the other way
    };

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (d.read (c.delay), c.expected) << "delay " << c.delay;

    // nonsense delays read as 0 instead of indexing anywhere
    EXPECT_FLOAT_EQ (d.read (std::numeric_limits<float>::quiet_NaN()), 1.0f);
    EXPECT_FLOAT_EQ (d.read (std::numeric_limits<float>::infinity()), 1.0f);
    EXPECT_FLOAT_EQ (d.read (1.0e30f), 1.0f);
}

TEST (SimpleDelay, AllpassImpulseResponseIsLosslessAtTheSmoothedDelay)
{
    constexpr int n = 5;
    constexpr float g = 0.6f;

    SK_SimpleDelay d;
    d.setLength (32);
    d.smoothCoefficient = 0.0f;   // the read position jumps to the target
    d.smoothComplement = 1.0f;

    std::vector<float> h (400);
    for (size_t i = 0; i < h.size(); ++i)
        h[i] = d.processAllpass (i == 0 ? 1.0f : 0.0f, n, g);

    EXPECT_FLOAT_EQ (d.targetDelay, (float) n);
    EXPECT_FLOAT_EQ (h[0], g);
    EXPECT_FLOAT_EQ (h[n], 1.0f - g * g);
    EXPECT_FLOAT_EQ (h[2 * n], -g * (1.0f - g * g));
    EXPECT_EQ (h[1], 0.0f);
    EXPECT_EQ (h[n + 1], 0.0f);

    double e = 0.0;
    for (float v : h)
        e += (double) v * v;
    EXPECT_NEAR (e, 1.0, 1.0e-5);   // an all-pass keeps the energy
}

TEST (SimpleDelay, AllpassReadPositionGlidesWithTheSmoothing)
{
    SK_SimpleDelay d;
    d.setLength (100);
    d.setSmoothingTime (1.0f, 44100.0);
    EXPECT_NEAR (d.smoothCoefficient, std::exp (-2.0 * 3.141592653589793 / 44.1), 1.0e-6);

    d.processAllpass (0.0f, 40, 0.5f);
    EXPECT_GT (d.smoothedDelay, 0.0f);
    EXPECT_LT (d.smoothedDelay, 40.0f);

    for (int i = 0; i < 2000; ++i)
        d.processAllpass (0.0f, 40, 0.5f);
    EXPECT_NEAR (d.smoothedDelay, 40.0f, 1.0e-3f);
}

TEST (SimpleDelay, SetLengthKeepsBufferAndIndexForAnUnchangedLength)
{
    SK_SimpleDelay d;
    d.setLength (8);
    for (int i = 0; i < 3; ++i)
        d.writeAndAdvance (1.0f);

    const float* before = d.buffer.data();
    d.setLength (8);
    EXPECT_EQ (d.buffer.data(), before);
    EXPECT_EQ (d.writeIndex, 3);
    for (float v : d.buffer)
        EXPECT_EQ (v, 0.0f);

    // a new length restarts the index on a new zeroed buffer
    d.writeAndAdvance (1.0f);
    d.setLength (12);
    EXPECT_EQ (d.length, 12);
    EXPECT_EQ (d.buffer.size(), 12u);
    EXPECT_EQ (d.writeIndex, 0);
    for (float v : d.buffer)
        EXPECT_EQ (v, 0.0f);

    d.setLength (0);   // never an empty buffer
    EXPECT_EQ (d.length, 1);
}

TEST (SmoothedDelayWrite, TinyPositionPassesTheInputAndStillWrites)
{
    SK_DelayLine line;
    line.size = 16;
    line.prepare();

    for (float position : { 0.0f, 9.9e-5f, 5.0e-5f })
    {
        line.smoothedDelay = position;
        line.targetDelay = position;
        const int before = line.writeIndex;
        const float y = SK_SmoothedDelayWrite (line, 0.75f, 0.5f);
        EXPECT_FLOAT_EQ (y, 0.75f) << position;
        EXPECT_FLOAT_EQ (line.lastOutput, 0.75f);
        // written: input plus the fed-back output
        EXPECT_FLOAT_EQ (line.buffer[(size_t) before], 0.75f + 0.5f * 0.75f);
    }
}

TEST (SmoothedDelayWrite, RunawayOrInvalidPositionRestartsFromNoDelay)
{
    SK_DelayLine line;
    line.size = 16;
    line.prepare();
    line.smoothCoefficient = 0.5f;
    line.smoothComplement = 0.5f;

    for (float bad : { -4.0e18f, -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN() })
    {
        line.smoothedDelay = bad;
        line.targetDelay = 4.0f;
        EXPECT_FLOAT_EQ (SK_SmoothedDelayWrite (line, 0.25f, 0.0f), 0.25f);
        EXPECT_EQ (line.smoothedDelay, 0.0f);

        // and glides normally from there
        SK_SmoothedDelayWrite (line, 0.0f, 0.0f);
        EXPECT_FLOAT_EQ (line.smoothedDelay, 2.0f);
    }
}

TEST (SaturatingOnePole, LowpassOfZeroOnZeroStateIsZero)
{
    SK_SaturatingOnePole f;
    f.sampleRate = 44100.0;
    f.setCutoff (1000.0f);

    EXPECT_EQ (f.processLowpass (0.0f), 0.0f);
    EXPECT_EQ (f.state, 0.0f);

    // a step settles, finite, above the saturated input
    float y = 0.0f;
    for (int i = 0; i < 44100; ++i)
        y = f.processLowpass (2.0f);
    EXPECT_GT (y, std::tanh (2.0f));
    EXPECT_LE (y, 2.0f);
}

TEST (CrossfadeEqualPower, EndsAndMiddle)
{
    struct Case { float position; float a; float b; float expected; };
    constexpr Case cases[] {
        { -1.0f, 0.3f, 0.9f, 0.3f },
        { 1.0f, 0.3f, 0.9f, 0.9f },
        { 0.0f, 0.3f, 0.9f, 1.2f * 0.70710678f },
        { 0.0f, 1.0f, -1.0f, 0.0f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (crossfadeEqualPower (c.a, c.b, c.position), c.expected, 1.0e-6f) << c.position;

    // equal power all the way across
    for (float p = -1.0f; p <= 1.0f; p += 0.125f)
    {
        const float ga = crossfadeEqualPower (1.0f, 0.0f, p);
        const float gb = crossfadeEqualPower (0.0f, 1.0f, p);
        EXPECT_NEAR (ga * ga + gb * gb, 1.0f, 1.0e-6f);
    }
}
