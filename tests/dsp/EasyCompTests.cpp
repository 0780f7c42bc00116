#include <gtest/gtest.h>
#include "SK_EasyComp.h"
#include "AllocationCounter.h"

#include <cmath>
#include <limits>
#include <memory>

using sonderik::SK_EasyComp;

namespace
{
float dbToGain (float db) { return std::pow (10.0f, db / 20.0f); }

// Prepared at 44.1 kHz with attack and release left at coefficient 0, so the
// follower jumps to every value and one sample shows the static curve.
std::unique_ptr<SK_EasyComp> staticComp (float thresholdDb, int ratio)
{
    auto c = std::make_unique<SK_EasyComp>();
    c->prepare (44100.0);
    c->setThreshold (thresholdDb);
    c->setRatio (ratio);
    return c;
}
}

TEST (EasyComp, StaticCurveGivesTheExpectedReduction)
{
    struct Case { float threshold; int ratio; float inputDb; float reductionDb; };
    const Case cases[] = {
        { -20.0f, 4, 0.0f, 15.0f },
        { -20.0f, 4, -10.0f, 7.5f },
        { -20.0f, 4, -30.0f, 0.0f },
        { -10.0f, 2, 0.0f, 5.0f },
        { -20.0f, 1, 0.0f, 0.0f },      // ratio 1 is the identity
        { -60.0f, 20, 0.0f, 30.0f },    // 57 dB held at the 30 dB cap
    };

    for (const auto& c : cases)
    {
        auto comp = staticComp (c.threshold, c.ratio);
        const float x = dbToGain (c.inputDb);
        const float y = comp->processSampleDb (x);

        EXPECT_NEAR (comp->getGainReductionDb(), c.reductionDb, 1.0e-3f) << c.threshold << "/" << c.ratio << " at " << c.inputDb;
        // fixed make-up of 1 dB after construction
        EXPECT_NEAR (y, x * dbToGain (1.0f - c.reductionDb), 1.0e-5f);
    }
}

TEST (EasyComp, MakeupModes)
{
    auto c = staticComp (-20.0f, 4);
    c->autoMakeup = true;
    c->makeupMode = 1;
    const float y = c->processSampleDb (1.0f);
    EXPECT_NEAR (c->getGainReductionDb(), 15.0f, 1.0e-3f);
    EXPECT_NEAR (y, dbToGain (7.5f - 15.0f), 1.0e-5f);

    auto m = staticComp (-24.0f, 4);
    m->updateMakeupTerms();
    EXPECT_FLOAT_EQ (m->getMakeupDb (3), 6.0f);
    EXPECT_FLOAT_EQ (m->getMakeupDb (2), 3.0f);
    EXPECT_FLOAT_EQ (m->getMakeupDb (1), 9.0f);
    EXPECT_FLOAT_EQ (m->getMakeupDb (7), 9.0f);   // unknown modes fall back to mode 1

    // mode 0 follows the averaged terms: with no reduction it settles at
    // -(2 * makeupTerm2) = 18 dB over the 200 ms averaging
    for (int i = 0; i < 44100 * 3; ++i)
        m->updateMakeupTerms();
    EXPECT_NEAR (m->getMakeupDb (0), 18.0f, 1.0e-2f);
}

TEST (EasyComp, KneePiecesJoinAndExpanderCurve)
{
    auto c = staticComp (-20.0f, 4);
    c->kneeWidthDb = 10.0f;
    c->halfKneeDb = 5.0f;

    // at threshold + halfKnee the knee piece equals the straight line above it
    EXPECT_NEAR (c->computeGainDb (-15.0f), -15.0f + (0.25f - 1.0f) * 5.0f, 1.0e-4f);
    EXPECT_NEAR (c->computeGainDb (-14.999f), -14.999f + (0.25f - 1.0f) * 5.001f, 1.0e-3f);
    EXPECT_FLOAT_EQ (c->computeGainDb (-25.0f), -25.0f);
    EXPECT_NEAR (c->computeGainDb (-24.999f), -24.999f, 1.0e-5f);
    EXPECT_NEAR (c->computeGainDb (-20.0f), -20.0f - 0.75f * 25.0f / 20.0f, 1.0e-5f);

    // feedback mode uses the steeper slope 1 - R
    c->feedback = true;
    EXPECT_NEAR (c->computeGainDb (0.0f), 0.0f + (1.0f - 4.0f) * 20.0f, 1.0e-4f);

    auto e = staticComp (-20.0f, 2);
    e->expander = true;
    EXPECT_FLOAT_EQ (e->computeGainDb (-10.0f), -10.0f);
    EXPECT_FLOAT_EQ (e->computeGainDb (-40.0f), -60.0f);
    e->processSampleDb (dbToGain (-40.0f));
    EXPECT_NEAR (e->getGainReductionDb(), 20.0f, 1.0e-3f);
}

