/*
 * Checks a table oscillator, a paired form of its random run, a frequency shifter and a smoothed
 * random source. The tests write fields such as phase and increment directly to plant exact
 * states, then read them back. The first two fix the convention the rest build on: a cycle is 4096
 * phase steps, and the increment is how many of them one tick moves. Comparisons are exact where
 * two computations must agree, and carry a tolerance where a signal is measured.
 */
#include <gtest/gtest.h>
#include "EngineTestSupport.h"
#include "SK_FrequencyShifter.h"
#include "SK_QuadratureOsc.h"
#include "SK_SmoothedRandom.h"
#include "SK_SmoothRandomPair.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

using namespace ulmatest;
using sonderik::SK_QuadratureOsc;

TEST (QuadratureOscTickThree, IncrementZeroKeepsReturningTheSameValues)
{
    auto osc = std::make_unique<SK_QuadratureOsc>();

    struct Case { float phase; double sine, cosine, square; };
    const Case cases[] {
        { 0.0f, 0.0, 1.0, 1.0 },
        { 1024.0f, 1.0, 0.0, 1.0 },
        { 2048.0f, 0.0, -1.0, -1.0 },
        { 3072.0f, -1.0, 0.0, -1.0 },
    };

    for (const auto& c : cases)
    {
        // The cases lie a quarter cycle apart, so sine and cosine sit at 0 or at a peak. The
        // square output is 1 at phase 0 and -1 at 2048, half way round.
        osc->phase = c.phase;
        osc->increment = 0.0f;

        for (int i = 0; i < 3; ++i)
        {
            osc->tickThree();
            EXPECT_NEAR (osc->sineOut, c.sine, 1.0e-6) << c.phase;
            EXPECT_NEAR (osc->cosineOut, c.cosine, 1.0e-6) << c.phase;
            EXPECT_NEAR (osc->squareOut, c.square, 1.0e-6) << c.phase;
            EXPECT_EQ (osc->phase, c.phase);
        }
    }
}

TEST (QuadratureOscTickThree, PhaseReachingTheTableSizeWrapsInTheSameStep)
{
    auto osc = std::make_unique<SK_QuadratureOsc>();
    // 4000 + 96 lands exactly on 4096, which must already read as 0; a wrap that waited for a
    // phase above 4096 would miss it.
    osc->phase = 4000.0f;
    osc->increment = 96.0f;
    osc->tickThree();
    EXPECT_EQ (osc->phase, 0.0f);

    // 4095.5 + 1 is 4096.5, so the wrap has to subtract 4096 and keep the half step instead of
    // resetting to 0.
    osc->phase = 4095.5f;
    osc->increment = 1.0f;
    osc->tickThree();
    EXPECT_FLOAT_EQ (osc->phase, 0.5f);

    // sine and cosine stay in quadrature round a whole cycle
    osc->phase = 0.0f;
    osc->increment = 4096.0f * 3.0f / 1000.0f;
    for (int i = 0; i < 2000; ++i)
    {
        osc->tickThree();
        EXPECT_NEAR (osc->sineOut * osc->sineOut + osc->cosineOut * osc->cosineOut, 1.0, 1.0e-5);
    }
}

namespace
{
// Comparing bits is stricter than comparing floats: 0 and -0 count as different, while a NaN
// matches an identical NaN.
uint32_t floatBits (float x)
{
    uint32_t u;
    std::memcpy (&u, &x, sizeof u);
    return u;
}
}

