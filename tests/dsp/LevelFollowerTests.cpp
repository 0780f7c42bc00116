#include <gtest/gtest.h>
#include "SK_LevelFollower.h"
#include "SK_EnvelopeFollower.h"
#include "SK_SmoothedGain.h"

#include <cmath>
#include <limits>

namespace
{
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
}

TEST (LevelFollower, TimeConstantsReachOneMinusOneOverE)
{
    SK_LevelFollower f;
    f.setSampleRate (48000.0);
    f.setAttackMs (10.0f);
    f.setReleaseMs (100.0f);
    EXPECT_FLOAT_EQ (f.attackCoefficient, (float) std::exp (-1.0 / 480.0));
    EXPECT_FLOAT_EQ (f.releaseCoefficient, (float) std::exp (-1.0 / 4800.0));

    // Peak form: after the attack time the level has covered 63 %.
    for (int i = 0; i < 480; ++i)
        f.processPeak (1.0f);
    EXPECT_NEAR (f.state, 1.0f - std::exp (-1.0f), 2e-3f);

    for (int i = 0; i < 48000; ++i)
        f.processPeak (1.0f);
    for (int i = 0; i < 4800; ++i)
        f.processPeak (0.0f);
    EXPECT_NEAR (f.state, std::exp (-1.0f), 2e-3f);

    // A negative or zero time means no smoothing rather than a growing state.
    f.setAttackMs (-5.0f);
    f.setReleaseMs (0.0f);
    EXPECT_EQ (f.attackCoefficient, 0.0f);
    EXPECT_EQ (f.releaseCoefficient, 0.0f);
    EXPECT_EQ (f.processPeak (0.4f), 0.4f);
}

TEST (LevelFollower, RmsOfConstantAndOfSine)
{
    SK_LevelFollower f;
    f.setSampleRate (44100.0);
    f.setAttackMs (5.0f);
    f.setReleaseMs (50.0f);

    float y = 0.0f;
    for (int i = 0; i < 44100; ++i)
        y = f.processRms (1.0f);
    EXPECT_NEAR (y, 1.0f, 1e-5f);

    f.setSampleRate (44100.0);
    EXPECT_EQ (f.state, 0.0f);
    f.setAttackMs (200.0f);
    f.setReleaseMs (200.0f);
    for (int i = 0; i < 4 * 44100; ++i)
        y = f.processRms (0.5f * (float) std::sin (2.0 * 3.141592653589793 * 1000.0 * i / 44100.0));
    EXPECT_NEAR (y, 0.5f / std::sqrt (2.0f), 5e-3f);
}

TEST (LevelFollower, RecoversFromNanAndInf)
{
    SK_LevelFollower f;
    f.setSampleRate (44100.0);
    f.setAttackMs (1.0f);
    f.setReleaseMs (10.0f);

    for (int i = 0; i < 1000; ++i)
        f.processRms (0.5f);
    const float before = f.state;

    // A NaN or Inf input leaves the state as it was.
    EXPECT_EQ (f.processRms (kNan), std::sqrt (before));
    EXPECT_EQ (f.state, before);
    f.processRms (kInf);
    EXPECT_EQ (f.state, before);
    f.processPeak (kNan);
    EXPECT_EQ (f.state, before);

    // A broken state restarts from 0 in both forms.
    for (bool rms : { true, false })
    {
        f.state = kNan;
        const float y = f.process (0.5f, rms);
        EXPECT_TRUE (std::isfinite (y));
        f.state = kInf;
        EXPECT_TRUE (std::isfinite (f.process (0.5f, rms)));
    }

    // Silence decays to exactly 0 instead of denormals.
    for (int i = 0; i < 200000; ++i)
        f.processRms (0.0f);
    EXPECT_EQ (f.state, 0.0f);
}

TEST (EnvelopeFollower, FollowsPeaksAndRecovers)
{
    SK_EnvelopeFollower e;
    e.prepare (48000.0);

    // Coefficients 0 after prepare: the follower returns |x|.
    EXPECT_EQ (e.process (-0.7f), 0.7f);
    EXPECT_EQ (e.lastInput, 0.7f);
    EXPECT_EQ (e.process (0.2f), 0.2f);

    e.setAttackRelease (1.0f, 150.0f);
    EXPECT_FLOAT_EQ (e.attackCoefficient, (float) std::exp (-1.0 / 48.0));
    EXPECT_FLOAT_EQ (e.releaseCoefficient, (float) std::exp (-1.0 / 7200.0));

    e.prepare (48000.0);
    e.setAttackRelease (1.0f, 150.0f);
    for (int i = 0; i < 48; ++i)
        e.process (1.0f);
    EXPECT_NEAR (e.value, 1.0f - std::exp (-1.0f), 3e-3f);
    for (int i = 0; i < 48000; ++i)
        e.process (1.0f);
    for (int i = 0; i < 7200; ++i)
        e.process (0.0f);
    EXPECT_NEAR (e.value, std::exp (-1.0f), 3e-3f);

    e.process (kNan);
    e.process (kInf);
    EXPECT_TRUE (std::isfinite (e.process (0.3f)));
    EXPECT_TRUE (std::isfinite (e.process (0.3f)));
}

TEST (SmoothedGain, GlidesWithItsTimeConstantAndJumpsWithCoefficientZero)
{
    SK_SmoothedGain s;
    s.target = 0.8f;
    EXPECT_EQ (s.tick(), 0.0f);   // complement 0 after construction: holds its value

    s.coefficient = 0.0f;
    s.complement = 1.0f;
    EXPECT_EQ (s.tick(), 0.8f);

    const double fs = 48000.0;
    s.setTime (0.01f, fs);
    EXPECT_FLOAT_EQ (s.coefficient, std::exp (-6.2831855f / (float) (fs * 0.01)));
    EXPECT_FLOAT_EQ (s.complement, 1.0f - s.coefficient);

    // 10 ms smoother: after T / (2 pi) the step has covered 63 %.
    s.value = 0.0f;
    s.target = 1.0f;
    const int n = (int) std::lround (0.01 * fs / (2.0 * 3.141592653589793));
    for (int i = 0; i < n; ++i)
        s.tick();
    EXPECT_NEAR (s.value, 1.0f - std::exp (-1.0f), 5e-3f);

    // A NaN target poisons nothing once the target is finite again; silence
    // ends at exactly 0.
    s.target = kNan;
    s.tick();
    s.target = 0.0f;
    for (int i = 0; i < 100000; ++i)
        EXPECT_TRUE (std::isfinite (s.tick()));
    EXPECT_EQ (s.value, 0.0f);
}
