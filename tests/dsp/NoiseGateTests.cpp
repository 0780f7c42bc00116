#include <gtest/gtest.h>
#include "SK_NoiseGate.h"

#include <cmath>
#include <limits>

namespace
{
// A gate as the amp simulator sets it up (3 ms hold, 10/100 ms), on the
// general form without detector filter, with an easy threshold.
SK_NoiseGate makeGate (double fs, float threshold)
{
    SK_NoiseGate gate;
    gate.prepare (fs);
    gate.band = 2;
    gate.threshold = threshold;
    return gate;
}

// Opens the gate fully with a loud detector signal.
void open (SK_NoiseGate& gate)
{
    for (int i = 0; i < 200000; ++i)
        gate.processSample (0.5f, 1.0f);
    ASSERT_NEAR (gate.gain, 1.0f, 1e-3f);   // single-precision recursion stops just short of 1
}

// Feeds silence to the detector until the envelope crosses the threshold;
// returns the gain seen on that first closing sample.
float silenceUntilClosing (SK_NoiseGate& gate)
{
    for (int i = 0; i < 1000000; ++i)
    {
        const float y = gate.processSample (0.0f, 1.0f);
        if (gate.target == 0.0f)
            return y;
    }
    ADD_FAILURE() << "gate never wanted to close";
    return 0.0f;
}
}

TEST (NoiseGate, HoldDelaysTheChangeOfDirectionAndRestarts)
{
    auto gate = makeGate (44100.0, 0.01f);
    EXPECT_FLOAT_EQ (gate.holdSamples, 132.3f);
    open (gate);

    const float held = silenceUntilClosing (gate);   // first sample of the falling run
    int changedAt = 0;
    for (int n = 2; n < 400 && changedAt == 0; ++n)
        if (gate.processSample (0.0f, 1.0f) != held)
            changedAt = n;
    EXPECT_EQ (changedAt, 133);

    // A burst above the threshold during the hold restarts the count.
    auto again = makeGate (44100.0, 0.01f);
    open (again);
    const float h = silenceUntilClosing (again);
    for (int n = 2; n <= 100; ++n)
        ASSERT_EQ (again.processSample (0.0f, 1.0f), h);
    again.processSample (1.0f, 1.0f);
    ASSERT_EQ (again.target, 1.0f);
    ASSERT_EQ (again.processSample (0.0f, 1.0f), h);
    EXPECT_EQ (silenceUntilClosing (again), h);
    for (int n = 2; n <= 132; ++n)
        ASSERT_EQ (again.processSample (0.0f, 1.0f), h) << n;
    EXPECT_LT (again.processSample (0.0f, 1.0f), h);
}

TEST (NoiseGate, ClosesWithTheAttackAndOpensWithTheRelease)
{
    const double fs = 48000.0;
    auto gate = makeGate (fs, 0.01f);
    open (gate);
    silenceUntilClosing (gate);
    for (int n = 2; n <= 144; ++n)   // hold: 144 samples at 48 kHz
        gate.processSample (0.0f, 1.0f);

    // 10 ms of closing brings the gain to 1/e.
    float y = 0.0f;
    for (int i = 0; i < 480; ++i)
        y = gate.processSample (0.0f, 1.0f);
    EXPECT_NEAR (y, std::exp (-1.0f), 3e-3f);

    // Threshold 0: always open; after the hold, 100 ms of opening gives 1 - 1/e.
    auto opening = makeGate (fs, 0.0f);
    for (int n = 1; n < 144; ++n)
        ASSERT_EQ (opening.processSample (0.0f, 1.0f), 0.0f) << n;
    EXPECT_GT (opening.processSample (0.0f, 1.0f), 0.0f);
    for (int i = 1; i < 4800; ++i)
        y = opening.processSample (0.0f, 1.0f);
    EXPECT_NEAR (y, 1.0f - std::exp (-1.0f), 3e-3f);
}

TEST (NoiseGate, BandTwoSkipsTheDetectorFilter)
{
    auto gate = makeGate (44100.0, 0.01f);
    for (int i = 0; i < 100; ++i)
        gate.processSample (0.3f * (float) std::sin (i * 0.2), 1.0f);
    EXPECT_EQ (gate.detectorFilter.ic1eq, 0.0);
    EXPECT_EQ (gate.detectorFilter.ic2eq, 0.0);

    // A hiss band ignores a low hum that the full band reacts to.
    SK_NoiseGate hiss = makeGate (44100.0, 0.05f), full = makeGate (44100.0, 0.05f);
    hiss.setBand (0);
    full.setBand (2);
    for (int i = 0; i < 44100; ++i)
    {
        const float hum = 0.2f * (float) std::sin (2.0 * 3.141592653589793 * 50.0 * i / 44100.0);
        hiss.processSample (hum, 1.0f);
        full.processSample (hum, 1.0f);
    }
    EXPECT_NE (hiss.detectorFilter.ic1eq, 0.0);
    EXPECT_LT (hiss.gain, 0.01f);
    EXPECT_GT (full.gain, 0.99f);
}

TEST (NoiseGate, AdaptiveTimesClampAtThreeMsForASteadySine)
{
    const double fs = 44100.0;
    auto gate = makeGate (fs, 0.01f);
    gate.adaptive = true;
    gate.crestCoefficient = std::exp (-1.0f / (0.05f * (float) fs));

    for (int i = 0; i < 2 * (int) fs; ++i)
        gate.processSample (0.5f * (float) std::sin (2.0 * 3.141592653589793 * 440.0 * i / fs), 1.0f);

    const float threeMs = std::exp (-1.0f / (3.0f * (float) fs * 0.001f));
    EXPECT_FLOAT_EQ (gate.attackCoefficient, threeMs);
    EXPECT_FLOAT_EQ (gate.releaseCoefficient, threeMs);
    EXPECT_NEAR (gate.peakSquare / gate.meanSquare, 2.0f, 0.1f);
}

TEST (NoiseGate, EnableSmootherFadesTheGateAndNanIsForgotten)
{
    SK_NoiseGate gate;
    gate.prepare (48000.0);
    gate.setBand (1);
    gate.threshold = 0.5f;   // keeps the gate shut for a quiet signal

    // Disabled: the input passes untouched.
    for (int i = 0; i < 1000; ++i)
    {
        const float x = 0.1f * (float) std::sin (i * 0.05);
        ASSERT_EQ (gate.processWithEnable (x), x);
    }

    // Enabled: the smoother fades the closed gate in and the output falls silent.
    gate.enableSmoother.target = 1.0f;
    float y = 1.0f;
    for (int i = 0; i < 48000; ++i)
        y = gate.processWithEnable (0.1f);
    EXPECT_LT (std::abs (y), 1e-4f);

    for (auto bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        gate.processWithEnable (bad);
        gate.processSample (bad, 0.1f);
        gate.processWithEnable (0.1f);
        EXPECT_TRUE (std::isfinite (gate.processWithEnable (0.1f)));
        EXPECT_TRUE (std::isfinite (gate.processSample (0.1f, 0.1f)));
        EXPECT_TRUE (std::isfinite (gate.envelope));
    }
}