TEST (EasyComp, FeedbackDetectsThePreviousOutput)
{
    auto c = staticComp (-20.0f, 4);
    c->feedback = true;

    c->processSampleDb (1.0f);                 // detector sees lastOutput 0: -100 dB
    EXPECT_EQ (c->getGainReductionDb(), 0.0f);

    const float previous = c->lastOutput;      // 1 dB make-up: +1 dB over 0 dBFS
    c->processSampleDb (0.01f);
    const float e = 20.0f * std::log10 (previous);
    EXPECT_NEAR (e - c->computeGainDb (e), 63.0f, 1.0e-3f);   // slope 1 - R = -3 over 21 dB
    EXPECT_NEAR (c->getGainReductionDb(), 30.0f, 1.0e-3f);    // capped

    // the third sample is detected on the quiet, reduced second output
    c->processSampleDb (0.01f);
    EXPECT_EQ (c->getGainReductionDb(), 0.0f);
}

TEST (EasyComp, AttackAndReleaseShapeTheReduction)
{
    auto c = staticComp (-20.0f, 4);
    c->setAttackMs (10.0f);
    c->setReleaseMs (100.0f);

    for (int i = 0; i < 441; ++i)   // one attack time constant
        c->processSampleDb (1.0f);
    EXPECT_NEAR (c->getGainReductionDb(), 15.0f * (1.0f - std::exp (-1.0f)), 0.05f);

    for (int i = 0; i < 44100; ++i)
        c->processSampleDb (1.0f);
    EXPECT_NEAR (c->getGainReductionDb(), 15.0f, 1.0e-3f);

    for (int i = 0; i < 4410; ++i)  // one release time constant of silence
        c->processSampleDb (0.0f);
    EXPECT_NEAR (c->getGainReductionDb(), 15.0f * std::exp (-1.0f), 0.05f);

    // switching auto release off restores the fixed release coefficient
    c->setAutoRelease (true);
    c->processSampleDb (0.5f);
    c->setAutoRelease (false);
    EXPECT_FLOAT_EQ (c->follower.releaseCoefficient, std::exp (-1.0f / 4410.0f));
}

TEST (EasyComp, KeyedFormDetectsTheKeyAndGainsTheSignal)
{
    auto c = staticComp (-20.0f, 4);
    c->setMakeupDb (0.0f);
    EXPECT_NEAR (c->processSampleDbKeyed (1.0f, 0.1f), 0.1f * dbToGain (-15.0f), 1.0e-6f);
    EXPECT_NEAR (c->processSampleDbKeyed (0.0f, 0.5f), 0.5f, 1.0e-6f);
}

TEST (EasyComp, AdaptationStaysFiniteAndAllocatesNothing)
{
    auto c = staticComp (-30.0f, 8);
    c->setAttackMs (5.0f);
    c->setReleaseMs (200.0f);
    c->programDependentTimes = true;
    c->autoRelease = true;
    c->adaptiveKnee = true;
    c->autoMakeup = true;
    c->makeupMode = 0;
    c->setRmsDetection (true);

    AllocationCounter allocations;

    for (int i = 0; i < 44100; ++i)
    {
        float x = 0.8f * (float) std::sin (i * 0.03) * (i % 5000 < 200 ? 1.0f : 0.1f);
        if (i == 1000) x = std::numeric_limits<float>::quiet_NaN();
        if (i == 2000) x = std::numeric_limits<float>::infinity();

        const float y = c->processSampleDb (x);
        ASSERT_TRUE (std::isfinite (y)) << i;
        ASSERT_GE (c->kneeWidthDb, 0.0f);
        ASSERT_LE (c->kneeWidthDb, 60.0f);
        ASSERT_GE (c->follower.attackCoefficient, 0.0f);
        ASSERT_LE (c->follower.attackCoefficient, 1.0f);   // 1 (hold) while the crest detector sees silence
    }

    EXPECT_EQ (allocations.count(), 0u);
}

TEST (EasyComp, LimiterFormHoldsTheThreshold)
{
    auto c = staticComp (-6.0f, 1);
    c->setMakeupDb (0.0f);

    EXPECT_NEAR (c->processSampleLimiter (1.0f), dbToGain (-6.0f), 1.0e-5f);
    EXPECT_NEAR (c->processSampleLimiter (dbToGain (-20.0f)), dbToGain (-20.0f), 1.0e-6f);
    EXPECT_NEAR (c->processSampleLimiter (-2.0f), -dbToGain (-6.0f), 1.0e-5f);
}