// The pair's run against each oscillator's own nextSmoothRandoms: same
// values, states and random draws, over runs of many lengths with wraps
// inside them, a negative increment and an increment that wraps every step.
TEST (SmoothRandomPair, MatchesEachOscillatorsOwnRunBitForBit)
{
    struct Case { float incA, incB; double fs; };
    const Case cases[] { { 0.0427f, 0.0597f, 48000.0 }, { 37.3f, 51.9f, 44100.0 }, { -13.1f, 4096.5f, 96000.0 },
                         { 4100.0f, 0.0f, 48000.0 } };

    for (const auto& c : cases)
    {
        auto refA = std::make_unique<SK_QuadratureOsc>(), refB = std::make_unique<SK_QuadratureOsc>();
        auto a = std::make_unique<SK_QuadratureOsc>(), b = std::make_unique<SK_QuadratureOsc>();
        SK_QuadratureOsc* oscs[] { refA.get(), refB.get(), a.get(), b.get() };

        // Indices 0 and 2 get the same seed, increment and start phase, as do 1 and 3, so each
        // reference has a twin in the pair. Increment and phase are written last, so they hold
        // whatever the set-up calls leave there.
        for (int k = 0; k < 4; ++k)
        {
            oscs[k]->setSampleRate (c.fs);
            oscs[k]->setRandomSeed (11 + k % 2);
            oscs[k]->increment = k % 2 == 0 ? c.incA : c.incB;
            oscs[k]->phase = k % 2 == 0 ? 4095.0f : 17.0f;
        }

        std::vector<float> ra (700), rb (700), pa (700), pb (700);

        // The count goes 0, 5, 40, 285, 600 and then repeats from 5, so the first round is an
        // empty run and none exceeds the 700 elements of the buffers.
        for (int round = 0, count = 0; round < 400; ++round, count = (count * 7 + 5) % 700)
        {
            refA->nextSmoothRandoms (ra.data(), count);
            refB->nextSmoothRandoms (rb.data(), count);
            sonderik::SK_SmoothRandomPair::run (*a, *b, pa.data(), pb.data(), count);

            for (int i = 0; i < count; ++i)
            {
                ASSERT_EQ (floatBits (pa[(size_t) i]), floatBits (ra[(size_t) i])) << round << " " << i;
                ASSERT_EQ (floatBits (pb[(size_t) i]), floatBits (rb[(size_t) i])) << round << " " << i;
            }

            // The next round continues from this state, so a difference is caught here even before
            // it shows in the output.
            for (int k = 0; k < 2; ++k)
            {
                const auto& r = *oscs[k];
                const auto& p = *oscs[k + 2];
                ASSERT_EQ (floatBits (p.phase), floatBits (r.phase)) << round;
                ASSERT_EQ (floatBits (p.smoothedRandom), floatBits (r.smoothedRandom)) << round;
                ASSERT_EQ (p.heldRandom, r.heldRandom) << round;
                ASSERT_EQ (p.secondRandom, r.secondRandom) << round;
                ASSERT_EQ (p.value, r.value) << round;
            }
        }
    }
}

namespace
{
// The increment is in table steps per sample: 100 Hz at 44100 Hz gives 4096 * 100 / 44100, about
// 9.29. Rate and frequency are set with it so that the three fields agree.
void setShift (SK_FrequencyShifter& s, double hz, double fs)
{
    s.oscillator.sampleRate = fs;
    s.oscillator.frequency = (float) hz;
    s.oscillator.increment = (float) (s.oscillator.tableSize * hz / fs);
}
}

TEST (FrequencyShifter, ZeroHertzGivesTheAllpassCopyOnBothOutputs)
{
    auto s = std::make_unique<SK_FrequencyShifter>();
    EXPECT_TRUE (s->enabled);
    EXPECT_FLOAT_EQ (s->oscillator.increment, 4096.0f / 44100.0f);

    setShift (*s, 0.0, 44100.0);
    // At phase 0 with increment 0 the oscillator stays at sine 0 and cosine 1, so nothing is left
    // to tell the two outputs apart and exact equality can be asked for.
    s->oscillator.phase = 0.0f;

    const auto x = noise (4096, 5);
    double e = 0.0;

    for (float v : x)
    {
        s->processSample (v);
        EXPECT_EQ (s->sumOut, s->outA);
        EXPECT_EQ (s->differenceOut, s->outA);
        EXPECT_EQ (s->meanOut, s->outA);
        e += (double) s->outA * s->outA;
    }

    // an all-pass copy: same energy as the input
    EXPECT_NEAR (e / energy (x, 0, x.size()), 1.0, 0.02);
}

