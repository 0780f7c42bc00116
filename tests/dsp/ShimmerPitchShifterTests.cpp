/*
 * Checks a pitch shifter whose two heads read from delay lines, partly by its sound and partly by
 * reading its fields directly. The helpers send a sine through a fresh shifter and sum narrow
 * spectral bins, so a test can ask how much power arrives near a given frequency. Other tests pin
 * the values derived from the sample rate, the mapping from semitones to head rate, the output
 * bound and what a reset keeps. The last test feeds equal input to four shifters run as lanes and
 * four run by processSample. Wherever a pitch is set up, the sample rate has been set first.
 */
#include <gtest/gtest.h>
#include "SK_ShimmerPitchShifter.h"
#include "AllocationCounter.h"

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace
{
constexpr double pi = 3.141592653589793;

// Power of x at hz (Goertzel), normalised so that a sine of amplitude A gives A^2 / 4.
double binPower (const std::vector<float>& x, double hz, double fs)
{
    const double w = 2.0 * pi * hz / fs;
    const double c = 2.0 * std::cos (w);
    double s1 = 0.0, s2 = 0.0;

    for (float v : x)
    {
        const double s0 = v + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }

    const double p = s1 * s1 + s2 * s2 - c * s1 * s2;
    return p / ((double) x.size() * x.size());
}

// The heads' wobble spreads a shifted tone over a few hertz: sum the bins
// within 2 % of hz.
double powerAt (const std::vector<float>& x, double hz, double fs)
{
    double sum = 0.0;
    // For 440 Hz this walks from 431.2 to 448.2 Hz, 18 bins. The 1 Hz step suits the one-second
    // blocks from shiftSine, whose resolution is also 1 Hz; a shorter or longer block would need
    // another step.
    for (double f = hz * 0.98; f <= hz * 1.02; f += 1.0)
        sum += binPower (x, f, fs);
    return sum;
}

std::vector<float> shiftSine (float semitones, double hz, float mix = 1.0f)
{
    const double fs = 44100.0;
    auto shifter = std::make_unique<SK_ShimmerPitchShifter>();
    shifter->setSampleRate (fs);
    shifter->setPitch (semitones, mix);

    // The first 0.1 s is processed but not kept, so the start-up does not smear the spectrum.
    const int settle = 4410, length = 44100;
    std::vector<float> out;
    out.reserve ((size_t) length);

    for (int i = 0; i < settle + length; ++i)
    {
        const float y = shifter->processSample ((float) (0.25 * std::sin (2.0 * pi * hz * i / fs)));
        if (i >= settle)
            out.push_back (y);
    }
    return out;
}
}

TEST (ShimmerPitchShifter, ConstantsAt44100)
{
    auto s = std::make_unique<SK_ShimmerPitchShifter>();
    s->setSampleRate (44100.0);

    // The expected values fit together: 5027 - 110 = 4917, half of that cut to a whole number is
    // 2458, and 55 + 2458 = 2513, where the second head starts.
    EXPECT_EQ (s->window, 5027);
    EXPECT_EQ (s->edge, 110);
    EXPECT_EQ (s->margin, 55);
    EXPECT_EQ (s->range, 4917);
    EXPECT_EQ (s->halfRange, 2458);
    EXPECT_EQ (s->wobbleDepth, 44);
    EXPECT_EQ (s->lines[0].size, 5027);
    EXPECT_EQ (s->lines[1].size, 5027);
    EXPECT_FLOAT_EQ (s->headPosition1, 12.0f);
    EXPECT_FLOAT_EQ (s->headPosition2, 2513.0f);
    EXPECT_FLOAT_EQ (s->lfos[0].increment, (float) (4096.0 * 1.1 / 44100.0));
    EXPECT_FLOAT_EQ (s->lfos[1].increment, (float) (4096.0 * 0.9 / 44100.0));
    EXPECT_FLOAT_EQ (s->rate, 1.0f);
    EXPECT_FLOAT_EQ (s->mix, 0.5f);
}

