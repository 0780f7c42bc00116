/*
 * Checks what the engine does to its input before the loop receives it, by feeding frames one at a
 * time and reading the engine's public fields afterwards. The decimator tests read the step,
 * phase, held sample and output of that stage, while the others read currentSample, some of them
 * through inputStep. Settings are made after the sample rate, either by hand or through
 * makeEngine. Smoothed values need a run of frames before they can be compared with their targets.
 */
#include "KestraneEngineTestSupport.h"
#include "DspTestSignals.h"

#include <random>

using namespace kestranetest;

namespace
{
class KestraneInput : public EngineTest {};

// The processed input of one frame (the value the loop receives).
auto inputStep (SK_KestraneEngine& e)
{
    // The closure keeps a reference, so the engine must outlive it, and its state carries on from
    // one call to the next.
    return [&e] (float x)
    {
        frame (e, x, x);
        return e.currentSample;
    };
}

std::vector<float> noise (int n, unsigned seed)
{
    // A fixed seed gives the same samples on each run, so a failing frame index can be reproduced.
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    std::vector<float> v ((size_t) n);
    for (auto& x : v) x = dist (rng);
    return v;
}
}

//==============================================================================
TEST (KestraneDecimator, StepFollowsTheChoiceAndTheEngineRate)
{
    // The step is the chosen rate over the engine rate, so 32000 / 44100 gives 0.7256 and doubling
    // the engine rate halves it. A chosen rate above the engine's gives a step over 1 (24000 /
    // 22050 is about 1.088), which is not clamped.
    struct Row { double fs; float index; double step; };
    const Row rows[] = {
        { 44100.0, 0.0f, 1.0 },             // "Host"
        { 88200.0, 0.0f, 1.0 },
        { 44100.0, 1.0f, 0.7256 },          // "32000Hz"
        { 88200.0, 1.0f, 0.3628 },          // the same in HQ
        { 44100.0, 1.7f, 0.7256 },          // the index is truncated
        { 44100.0, 9.0f, 0.125 },           // "5512.5Hz"
        { 88200.0, 9.0f, 0.0625 },
        { 22050.0, 2.0f, 24000.0 / 22050.0 },
        { 44100.0, 12.0f, 0.125 },          // beyond the list: the last entry
        { 44100.0, -3.0f, 1.0 },
    };

    for (const auto& r : rows)
    {
        SK_KestraneEngine e;
        e.setSampleRate (r.fs);
        e.setDecimation (r.index);
        EXPECT_NEAR (e.decimationStep.load(), r.step, 1.0e-4) << r.fs << " index " << r.index;
    }
}

TEST (KestraneDecimator, TransparentForHostAndForRatesAboveTheEngineRate)
{
    // Plain TEST cases have no EngineTest fixture to hold this guard for them.
    juce::ScopedNoDenormals noDenormals;
    const auto in = noise (4000, 3);

    struct Row { double fs; float index; };
    // The steps here are 1, 1, about 1.088 and about 2.9. At 1 or more the output must equal the
    // input exactly, not just closely.
    const Row rows[] = { { 44100.0, 0.0f }, { 88200.0, 0.0f }, { 22050.0, 2.0f }, { 11025.0, 1.0f } };

    for (const auto& r : rows)
    {
        SK_KestraneEngine e;
        e.setSampleRate (r.fs);
        e.setDecimation (r.index);

        for (size_t i = 0; i < in.size(); ++i)
        {
            frame (e, in[i], in[i]);
            ASSERT_EQ (e.decimatorOutput, in[i]) << r.fs << " index " << r.index << " frame " << i;
        }
    }
}

TEST_P (KestraneInput, ReducedRateRenewsTheHeldSampleAtTheChosenRate)
{
    auto e = makeEngine();
    e->setDecimation (1.0f);   // 32000 Hz
    const auto in = noise (samples (1.0), 5);

    int renewals = 0;
    for (size_t i = 0; i < in.size(); ++i)
    {
        // With a step below 1, the phase drops only when it wraps, for example from 0.5 to about
        // 0.2256 at a step of 0.7256. That drop marks a renewal.
        const float before = e->decimatorPhase;
        frame (*e, in[i], in[i]);
        const float c = in[i];
        const bool renewed = e->decimatorPhase < before;
        renewals += renewed ? 1 : 0;

        if (renewed)
        {
            ASSERT_EQ (e->decimatorHeld, c);
        }
        // The blend weight is the difference c - h itself, so the output equals h + (c - h)
        // squared. With h = 0.2 and c = 0.5 it is 0.2 x 0.7 + 0.5 x 0.3 = 0.29; on a renewal h
        // equals c and the input comes out.
        const float h = e->decimatorHeld;
        ASSERT_FLOAT_EQ (e->decimatorOutput, h * (1.0f - (c - h)) + c * (c - h)) << i;
    }

    EXPECT_NEAR (renewals, 32000.0, 2.0);
}

