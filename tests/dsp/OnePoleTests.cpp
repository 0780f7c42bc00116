/*
 * Checks two one-pole filters: the linear SK_OnePoleFilter and SK_SaturatingOnePole, which adds
 * tanh to the input and to the loop. A test sets sampleRate, calls setCutoff to derive the
 * coefficient g, then feeds samples or reads the public g, G and state directly. Low-pass and
 * high-pass calls share one state, so the order of calls on an instance matters, and tests take
 * separate or copied filters where two runs must not disturb each other.
 */
#include <gtest/gtest.h>
#include "SK_OnePoleFilter.h"
#include "SK_SaturatingOnePole.h"

#include <cmath>
#include <limits>

namespace
{
constexpr double pi = 3.141592653589793;

// Steady-state gain of a one-pole step function for a sine at hz.
template <typename Step>
double sineGain (Step&& step, double fs, double hz)
{
    // Half a second is discarded so the start-up transient has died before the next half second is
    // measured; at 48 kHz that is 24000 samples each. A filter that was used before may be passed
    // in for the same reason.
    const int settle = (int) (fs * 0.5), measure = (int) (fs * 0.5);
    double inPower = 0.0, outPower = 0.0;

    for (int i = 0; i < settle + measure; ++i)
    {
        const float x = (float) std::sin (2.0 * pi * hz * i / fs);
        const float y = step (x);

        if (i >= settle)
        {
            inPower += (double) x * x;
            outPower += (double) y * y;
        }
    }

    // The root of the power ratio is the amplitude gain, whatever the phase shift; half power
    // gives sqrt (0.5), about 0.707.
    return std::sqrt (outPower / inPower);
}
}

TEST (OnePoleFilter, CutoffIsClampedByTheKitRule)
{
    struct Case { double fs; float requested; double expectedHz; float lowest; };
    // At 32000 Hz the ceiling is 0.43 of the rate, but at 44100 Hz that would give 18963 Hz and
    // the table expects 19000, so the rule is not simply the smaller of the two. The last column
    // is the floor handed to setCutoff: a request of 0.5 Hz becomes 1 Hz with a floor of 1, and
    // stays 0.5 with a floor of 0.000001.
    const Case cases[] = {
        { 44100.0, 25000.0f, 19000.0, 1.0f },
        { 48000.0, 25000.0f, 19000.0, 1.0f },
        { 96000.0, 40000.0f, 19000.0, 1.0f },
        { 32000.0, 20000.0f, (double) (32000.0f * 0.43f), 1.0f },   // 13760 Hz
        { 22050.0, 15000.0f, (double) (22050.0f * 0.43f), 1.0f },
        { 44100.0, 0.5f, 1.0, 1.0f },
        { 44100.0, -10.0f, 1.0, 1.0f },
        { 44100.0, 0.5f, 0.5, 0.000001f },
        { 44100.0, 0.0f, 0.000001f, 0.000001f },
        { 48000.0, 1000.0f, 1000.0, 1.0f },
    };

    for (const auto& c : cases)
    {
        SK_OnePoleFilter f;
        f.sampleRate = c.fs;
        const float G = f.setCutoff (c.requested, c.lowest);
        // For 1000 Hz at 48 kHz this is tan (pi / 48), about 0.0655, which makes G about 0.938.
        const auto expectedG = (float) std::tan (pi * c.expectedHz / c.fs);

        EXPECT_FLOAT_EQ (f.g, expectedG) << c.fs << " Hz rate, request " << c.requested;
        EXPECT_FLOAT_EQ (f.G, 1.0f / (1.0f + expectedG));
        EXPECT_EQ (G, f.G);
    }

    SK_OnePoleFilter f;
    f.sampleRate = 44100.0;
    f.setCutoff (25000.0f);
    EXPECT_EQ (f.g, (float) std::tan (pi * 19000.0 / 44100.0));
}