TEST (ShimmerPitchShifter, PitchSetsTheHeadRate)
{
    auto s = std::make_unique<SK_ShimmerPitchShifter>();
    s->setSampleRate (44100.0);

    // The expected rates follow 1 - 2^(semitones / 12): an octave up gives 1 - 2 = -1, an octave
    // down 1 - 0.5 = 0.5, and no shift gives exactly 0.
    s->setPitch (12.0f, 0.5f);
    EXPECT_FLOAT_EQ (s->rate, -1.0f);
    s->setPitch (-12.0f, 0.5f);
    EXPECT_FLOAT_EQ (s->rate, 0.5f);

    s->setPitch (0.0f, 0.3f);
    EXPECT_EQ (s->rate, 0.0f);
    EXPECT_FLOAT_EQ (s->headPosition1, 2513.0f);
    EXPECT_FLOAT_EQ (s->mix, 0.3f);

    // parked: only the 1 ms wobble moves the read position
    for (int i = 0; i < 1000; ++i)
        s->processSample (0.0f);
    EXPECT_FLOAT_EQ (s->headPosition1, 2513.0f);
    EXPECT_NEAR (s->lines[0].targetDelay, 2513.0f, 44.0f);

    // modulation changes the rate but keeps the stored setting
    s->setPitch (12.0f, 0.5f);
    // Amount times depth is added to the stored 12 semitones: 12 - 1 * 12 = 0 gives rate 0, and
    // below 12 + 0.5 * 24 = 24 gives 1 - 4 = -3.
    s->modulatePitch (-1.0f, 12.0f);
    EXPECT_EQ (s->rate, 0.0f);
    EXPECT_FLOAT_EQ (s->semitones, 12.0f);
    s->modulatePitch (0.5f, 24.0f);
    EXPECT_FLOAT_EQ (s->rate, -3.0f);
}

TEST (ShimmerPitchShifter, ShiftedSineLandsOnTheExpectedFrequency)
{
    struct Case { float semitones; double outHz; };
    const double inHz = 440.0;
    const Case cases[] = { { 12.0f, 880.0 }, { -12.0f, 220.0 }, { 7.0f, 440.0 * std::pow (2.0, 7.0 / 12.0) } };

    for (const auto& c : cases)
    {
        const auto out = shiftSine (c.semitones, inHz);
        const double shifted = powerAt (out, c.outHz, 44100.0);
        const double original = powerAt (out, inHz, 44100.0);

        // The 2 % bands around input and target do not overlap in any of the three cases, so this
        // ratio really separates shifted from unshifted power.
        EXPECT_GT (shifted, 30.0 * original) << c.semitones << " semitones";
        // the two heads meet at different phases, so some power is lost in the
        // crossfade; a good share of the 0.25 sine (0.25^2 / 4 here) arrives shifted
        EXPECT_GT (shifted, 0.3 * 0.25 * 0.25 / 4.0) << c.semitones << " semitones";
    }

    // at mix 0.5 both the input and the octave are present
    const auto half = shiftSine (12.0f, inHz, 0.5f);
    const double octave = powerAt (half, 880.0, 44100.0), unison = powerAt (half, 440.0, 44100.0);
    EXPECT_GT (octave, 0.1 * unison);
    EXPECT_GT (unison, 0.1 * octave);
}

TEST (ShimmerPitchShifter, OutputIsBoundedAndDcDecays)
{
    auto s = std::make_unique<SK_ShimmerPitchShifter>();
    s->setSampleRate (44100.0);
    s->setPitch (12.0f, 0.5f);

    for (int i = 0; i < 44100; ++i)
    {
        const float y = s->processSample (20.0f * (float) std::sin (i * 0.01));
        ASSERT_LE (std::abs (y), 1.0f) << i;   // tanh rounds to 1 in float for large arguments
        ASSERT_TRUE (std::isfinite (y));
    }

    s->reset();
    float y = 1.0f;
    for (int i = 0; i < 44100; ++i)
        y = s->processSample (0.5f);
    EXPECT_LT (std::abs (y), 0.01f);
}

TEST (ShimmerPitchShifter, ResetClearsHistoryAndProcessingAllocatesNothing)
{
    auto s = std::make_unique<SK_ShimmerPitchShifter>();
    s->setSampleRate (48000.0);
    s->setPitch (12.0f, 1.0f);

    {
        // Counting starts after construction and set-up, which may allocate; only processSample
        // runs inside the scope, including its handling of NaN and infinity.
        AllocationCounter allocations;
        for (int i = 0; i < 10000; ++i)
            s->processSample ((float) std::sin (i * 0.05));
        s->processSample (std::numeric_limits<float>::quiet_NaN());
        s->processSample (std::numeric_limits<float>::infinity());
        EXPECT_EQ (allocations.count(), 0u);
    }

    // The reset happens after NaN and infinity went in. It must clear the audio history yet leave
    // the head and the write index where they were.
    const float head = s->headPosition1;
    const int write = s->lines[0].writeIndex;
    s->reset();
    EXPECT_EQ (s->headPosition1, head);
    EXPECT_EQ (s->lines[0].writeIndex, write);
    EXPECT_EQ (s->smoothedSum, 0.0f);

    // nothing of the old history comes back out: only the 30 Hz filter's own
    // state (kept by reset) leaves a small decaying residue
    float peak = 0.0f, last = 0.0f;
    for (int i = 0; i < 10000; ++i)
    {
        last = s->processSample (0.0f);
        peak = std::max (peak, std::abs (last));
    }
    EXPECT_LT (peak, 0.02f);
    // A NaN still present at the end fails here, because any comparison with NaN is false;
    // std::max above would keep the old peak instead.
    EXPECT_LT (std::abs (last), 1.0e-4f);
}