//==============================================================================
TEST_P (KestraneInput, CutShelvesAreTransparentAtZeroAndCutTenDecibelsInTheirBand)
{
    struct Row { bool low; float db; double hz; double expectedDb; double tolerance; };
    const Row rows[] = {
        { true, 0.0f, 40.0, 0.0, 0.01 },
        { true, 0.0f, 3000.0, 0.0, 0.01 },
        { false, 0.0f, 200.0, 0.0, 0.01 },
        { false, 0.0f, 15000.0, 0.0, 0.01 },
        { true, -10.0f, 30.0, -10.0, 0.3 },
        { true, -10.0f, 6000.0, 0.0, 0.3 },
        { false, -10.0f, 15000.0, -10.0, 0.5 },
        { false, -10.0f, 100.0, 0.0, 0.3 },
    };

    for (const auto& r : rows)
    {
        // A new engine for each row keeps the filter state and the other shelf's setting from
        // carrying over.
        auto e = makeEngine();
        if (r.low) e->setLowCut (r.db);
        else       e->setHighCut (r.db);

        const double gain = dsptest::db (dsptest::measureGain (inputStep (*e), fs(), r.hz, 0.25));
        EXPECT_NEAR (gain, r.expectedDb, r.tolerance) << (r.low ? "low" : "high") << " cut " << r.db << " dB at " << r.hz << " Hz";
    }
}

TEST_P (KestraneInput, PreDelaySettlesAtItsTargetAndDelaysTheInput)
{
    auto e = makeEngine();
    e->setPreDelay (100.0f);
    // The delay glides to its target, so the impulse has to wait until the glide has come to rest.
    runSilence (*e, samples (1.0));

    const double expected = msToSamples (100.0, fs());
    // (the float smoothers come to rest a few thousandths of a ms short)
    EXPECT_NEAR (e->preDelaySmoother.value, 100.0f, 5.0e-3f);
    EXPECT_NEAR (e->preDelayLine.smoothedDelay, expected, 0.5);

    // An impulse leaves the line after the delay (plus the line's one sample
    // between its write and its read).
    const int d = (int) std::lround (expected) + 1;
    float before = 0.0f, around = 0.0f;
    frame (*e, 1.0f, 1.0f);
    before += std::abs (e->currentSample);
    for (int i = 1; i < d + 3; ++i)
    {
        frame (*e, 0.0f, 0.0f);
        (i < d - 1 ? before : around) += std::abs (e->currentSample);
    }
    EXPECT_EQ (before, 0.0f);
    EXPECT_NEAR (around, 1.0f, 1.0e-3f);
}

TEST_P (KestraneInput, PreDelayAtZeroAddsNoDelay)
{
    auto e = makeEngine();
    // Starting from a settled 30 ms makes the glide return to zero; the exact comparison below
    // then allows no remainder of it.
    e->setPreDelay (30.0f);
    runSilence (*e, samples (0.3));
    e->setPreDelay (0.0f);
    runSilence (*e, samples (1.0));

    for (float x : { 0.5f, -0.25f, 0.125f })
    {
        frame (*e, x, x);
        EXPECT_EQ (e->currentSample, x);
    }
}

//==============================================================================
TEST_P (KestraneInput, SwellRaisesTheInputByItsEnvelope)
{
    struct Row { float gain; float amount; double steady; };
    const Row rows[] = {
        { 0.0f, 0.0f, 0.1 },                 // no swell stage
        { 1.0f, 0.0f, 0.1 + 0.1 * 0.1 },     // 0 %: c + c x env
        { 6.6f, 0.5f, 0.1 * 0.1 * 6.6 },     // 50 %: the plain part is gone
        { 15.85f, 1.0f, 0.1 * 0.1 * 15.85 }, // 100 %
    };

    for (const auto& r : rows)
    {
        auto e = makeEngine();
        e->setSwell (r.gain, r.amount);

        for (int i = 0; i < samples (0.5); ++i)
        {
            frame (*e, 0.1f, 0.1f);
            if (r.gain > 0.0f)
            {
                const double env = e->swellFollower.value;
                // The plain part fades out over the first half of the amount: 0.25 would leave
                // half of it, and 0.5 or more leaves none.
                const double a = std::min (2.0f * r.amount, 1.0f);
                ASSERT_NEAR (e->currentSample, (1.0 - a) * 0.1 + 0.1 * env * r.gain, 1.0e-6) << r.gain << " frame " << i;
            }
        }

        EXPECT_NEAR (e->currentSample, r.steady, 1.0e-4) << r.gain;
        if (r.amount >= 0.5f)
        {
            // Only without the plain part is this ratio the gain. At amount 0 and gain 1 it would
            // be 0.11 / 0.01 = 11.
            EXPECT_NEAR (e->currentSample / (0.1 * e->swellFollower.value), r.gain, 1.0e-3);
        }
    }
}

TEST_P (KestraneInput, WithoutAnEchoTheSwellFollowerIsTheRectifiedInput)
{
    auto e = makeEngine();
    e->setEchoTime (0.0f);
    e->setSwell (1.0f, 0.0f);
    // The steps down from 0.6 to 0.1 and 0.05 would expose any release smoothing, since the
    // follower must match within the same frame.
    for (float x : { 0.3f, -0.6f, 0.1f, -0.05f })
    {
        frame (*e, x, x);
        EXPECT_EQ (e->swellFollower.value, std::abs (x));
    }
}

INSTANTIATE_TEST_SUITE_P (Rates, KestraneInput, ::testing::Values (44100.0, 88200.0), rateName);