TEST (OnePoleFilter, DefaultsPassLowpassAsZeroAndBadInputsKeepTheDesign)
{
    // Before setCutoff g is 0, so nothing reaches the low-pass and the high-pass returns its
    // input.
    SK_OnePoleFilter f;
    EXPECT_EQ (f.sampleRate, 44100.0);
    EXPECT_EQ (f.g, 0.0f);
    EXPECT_EQ (f.G, 1.0f);
    EXPECT_EQ (f.processLowpass (0.7f), 0.0f);
    EXPECT_EQ (f.processHighpass (0.7f), 0.7f);

    f.setCutoff (std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE (std::isfinite (f.g));
    f.setCutoff (1000.0f);
    const float g = f.g;
    // With a rate of 0 the cutoff-to-rate ratio has no value, so g has to stay at the 1000 Hz
    // design.
    f.sampleRate = 0.0;
    f.setCutoff (500.0f);
    EXPECT_EQ (f.g, g);
}

TEST (OnePoleFilter, ResponseAtDcCornerAndNyquistRegion)
{
    const double fs = 48000.0;
    SK_OnePoleFilter lp, hp;
    lp.sampleRate = hp.sampleRate = fs;
    lp.setCutoff (1000.0f);
    hp.setCutoff (1000.0f);

    EXPECT_NEAR (sineGain ([&] (float x) { return lp.processLowpass (x); }, fs, 1000.0), std::sqrt (0.5), 2e-3);
    EXPECT_NEAR (sineGain ([&] (float x) { return hp.processHighpass (x); }, fs, 1000.0), std::sqrt (0.5), 2e-3);
    // The ideal gain here is g / sqrt (g * g + tan (pi / 4)^2), about 0.065, as 12 kHz is a
    // quarter of the rate.
    EXPECT_LT (sineGain ([&] (float x) { return lp.processLowpass (x); }, fs, 12000.0), 0.1);

    // DC: the low-pass settles to the input, the high-pass to zero.
    SK_OnePoleFilter dc;
    dc.sampleRate = fs;
    dc.setCutoff (100.0f);
    float y = 0.0f;
    for (int i = 0; i < 20000; ++i)
        y = dc.processLowpass (0.5f);
    EXPECT_NEAR (y, 0.5f, 1e-5f);   // single-precision state
    // Uses the state the low-pass loop has just settled; a fresh filter would not give zero on its
    // first sample.
    EXPECT_NEAR (dc.processHighpass (0.5f), 0.0f, 1e-5f);
}

TEST (OnePoleFilter, RecoversFromNanAndDecaysToExactZero)
{
    SK_OnePoleFilter f;
    f.sampleRate = 44100.0;
    f.setCutoff (200.0f);

    // The outputs for the two bad samples are ignored; what counts is that the state they leave
    // behind does not spoil the next eight.
    f.processLowpass (std::numeric_limits<float>::quiet_NaN());
    f.processLowpass (std::numeric_limits<float>::infinity());
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE (std::isfinite (f.processLowpass (0.25f)));

    f.processLowpass (1.0e-3f);
    for (int i = 0; i < 44100; ++i)
        f.processLowpass (0.0f);
    // One second is about 1257 time constants at 200 Hz, so the state must be exactly 0, not a
    // denormal left over by rounding.
    EXPECT_EQ (f.state, 0.0f);
}

TEST (SaturatingOnePole, EvaluateMatchesTheLinearStepAndSaturatesLargeSignals)
{
    SK_SaturatingOnePole s;
    s.sampleRate = 48000.0;
    s.setCutoff (25000.0f);
    EXPECT_FLOAT_EQ (s.g, (float) std::tan (pi * 19000.0 / 48000.0));

    s.setCutoff (2000.0f);
    SK_OnePoleFilter linear;
    linear.sampleRate = 48000.0;
    linear.setCutoff (2000.0f);
    EXPECT_FLOAT_EQ (s.g, linear.g);

    // The 0/0 case uses a loop gain of 1.
    EXPECT_EQ (s.evaluate (0.0f, true), 0.0f);

    // Unsaturated: the one-pole's low-pass, and the state is untouched.
    s.state = 0.3f;
    linear.state = 0.3f;
    // evaluate only computes the output, while processLowpass also advances the state, so both
    // filters need the same state beforehand.
    EXPECT_FLOAT_EQ (s.evaluate (0.8f, false), linear.processLowpass (0.8f));
    EXPECT_EQ (s.state, 0.3f);

    // Saturated feedback lowers the loop gain, so a large input gives a larger
    // output than the linear step; a tiny input is almost linear.
    s.state = 0.0f;
    EXPECT_GT (s.evaluate (4.0f, true), s.evaluate (4.0f, false));
    EXPECT_NEAR (s.evaluate (1.0e-3f, true), s.evaluate (1.0e-3f, false), 1e-9f);
}

TEST (SaturatingOnePole, ProcessFormsBoundedAndRecoverFromNan)
{
    SK_SaturatingOnePole s;
    s.sampleRate = 44100.0;
    s.setCutoff (1000.0f);

    float lp = 0.0f;
    for (int i = 0; i < 10000; ++i)
        lp = s.processLowpass (10.0f);
    // The input passes tanh first and the saturated loop settles where
    // y * tanh(y0) / y0 equals tanh(10): bounded, a little above 1.
    EXPECT_TRUE (std::isfinite (lp));
    EXPECT_GT (lp, 1.0f);
    EXPECT_LT (lp, 3.0f);
    // The high-pass runs the same step and subtracts from the raw input.
    SK_SaturatingOnePole copy = s;
    // The copy is taken before either filter runs, so both steps start from the same state and
    // must end in the same one.
    EXPECT_FLOAT_EQ (s.processHighpass (3.0f), 3.0f - copy.processLowpass (3.0f));
    EXPECT_EQ (s.state, copy.state);

    s.processLowpass (std::numeric_limits<float>::quiet_NaN());
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE (std::isfinite (s.processHighpass (0.1f)));
}