#include "SK_ShimmerPitchShifterLanes.h"

#if defined(__SSE2__)
// Four shifters as lanes against the same four sample by sample: the same
// bits, through rate moves, rest steps (setPitch (0, 1)), wraps of the heads
// and blocks of odd sizes.
TEST (ShimmerPitchShifter, LanesMatchTheScalarStepBitForBit)
{
    const double fs = 48000.0;
    std::unique_ptr<SK_ShimmerPitchShifter> lanes[4], scalar[4];
    const float pitches[4] { 12.0f, 12.0f, -7.0f, 0.0f };

    for (int k = 0; k < 4; ++k)
    {
        for (auto* set : { &lanes, &scalar })
        {
            (*set)[k] = std::make_unique<SK_ShimmerPitchShifter>();
            (*set)[k]->setSampleRate (fs);
            (*set)[k]->setPitch (pitches[k], k == 2 ? 0.7f : 1.0f);
        }
    }

    SK_ShimmerPitchShifter* const pointers[4] { lanes[0].get(), lanes[1].get(), lanes[2].get(), lanes[3].get() };
    constexpr int sizes[] { 1, 64, 333, 7, 256, 512 };
    std::vector<float> io, rates, expected;
    // Flags are stored as chars holding 0 or 1, since std::vector<bool> packs its elements and
    // offers no array to point into.
    std::vector<char> rests;
    int t = 0;

    for (int block = 0; block < 60; ++block)
    {
        const int n = sizes[block % 6];
        io.assign ((size_t) (4 * n), 0.0f);
        rates.assign ((size_t) (4 * n), 0.0f);
        rests.assign ((size_t) (4 * n), 0);
        expected.assign ((size_t) (4 * n), 0.0f);

        for (int i = 0; i < n; ++i, ++t)
        {
            for (int k = 0; k < 4; ++k)
            {
                const size_t at = (size_t) (4 * i + k);
                // Samples are interleaved by lane, so frame i, lane k sits at 4 * i + k. The added
                // 0.9 every 97 samples falls at changing places in the blocks.
                io[at] = (float) (0.4 * std::sin (0.013 * t * (k + 1)) + (t % 97 == 0 ? 0.9 : 0.0));

                // lane 3 rests now and then; the others glide their rate
                const bool rest = k == 3 && (t / 500) % 2 == 0;
                rests[at] = rest ? 1 : 0;
                rates[at] = rest ? 0.0f : SK_ShimmerPitchShifter::rateForSemitones (pitches[k] + (k == 3 ? 3.0f : 0.0f) + 0.3f * (float) std::sin (0.001 * t));

                auto& s = *scalar[k];
                // A resting scalar shifter gets a full setPitch (0, 1) per sample, which is what
                // the rest flag has to reproduce in the lanes. The rate is written afterwards so
                // that it holds in both cases.
                if (rest)
                    s.setPitch (0.0f, 1.0f);
                s.rate = rates[at];
                // The scalar result must be taken before the lane call, which overwrites io with
                // its output.
                expected[at] = s.processSample (io[at]);
            }
        }

        ASSERT_TRUE (skShimmerProcessLanes (pointers, io.data(), rates.data(), reinterpret_cast<const bool*> (rests.data()), n));

        for (size_t i = 0; i < io.size(); ++i)
            ASSERT_EQ (io[i], expected[i]) << "block " << block << " sample " << i / 4 << " lane " << i % 4;
    }

    // Equal output is not enough: the state left behind must match too, or later samples could
    // drift apart.
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ (lanes[k]->headPosition1, scalar[k]->headPosition1);
        EXPECT_EQ (lanes[k]->lines[1].smoothedDelay, scalar[k]->lines[1].smoothedDelay);
        EXPECT_EQ (lanes[k]->outputFilter.state, scalar[k]->outputFilter.state);
    }
}
#endif
