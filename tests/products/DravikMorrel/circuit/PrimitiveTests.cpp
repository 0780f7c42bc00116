#include <gtest/gtest.h>
#include "MorrelCircuit.h"
#include "MorrelDiodes.h"
#include "MorrelFadeIn.h"
#include "MorrelTestSupport.h"
#include "SK_AsymmetricClipper.h"
#include "SK_SaturatingOnePole.h"

#include <cmath>
#include <limits>

using namespace morreltest;

namespace
{
// The boost's clipper: one standard diode for x >= 0, two in series below.
SK_AsymmetricClipper makeBoostClipper (double fs)
{
    SK_AsymmetricClipper c;
    c.prepare (fs);
    c.setDiodes (morrel::toModel (morrel::standardDiode), morrel::seriesDiode());
    return c;
}

// First output of a fresh copy: the curve value before the 5 Hz high-pass
// has moved, scaled by that high-pass's first step 1 - g G.
float firstOutput (const SK_AsymmetricClipper& prototype, float x)
{
    SK_AsymmetricClipper c = prototype;
    return c.processSample (x);
}
}

TEST (MorrelDiodes, SeriesModelOfTwoStandardDiodes)
{
    const SK_DiodeModel d = morrel::seriesDiode();
    EXPECT_NEAR (d.Is, 1.9403241169880927e-13, 1e-12 * 1.9403241169880927e-13);
    EXPECT_EQ (d.n, 1.9950000047683716);
    EXPECT_EQ (d.Vt, 0.026000000536441803);
    EXPECT_EQ (d.R, 200.0);
    EXPECT_EQ (d.iterationCount, 0);
    EXPECT_EQ (d.iterationLimit, 1000);
}

TEST (AsymmetricClipper, MergedCurveTakesEachHalfFromItsDiode)
{
    for (double fs : { 32000.0, 44100.0, 176400.0 })
    {
        const SK_AsymmetricClipper c = makeBoostClipper (fs);
        ASSERT_EQ (c.curve.size(), 1100u) << fs;
        EXPECT_EQ (c.curve.front(), c.clipper[1].lookup (-5.0f)) << fs;
        EXPECT_EQ (c.curve.back(), c.clipper[0].lookup (5.0f)) << fs;

        // Two diodes in series clip later: the negative half reaches further.
        EXPECT_GT (-c.curve.front(), 1.3f * c.curve.back()) << fs;
        EXPECT_GT (c.curve.back(), 0.3f) << fs;
    }
}

TEST (AsymmetricClipper, InputsBeyondTheRailsAreClampedAndNeverNaN)
{
    const SK_AsymmetricClipper c = makeBoostClipper (44100.0);
    constexpr float inf = std::numeric_limits<float>::infinity();

    struct Case { float x, same; };
    const Case cases[] = { { 5.0001f, 5.0f }, { 7.0f, 5.0f }, { 1.0e9f, 5.0f }, { inf, 5.0f },
                           { -5.0001f, -5.0f }, { -40.0f, -5.0f }, { -inf, -5.0f } };
    for (const auto& k : cases)
        EXPECT_EQ (firstOutput (c, k.x), firstOutput (c, k.same)) << k.x;

    // Within the rails the curve is followed: odd inputs, not clamped values.
    EXPECT_LT (firstOutput (c, 0.1f), firstOutput (c, 0.3f));
    EXPECT_GT (firstOutput (c, -0.1f), firstOutput (c, -0.3f));

    SK_AsymmetricClipper d = c;
    EXPECT_TRUE (std::isfinite (d.processSample (std::numeric_limits<float>::quiet_NaN())));
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE (std::isfinite (d.processSample (0.2f)));

    // Unprepared: an empty curve gives silence, not a read outside it.
    SK_AsymmetricClipper empty;
    EXPECT_EQ (empty.processSample (3.0f), 0.0f);
}

TEST (AsymmetricClipper, ConstantInputDecaysThroughTheFiveHertzHighpass)
{
    for (float level : { -4.0f, -0.5f, 0.2f, 3.0f })
    {
        SK_AsymmetricClipper c = makeBoostClipper (44100.0);
        const float first = c.processSample (level);
        float y = first;
        int tauSamples = 0;
        for (int i = 1; i < 44100; ++i)
        {
            y = c.processSample (level);
            if (tauSamples == 0 && std::abs (y) < std::abs (first) * std::exp (-1.0f))
                tauSamples = i;
        }
        // Down to the rounding floor of a single-precision one-pole this far
        // below its rate (about eps / g of the held value).
        EXPECT_LT (std::abs (y), 1e-3f * std::abs (first)) << level;
        // Time constant 1 / (2 pi 5 Hz) = 31.8 ms.
        EXPECT_NEAR (tauSamples, 0.0318 * 44100.0, 20.0) << level;
    }
}

