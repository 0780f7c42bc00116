// Kestrane's block form of the shimmer shifter (positions first, one shared
// memory for both heads, lanes where the machine has them) must give the
// library shifter's bits with the exact limiter, its sound within -100 dB
// with the fast tanh of AVX2 machines (the default), and leave a state from
// which the per-sample form goes on unchanged.
#include "KestraneEngineTestSupport.h"

#include "KestraneShimmerBlock.h"
#include "SK_ShimmerPitchShifter.h"

#include <cstring>
#include <random>

using namespace kestranetest;

namespace
{
    struct Case
    {
        const char* name;
        double rate;
        float semitones;
        float amplitude;
    };

    const Case cases[] {
        { "octave up at 44.1 kHz", 44100.0, 12.0f, 0.5f },
        { "octave up at 96 kHz", 96000.0, 12.0f, 0.9f },
        { "fifth down at 48 kHz", 48000.0, -7.0f, 0.5f },
        { "no shift at 48 kHz", 48000.0, 0.0f, 0.5f },
        { "loud input at 48 kHz", 48000.0, 12.0f, 40.0f },
    };

    bool sameBits (float a, float b)
    {
        return std::memcmp (&a, &b, sizeof a) == 0;
    }
}

class KestraneShimmerBlockForm : public ::testing::TestWithParam<bool> {};

TEST_P (KestraneShimmerBlockForm, GivesTheLibraryShiftersSound)
{
    const bool exact = GetParam();
    juce::ScopedNoDenormals noDenormals;
    constexpr int blockSizes[] { 64, 1, 63, 512, 7, 65, 200, 8, 9 };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SK_ShimmerPitchShifter reference, blocked;

        for (auto* s : { &reference, &blocked })
        {
            s->setSampleRate (c.rate);
            s->setPitch (c.semitones, 1.0f);
        }

        std::mt19937 random (5);
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
        const int total = (int) (1.5 * c.rate);
        std::vector<float> in ((size_t) total);
        for (int i = 0; i < total; ++i)
            in[(size_t) i] = c.amplitude * ((i / 3000) % 3 == 2 ? 0.0f : noise (random));

        // a non-finite sample reads as silence in both
        in[(size_t) total / 2] = std::numeric_limits<float>::infinity();

        std::vector<float> out (in);
        int position = 0;

        for (size_t b = 0; position < total; ++b)
        {
            const int n = std::min (blockSizes[b % std::size (blockSizes)], total - position);

            // every fourth block goes through the per-sample form
            if (b % 4 == 3)
                for (int i = 0; i < n; ++i)
                    out[(size_t) (position + i)] = blocked.processSample (out[(size_t) (position + i)]);
            else
                KestraneShimmerBlock::process (blocked, out.data() + position, n, exact);

            position += n;
        }

        double error = 0.0, energy = 0.0, worst = 0.0;
        int mismatches = 0;
        for (int i = 0; i < total; ++i)
        {
            const float expected = reference.processSample (in[(size_t) i]);
            if (exact && ! sameBits (expected, out[(size_t) i]) && ++mismatches <= 3)
                ADD_FAILURE() << "sample " << i << ": " << out[(size_t) i] << " instead of " << expected;
            ASSERT_TRUE (std::isfinite (out[(size_t) i])) << "sample " << i;
            const double d = (double) out[(size_t) i] - (double) expected;
            error += d * d;
            energy += (double) expected * expected;
            worst = std::max (worst, std::abs (d));
        }

        ASSERT_GT (energy, 0.0);
        EXPECT_LE (10.0 * std::log10 (std::max (error, 1.0e-300) / energy), -100.0);
        EXPECT_LE (worst, 1.0e-5);   // no single sample off either
        EXPECT_EQ (mismatches, 0);
        EXPECT_TRUE (sameBits (reference.headPosition1, blocked.headPosition1));
        EXPECT_TRUE (sameBits (reference.lines[1].smoothedDelay, blocked.lines[1].smoothedDelay));
        EXPECT_EQ (reference.lines[1].writeIndex, blocked.lines[1].writeIndex);
        EXPECT_TRUE (reference.lines[1].buffer == blocked.lines[1].buffer);
    }
}

INSTANTIATE_TEST_SUITE_P (Limiters, KestraneShimmerBlockForm, ::testing::Values (true, false),
                          [] (const auto& mode) { return mode.param ? std::string ("ExactBits") : std::string ("FastTanh"); });

// Glides the lanes do not handle (a head reading closer than nine samples
// behind the write, a glide gone invalid) hand the rest of a slice to the
// frame-by-frame forms, from the state before the group: the sound and the
// heads' state stay those of the library shifter. A wobble deeper than the
// window's margin brings the heads that close in the middle of slices.
TEST (KestraneShimmerBlockForm, HandsGlidesOutOfRangeToTheFrameByFrameForm)
{
    struct Start
    {
        const char* name;
        float smoothed;
        int blocksLater;   // when the glides are set (never below 0)
        int wobble;        // samples (0: the shifter's own)
    };

    const Start starts[] {
        { "a head close behind the write", 3.0f, 0, 0 },
        { "a head close behind the write, mid-run", 2.0f, 40, 0 },
        { "an invalid glide", std::numeric_limits<float>::quiet_NaN(), 10, 0 },
        { "a runaway glide", -1.0e18f, 10, 0 },
        { "a head beyond the memory", 1.0e6f, 10, 0 },
        { "a wobble past the margin", 0.0f, -1, 150 },
    };

    juce::ScopedNoDenormals noDenormals;

    for (const auto& start : starts)
    {
        SCOPED_TRACE (start.name);
        SK_ShimmerPitchShifter reference, blocked;

        for (auto* s : { &reference, &blocked })
        {
            s->setSampleRate (48000.0);
            s->setPitch (12.0f, 1.0f);
            if (start.wobble > 0)
                s->wobbleDepth = start.wobble;
        }

        std::mt19937 random (9);
        std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
        double error = 0.0, energy = 0.0;

        for (int b = 0; b < 400; ++b)
        {
            if (b == start.blocksLater)
                for (auto* s : { &reference, &blocked })
                    for (auto& line : s->lines)
                        line.smoothedDelay = start.smoothed;

            float block[64];
            for (auto& v : block)
                v = noise (random);

            float expected[64];
            for (int i = 0; i < 64; ++i)
                expected[i] = reference.processSample (block[i]);

            KestraneShimmerBlock::process (blocked, block, 64, false);

            for (int i = 0; i < 64; ++i)
            {
                ASSERT_TRUE (std::isfinite (block[i])) << "block " << b << ", sample " << i;
                const double d = (double) block[i] - (double) expected[i];
                error += d * d;
                energy += (double) expected[i] * expected[i];
            }

            ASSERT_TRUE (sameBits (reference.lines[0].smoothedDelay, blocked.lines[0].smoothedDelay)) << "block " << b;
            ASSERT_TRUE (sameBits (reference.lines[1].smoothedDelay, blocked.lines[1].smoothedDelay)) << "block " << b;
            ASSERT_TRUE (sameBits (reference.headPosition2, blocked.headPosition2)) << "block " << b;
            ASSERT_EQ (reference.lines[1].writeIndex, blocked.lines[1].writeIndex);
        }

        ASSERT_GT (energy, 0.0);
        EXPECT_LE (10.0 * std::log10 (std::max (error, 1.0e-300) / energy), -100.0);
        EXPECT_TRUE (reference.lines[0].buffer == blocked.lines[0].buffer);
    }
}
