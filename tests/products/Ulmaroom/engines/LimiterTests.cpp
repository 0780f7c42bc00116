/*
 * Checks a stereo limiter that derives one gain from the level of the summed channels, glides it
 * in dB, and applies it after an arctangent clipper. The tests process buffers in place and read
 * the envelope, target gain and smoothed gain directly afterwards. Those values persist between
 * calls, so each test starts from a freshly prepared limiter. The last test runs a
 * sample-by-sample model beside it and demands identical bits.
 */
#include <gtest/gtest.h>
#include "EngineTestSupport.h"
#include "SK_Denormals.h"
#include "SK_ReverbLimiter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

using namespace ulmatest;

namespace
{
SK_ReverbLimiter prepared (double fs = 48000.0)
{
    SK_ReverbLimiter l;
    l.setSampleRate (fs);
    return l;
}
}

TEST (ReverbLimiter, SmallSignalsPassWithTheClipperSlopeAndFullScaleStaysFullScale)
{
    struct Case { float left, right, expectedLeft, expectedRight; };
    // The clipper is 4/pi * atan(x): near zero its slope is 4/pi, about 1.273, and at 1 atan gives
    // pi/4, so full scale maps to itself.
    const float slope = (float) (4.0 / 3.141592653589793);
    const Case cases[] {
        { 1.0e-3f, 0.0f, 1.0e-3f * slope, 0.0f },
        { -2.0e-4f, 1.0e-4f, -2.0e-4f * slope, 1.0e-4f * slope },
        { 1.0f, 0.0f, 1.0f, 0.0f },        // |sum| 1: no reduction, +-1 maps to +-1
        { 1.0f, -1.0f, 1.0f, -1.0f },      // sum 0
        { -1.0f, 0.0f, -1.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        auto lim = prepared();
        float l = c.left, r = c.right;
        lim.process (&l, &r, 1);
        EXPECT_NEAR (l, c.expectedLeft, std::abs (c.expectedLeft) * 1.0e-5f + 1.0e-9f);
        EXPECT_NEAR (r, c.expectedRight, std::abs (c.expectedRight) * 1.0e-5f + 1.0e-9f);
        EXPECT_EQ (lim.targetGainDb, 0.0f);
    }
}

TEST (ReverbLimiter, SteadySumOfTwoDrivesTheTargetToMinusTwelveWithA200msGlide)
{
    constexpr double fs = 48000.0;
    auto lim = prepared (fs);

    std::vector<float> l ((size_t) fs * 2, 1.0f), r ((size_t) fs * 2, 1.0f);
    lim.process (l.data(), r.data(), (int) (0.2 * fs));   // 200 ms: 1 - e^-2pi of the way

    EXPECT_NEAR (lim.envelope, 2.0f, 1.0e-4f);
    // The sum of 2 is 6.0206 dB above full scale, and the target is minus twice the excess,
    // -12.0412 dB.
    EXPECT_NEAR (lim.targetGainDb, -12.0412f, 1.0e-3f);
    EXPECT_NEAR (lim.smoothedGainDb, -12.0412f * (1.0f - std::exp (-6.2831853f)), 0.05f);

    // The first 9600 samples already hold limited output from the call above. The other 38400 are
    // still 1, which gives the gain 0.8 s to settle before the last sample is checked.
    lim.process (l.data(), r.data(), (int) fs);
    EXPECT_NEAR (lim.smoothedGainDb, -12.0412f, 1.0e-3f);
    const float gain = std::pow (10.0f, 0.05f * lim.smoothedGainDb);
    EXPECT_NEAR (l[(size_t) fs - 1], gain, 1.0e-4f);   // atan clipper maps 1 to 1
}

TEST (ReverbLimiter, OutputNeverExceedsTwiceTheGain)
{
    auto lim = prepared();
    auto l = noise (96000, 21, 40.0f), r = noise (96000, 22, 40.0f);

    // One sample per call, so the smoothed gain read afterwards is the one that sample got. The
    // arctangent stays below pi/2, which bounds the clipper at 2.
    for (size_t i = 0; i < l.size(); ++i)
    {
        lim.process (&l[i], &r[i], 1);
        const float gain = std::pow (10.0f, 0.05f * lim.smoothedGainDb);
        EXPECT_LE (std::abs (l[i]), 2.0f * gain * 1.0001f);
        EXPECT_LE (std::abs (r[i]), 2.0f * gain * 1.0001f);
    }
}

TEST (ReverbLimiter, GainReturnsToUnityAfterSilenceAndInvalidSamplesDoNotStick)
{
    constexpr double fs = 44100.0;
    auto lim = prepared (fs);
    // The sum of 6 is about 15.6 dB over, for a target near -31 dB, so the gain has far to come
    // back.
    std::vector<float> l ((size_t) fs, 3.0f), r ((size_t) fs, 3.0f);
    lim.process (l.data(), r.data(), (int) l.size());
    EXPECT_LT (lim.smoothedGainDb, -20.0f);

    std::vector<float> zl ((size_t) (5 * fs), 0.0f), zr ((size_t) (5 * fs), 0.0f);
    lim.process (zl.data(), zr.data(), (int) zl.size());
    EXPECT_LT (lim.envelope, 1.0e-6f);
    EXPECT_EQ (lim.targetGainDb, 0.0f);
    EXPECT_NEAR (lim.smoothedGainDb, 0.0f, 1.0e-4f);

    // NaN and Inf come out as silence and leave the envelope usable
    float bad[] { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() };
    float other[] { 0.0f, 0.0f, 0.0f };
    lim.process (bad, other, 3);
    for (float v : bad)
        EXPECT_EQ (v, 0.0f);
    EXPECT_TRUE (std::isfinite (lim.envelope));
    EXPECT_TRUE (std::isfinite (lim.smoothedGainDb));

    float x = 0.01f, y = 0.0f;
    lim.process (&x, &y, 1);
    EXPECT_NEAR (x, 0.01f * 4.0f / 3.14159265f, 1.0e-6f);
}

// The limiter in pieces (arctangents of a piece in lanes, the logarithm only
// above full scale, the power only off unity) against its sample-by-sample
// step kept here: the same bits through overshoots, releases and bad input.
TEST (ReverbLimiter, PiecesMatchTheSampleStepBitForBit)
{
    auto lim = prepared (48000.0);
    SK_ReverbLimiter ref = prepared (48000.0);

    // The order is part of the result: envelope, then target, then glide, then the gain from the
    // value just updated. Regrouping the arithmetic or changing where float widens to double can
    // alter the last bit and fail the comparison.
    auto step = [&ref] (float& left, float& right)
    {
        constexpr double fourOverPi = 4.0 / 3.141592653589793;
        const float l = skFiniteOrZero (left);
        const float r = skFiniteOrZero (right);
        ref.lastLevel = (float) std::abs ((double) l + (double) r);
        const float k = ref.lastLevel > ref.envelope ? ref.attack : ref.release;
        ref.envelope = skFlushTinyOrInvalid ((ref.envelope - ref.lastLevel) * k + ref.lastLevel);
        ref.targetGainDb = 0.0f;

        if (ref.envelope > 0.0f)
        {
            const float db = std::max (20.0f * std::log10 (ref.envelope), -60.0f);
            if (db > 0.0001f)
                ref.targetGainDb = -2.0f * db;
        }

        ref.smoothedGainDb = skFlushTinyOrInvalid (ref.targetGainDb * ref.gainComplement + ref.gainCoefficient * ref.smoothedGainDb);
        // At or below -100 dB the gain becomes exactly zero instead of a tiny factor.
        const float gain = ref.smoothedGainDb > -100.0f ? std::pow (10.0f, 0.05f * ref.smoothedGainDb) : 0.0f;
        left = (float) (gain * (fourOverPi * (double) std::atan (l)));
        right = (float) (gain * (fourOverPi * (double) std::atan (r)));
    };

    juce::Random random (3);
    std::vector<float> l (700), r (700);

    for (int b = 0; b < 900; ++b)
    {
        // 37 and 700 share no factor, so 900 blocks go through every length from 1 to 700: first
        // 1, then 38, then 75.
        const int n = 1 + (b * 37) % 700;
        // The level changes every 60 blocks, from overshoot to below full scale to silence, so
        // attack and release both run across block borders.
        const float level = (b / 60) % 3 == 0 ? 4.0f : ((b / 60) % 3 == 1 ? 0.3f : 0.0f);

        for (int i = 0; i < n; ++i)
        {
            l[(size_t) i] = level * (random.nextFloat() * 2.0f - 1.0f);
            r[(size_t) i] = level * (random.nextFloat() * 2.0f - 1.0f);
        }

        if (b % 50 == 7)
            l[0] = std::numeric_limits<float>::quiet_NaN();

        // Copied before the limiter runs, because it overwrites l and r.
        std::vector<float> el (l.begin(), l.begin() + n), er (r.begin(), r.begin() + n);

        for (int i = 0; i < n; ++i)
            step (el[(size_t) i], er[(size_t) i]);

        lim.process (l.data(), r.data(), n);

        // Comparing bytes also tells 0 from -0, which a float comparison treats as equal.
        ASSERT_EQ (0, std::memcmp (l.data(), el.data(), (size_t) n * sizeof (float))) << "block " << b;
        ASSERT_EQ (0, std::memcmp (r.data(), er.data(), (size_t) n * sizeof (float))) << "block " << b;
        ASSERT_EQ (lim.smoothedGainDb, ref.smoothedGainDb) << "block " << b;
    }
}