TEST (SaturatingOnePole, HighpassStepOnATableOfInputs)
{
    SK_SaturatingOnePole f;
    f.sampleRate = 44100.0;
    f.setCutoff (morrel::rcCutoff (46700.0, 4.7e-8), morrel::lowestCutoffHz);

    // Zero in, zero state: zero out and the state stays zero.
    SK_SaturatingOnePole z = f;
    EXPECT_EQ (z.processHighpass (0.0f), 0.0f);
    EXPECT_EQ (z.state, 0.0f);

    struct Case { float state, x; };
    const Case cases[] = { { 0.0f, 0.5f }, { 0.3f, -2.0f }, { -0.8f, 4.0f }, { 0.1f, 0.0f } };
    for (const auto& c : cases)
    {
        SK_SaturatingOnePole s = f;
        s.state = c.state;
        const double t = std::tanh ((double) c.x), g = f.g;
        const double y1 = (t * g + c.state) / (g + 1.0);
        const double k = y1 == 0.0 ? 1.0 : std::tanh (y1) / y1;
        const double y = (t * g + c.state) / (g * k + 1.0);
        EXPECT_NEAR (s.processHighpass (c.x), c.x - y, 1e-6) << c.x;
        EXPECT_NEAR (s.state, 2.0 * y - c.state, 1e-6) << c.x;
    }
}

TEST (MorrelConventions, TapersCornersAndSupplies)
{
    struct Taper { float (*f) (float); float x, expected; };
    const Taper tapers[] = {
        { morrel::taperA81, 0.0f, 0.0f }, { morrel::taperA81, 1.0f, 1.0f }, { morrel::taperA81, 0.5f, 0.1f },
        { morrel::taperA16, 0.75f, 0.46666669f }, { morrel::taperA16, 0.0f, 0.0f },
        { morrel::taperR81, 0.0f, 0.0f }, { morrel::taperR81, 1.0f, 1.0f }, { morrel::taperR81, 0.5f, 0.9f },
    };
    for (const auto& t : tapers)
        EXPECT_NEAR (t.f (t.x), t.expected, 2e-7f) << t.x;

    // Cut-offs below 1 Hz stay (the product's floor is 1e-6 Hz); the cap holds.
    SK_OnePoleFilter f;
    morrel::prepareOnePole (f, 44100.0, 0.01f);
    EXPECT_NEAR (std::atan (f.g) * 44100.0 / pi, 0.01, 1e-6);
    morrel::prepareOnePole (f, 32000.0, 72343.0f);
    EXPECT_NEAR (std::atan (f.g) * 32000.0 / pi, 0.43 * 32000.0, 0.01);

    struct Supply { double volts, positive, negative; };
    const Supply supplies[] = { { 9.0, 7.650000214576721, -7.469999849796295 }, { 18.0, 15.300000429153442, -14.93999969959259 } };
    for (const auto& s : supplies)
    {
        SK_OpAmpStage stage (SK_OpAmpStage::SoftCurve::tanh);
        morrel::prepareOpAmp (stage, 44100.0, s.volts);
        EXPECT_EQ (stage.positiveRail, s.positive);
        EXPECT_EQ (stage.negativeRail, s.negative);
        EXPECT_EQ (stage.gain, 1.0);
    }
}

TEST (MorrelFadeIn, RisesLinearlyOverTenMilliseconds)
{
    struct Case { double fs; int length; };
    const Case cases[] = { { 44100.0, 441 }, { 48000.0, 480 }, { 176400.0, 1764 }, { 44150.0, 442 } };   // 441.5 ties to even

    for (const auto& c : cases)
    {
        MorrelFadeIn fade;
        fade.prepare (c.fs);
        for (int i = 1; i <= c.length + 5; ++i)
        {
            const float y = fade.apply (1.0f);
            if (i < c.length)
                ASSERT_NEAR (y, (float) i / (float) c.length, 1e-6f) << c.fs << " " << i;
            else
                ASSERT_NEAR (y, 1.0f, 1e-6f) << c.fs << " " << i;
        }
        EXPECT_FALSE (fade.running);
    }
}