TEST (FrequencyShifter, ShiftsASineUpOnOneOutputAndDownOnTheOther)
{
    constexpr double fs = 44100.0;

    struct Case { double input, shift; };
    constexpr Case cases[] { { 1000.0, 100.0 }, { 300.0, 50.0 }, { 5000.0, 200.0 } };

    for (const auto& c : cases)
    {
        auto s = std::make_unique<SK_FrequencyShifter>();
        setShift (*s, c.shift, fs);

        const size_t n = (size_t) fs;
        std::vector<float> sum (n), diff (n);
        for (size_t i = 0; i < n; ++i)
        {
            s->processSample ((float) (0.5 * std::sin (2.0 * 3.141592653589793 * c.input * (double) i / fs)));
            sum[i] = s->sumOut;
            diff[i] = s->differenceOut;
        }

        // Skips the first 0.1 s, where the filters are still settling. In the remaining 0.9 s each
        // probed frequency completes a whole number of cycles, such as 990 at 1100 Hz and 810 at
        // 900 Hz, which keeps one sideband out of the other's reading.
        const size_t from = 4410;
        const double up = c.input + c.shift, down = c.input - c.shift;
        const double sumUp = binMagnitude (sum, from, n, up, fs), sumDown = binMagnitude (sum, from, n, down, fs);
        const double diffUp = binMagnitude (diff, from, n, up, fs), diffDown = binMagnitude (diff, from, n, down, fs);

        // one output carries the upper sideband, the other the lower, each
        // with the unwanted one at least 30 dB down
        const bool sumIsUp = sumUp > sumDown;
        const double wantedSum = sumIsUp ? sumUp : sumDown, unwantedSum = sumIsUp ? sumDown : sumUp;
        // The difference is held to the opposite sideband from the sum. If both outputs carried
        // the same one, the wanted reading here would be near 0 and fail below.
        const double wantedDiff = sumIsUp ? diffDown : diffUp, unwantedDiff = sumIsUp ? diffUp : diffDown;

        EXPECT_NEAR (wantedSum, 0.5, 0.05) << c.input;
        EXPECT_NEAR (wantedDiff, 0.5, 0.05) << c.input;
        EXPECT_LT (20.0 * std::log10 (unwantedSum / wantedSum), -30.0) << c.input;
        EXPECT_LT (20.0 * std::log10 (unwantedDiff / wantedDiff), -30.0) << c.input;
    }
}

TEST (SmoothedRandom, OwnSeededGeneratorMakesReproducibleSteps)
{
    auto run = [] (juce::int64 seed)
    {
        SK_SmoothedRandom r;
        r.setRandomSeed (seed);
        r.setSampleRate (48000.0);
        r.rate = 10.0f;
        std::vector<float> out (48000);
        for (auto& v : out)
            v = r.tick();
        return out;
    };

    const auto a = run (3), b = run (3), c = run (4);
    EXPECT_EQ (a, b);
    EXPECT_NE (a, c);

    float lo = 1.0f, hi = -1.0f;
    for (float v : a)
    {
        lo = std::min (lo, v);
        hi = std::max (hi, v);
    }
    EXPECT_GE (lo, -1.0f);
    EXPECT_LE (hi, 1.0f);
    EXPECT_GT (hi - lo, 0.5f);   // ten new values a second actually move

    // a global generator is not touched: std::rand's sequence is unchanged
    std::srand (99);
    const int expected = std::rand();
    // Seeding again replays the sequence, so a single std::rand draw during the construction or
    // set-up below would move it on and change the value compared.
    std::srand (99);
    SK_SmoothedRandom other;
    other.setSampleRate (96000.0);
    EXPECT_EQ (std::rand(), expected);
}

TEST (SmoothedRandom, SetSampleRateIgnoresNonPositiveRatesButRestarts)
{
    SK_SmoothedRandom r;
    r.setSampleRate (48000.0);
    const float coefficient = r.smoother.coefficient;
    // This is the coefficient of a one-pole low-pass at 1000 Hz: exp (-2 pi * 1000 / 48000), about
    // 0.877.
    EXPECT_NEAR (coefficient, std::exp (-2.0 * 3.141592653589793 / 48.0), 1.0e-6);

    for (double fs : { 0.0, -44100.0 })
    {
        r.phase = 0.5f;
        r.value = 0.3f;
        r.setSampleRate (fs);
        EXPECT_EQ (r.sampleRate, 48000.0);
        EXPECT_EQ (r.smoother.coefficient, coefficient);
        EXPECT_EQ (r.value, -1.0f);
        EXPECT_EQ (r.phase, 0.0f);
    }

    // a zero or NaN rate holds instead of stepping
    r.rate = 0.0f;
    r.tick();
    EXPECT_EQ (r.phase, 0.0f);
    // A NaN added to the phase would stay there for good, so the phase is checked as well as the
    // output.
    r.rate = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE (std::isfinite (r.tick()));
    EXPECT_EQ (r.phase, 0.0f);
}
