/*
 * Checks MorrelBoostStage from its control values to its sound: the gains and corners the boost
 * setting yields, the soft limit of the tone amp, the fade-in, and the behaviour on DC, on
 * non-finite input and before any setting is made. makeBoost supplies a prepared and set stage.
 * Filters and amps are measured on copies, so probing one leaves the stage as it was.
 */
#include <gtest/gtest.h>
#include "MorrelBoostStage.h"
#include "MorrelCircuit.h"
#include "MorrelTestSupport.h"

#include <cmath>

using namespace morreltest;

namespace
{
// -3 dB corner of a one-pole low-pass, found by bisection on its measured
// magnitude (a copy of the filter, driven from outside).
double measuredLowpassCorner (const SK_OnePoleFilter& prototype)
{
    const double fs = prototype.sampleRate;
    const auto gainAt = [&] (double hz)
    {
        // Each probe works on a fresh copy with zero state, so one frequency cannot leave a tail
        // in the next measurement.
        SK_OnePoleFilter f = prototype;
        f.state = 0.0f;
        return gainDb ([&] (float x) { return f.processLowpass (x); }, fs, hz, 0.05);
    };

    double lo = 1.0, hi = 0.49 * fs;
    for (int i = 0; i < 30; ++i)
    {
        // The geometric mean halves the range in octaves. At 44.1 kHz the range is 1 to 21609 Hz
        // and the first probe is at 147 Hz. A gain still above -3.0103 dB (half power) puts the
        // corner higher, so lo moves up; this relies on the response falling steadily.
        const double mid = std::sqrt (lo * hi);
        (gainAt (mid) > -3.0103 ? lo : hi) = mid;
    }
    return std::sqrt (lo * hi);
}

MorrelBoostStage makeBoost (double fs, float boost)
{
    MorrelBoostStage b;
    b.prepare (fs);
    b.setBoost (boost);
    return b;
}
}

TEST (MorrelBoostStage, DriveSetsClippingGainAndFeedbackCorner)
{
    struct Case { double fs; float boost; double gain, cornerHz; };
    // At 32 kHz the cap is 0.43 * 32000 = 13760 Hz rather than 19000. At full boost the corner
    // lies below either cap, so it must be the same at both rates.
    const Case cases[] = {
        { 44100.0, 0.0f, 5.6808510, 19000.0 },   // 72343 Hz held at the cap
        { 96000.0, 0.0f, 5.6808510, 19000.0 },
        { 32000.0, 0.0f, 5.6808510, 0.43 * 32000.0 },
        { 44100.0, 1.0f, 112.06383, 3048.9 },
        { 176400.0, 1.0f, 112.06383, 3048.9 },
    };

    for (const auto& c : cases)
    {
        const MorrelBoostStage b = makeBoost (c.fs, c.boost);
        EXPECT_NEAR (b.clippingAmp.gain, c.gain, 1e-5 * c.gain) << c.fs << " " << c.boost;
        EXPECT_NEAR (measuredLowpassCorner (b.feedbackLowpass), c.cornerHz, 0.002 * c.cornerHz) << c.fs << " " << c.boost;
    }

    const MorrelBoostStage b = makeBoost (44100.0, 0.5f);
    EXPECT_NEAR (b.toneAmp.gain, 2.1026667, 1e-6);
    EXPECT_NEAR (measuredLowpassCorner (b.toneControlLowpass), 626.29, 0.5);
    EXPECT_NEAR (measuredLowpassCorner (b.blendLowpass), 296.49, 0.3);
}

TEST (MorrelBoostStage, ToneAmpNeverLeavesItsRail)
{
    const MorrelBoostStage b = makeBoost (44100.0, 1.0f);
    const double rail = 7.650000214576721;

    // A held input settles the amp's own low-pass on the soft curve.
    for (float x : { -1.0e6f, -50.0f, -4.0f, -0.3f, 0.3f, 4.0f, 50.0f, 1.0e6f })
    {
        // A new copy for each input keeps the low-pass state of one level out of the next.
        SK_OpAmpStage amp = b.toneAmp;
        float y = 0.0f;
        for (int i = 0; i < 200; ++i)
            y = amp.processSample (x, morrel::softForm);

        EXPECT_LE (std::abs (y), rail) << x;
        // For small x the curve is close to gain * x, and for large x it flattens at the rail. The
        // same rail value is expected for both signs.
        EXPECT_NEAR (y, rail * std::tanh (b.toneAmp.gain / rail * x), 1e-5 * rail) << x;
    }
}

TEST (MorrelBoostStage, FadesInOverTenMilliseconds)
{
    // Two equal stages, one with its ramp already done: their ratio is the ramp.
    MorrelBoostStage ramped = makeBoost (44100.0, 0.7f);
    // Copied before the first sample, so the filters of both stages start alike and only the ramp
    // differs.
    MorrelBoostStage settled = ramped;
    settled.fadeIn.running = false;

    Noise noise (0.5f);
    for (int i = 1; i <= 600; ++i)
    {
        const float x = noise.next();
        const float a = ramped.processSample (x), b = settled.processSample (x);
        // 10 ms at 44.1 kHz are 441 samples: the first output is scaled by 1/441 and the 441st is
        // the first at full level.
        const float ramp = i >= 441 ? 1.0f : (float) i / 441.0f;
        ASSERT_NEAR (a, ramp * b, 1e-6f * (1.0f + std::abs (b))) << i;
    }
}

TEST (MorrelBoostStage, DcDecaysAndTheStageRecoversFromNonFiniteInput)
{
    for (float boost : { 0.0f, 1.0f })
    {
        MorrelBoostStage b = makeBoost (44100.0, boost);
        float y = 0.0f;
        for (int i = 0; i < 3 * 44100; ++i)
            y = b.processSample (0.8f);
        EXPECT_NEAR (y, 0.0f, 1e-4f) << boost;

        // What comes out for the bad samples themselves is left open, but from the next ordinary
        // sample on every output must be finite, so no filter may keep a NaN in its state.
        b.processSample (std::numeric_limits<float>::quiet_NaN());
        b.processSample (std::numeric_limits<float>::infinity());
        for (int i = 0; i < 10; ++i)
            EXPECT_TRUE (std::isfinite (b.processSample (0.1f))) << boost;
    }
}

TEST (MorrelBoostStage, LevelStaysSilentUntilTheBoostIsSet)
{
    // setBoost is left out on purpose; prepare alone must give exact zeros.
    MorrelBoostStage b;
    b.prepare (44100.0);
    Noise noise (0.5f);
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ (b.processSample (noise.next()), 0.0f) << i;

    b.setBoost (0.3f);
    double energy = 0.0;
    for (int i = 0; i < 2000; ++i)
        energy += std::abs (b.processSample (noise.next()));
    EXPECT_GT (energy, 10.0);
}
