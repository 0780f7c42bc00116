/*
 * Checks that the grouped paths of SK_CombDelay produce the same bits as its scalar processBlock.
 * Each test sets up two equal sets of combs, sends one set through processBlock4 or
 * processSteadyRows in short blocks, and runs the other comb by comb over the whole signal in a
 * single call. Outputs are compared sample by sample, then the state left in the combs, so state
 * carried over block edges is covered too. Damping and freeze flags hold one value per sample,
 * shared by all combs, while inputs and modulation targets differ per comb.
 */
#include <gtest/gtest.h>
#include "SK_CombDelay.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

// Four combs as lanes against each comb's own loop, bit for bit: different
// lengths, a delay of a few samples, modulation, freeze toggles, and write
// positions left one length and more outside the line.
TEST (CombDelay, FourLanesMatchTheScalarLoopBitForBit)
{
    constexpr int n = 700;
    // At 48 kHz, 0.05 ms is 2.4 samples, so that lane reads back what was written within the same
    // block, while 50 ms is 2400 samples, longer than the whole run.
    const float delaysMs[4] = { 50.0f, 0.05f, 61.0f, 77.0f };
    const int startIndex[4] = { 0, 3, -7, 100000 };

    SK_CombDelay lanes[4], scalar[4];

    for (int l = 0; l < 4; ++l)
        for (auto* c : { &lanes[l], &scalar[l] })
        {
            c->setSampleRate (48000.0);
            c->setDelayMs (delaysMs[l]);
            c->setDecayTime (1500.0f, 0.9f);
            // Lane 2 has no modulation while its neighbours do, so one group mixes both kinds.
            c->modulationDepth = l == 2 ? 0.0f : 0.7f;
            c->line.writeIndex = startIndex[l];
        }

    // The fixed seed gives the same signal on every run, so a failure can be repeated.
    juce::Random random (5);
    std::vector<float> in (4 * n), damping (n), out (4 * n), laneIn (n), laneOut (n);
    std::vector<int> targets (4 * n), laneTargets (n);
    bool frozen[n];

    for (int k = 0; k < n; ++k)
    {
        damping[(size_t) k] = 0.3f * random.nextFloat();
        // Samples 100 to 199 and 400 to 499 are frozen. With blocks starting at 0, 256 and 512,
        // each of these edges falls inside a block.
        frozen[k] = (k / 100) % 3 == 1;

        for (int l = 0; l < 4; ++l)
        {
            in[(size_t) (4 * k + l)] = random.nextFloat() - 0.5f;
            // nextInt (49) gives 0 to 48, so targets run from -24 to 24.
            targets[(size_t) (4 * k + l)] = random.nextInt (49) - 24;
        }
    }

    SK_CombDelay* group[4] = { &lanes[0], &lanes[1], &lanes[2], &lanes[3] };

    for (int start = 0; start < n; start += 256)
    {
        const int m = std::min (256, n - start);
        // Inputs, targets and outputs are interleaved by lane and advance by 4 * start; damping
        // and freeze flags advance by start. The block at 256 thus reads its input from index
        // 1024.
        SK_CombDelay::processBlock4 (group, in.data() + 4 * start, damping.data() + start, frozen + start,
                                     targets.data() + 4 * start, out.data() + 4 * start, m);
    }

    for (int l = 0; l < 4; ++l)
    {
        for (int k = 0; k < n; ++k)
        {
            laneIn[(size_t) k] = in[(size_t) (4 * k + l)];
            laneTargets[(size_t) k] = targets[(size_t) (4 * k + l)];
        }

        scalar[l].processBlock (laneIn.data(), damping.data(), frozen, laneTargets.data(), laneOut.data(), n);

        // memcmp compares the stored bits; a float comparison would accept 0.0 for -0.0. ASSERT
        // leaves the test at the first sample that differs, which keeps the log short.
        for (int k = 0; k < n; ++k)
            ASSERT_EQ (0, std::memcmp (&laneOut[(size_t) k], &out[(size_t) (4 * k + l)], sizeof (float))) << "comb " << l << " sample " << k;

        EXPECT_EQ (scalar[l].line.writeIndex, lanes[l].line.writeIndex);
        // With delays of 2400 samples and more, a wrong write may not reach the output within 700
        // samples, so the line's contents are compared directly.
        EXPECT_EQ (0, std::memcmp (scalar[l].line.buffer.data(), lanes[l].line.buffer.data(), sizeof (float) * (size_t) scalar[l].line.size));
        EXPECT_EQ (scalar[l].dampingState, lanes[l].dampingState);
    }
}

// Unmodulated combs of one length, as the reverb runs them: once the delay
// glides have settled, blocks of any length (the write position wrapping
// inside some) still match the scalar loop bit for bit, through freezes. The
// rates and delays put read positions both where float holds them exactly
// and where it rounds them (delays below half the line at 44.1 and 96 kHz).
TEST (CombDelay, SettledUnmodulatedLanesMatchTheScalarLoopBitForBit)
{
    struct Setting { double fs; float delaysMs[4]; };
    // In samples, 42.5 ms at 48 kHz is exactly 2040, while 12.3 ms at 44.1 kHz is 542.43 and
    // leaves a fraction.
    const Setting settings[] = { { 48000.0, { 42.5f, 47.6f, 51.85f, 66.3f } },
                                 { 44100.0, { 12.3f, 30.1f, 41.7f, 79.2f } },
                                 { 96000.0, { 7.77f, 25.5f, 39.9f, 52.25f } } };

    for (const auto& setting : settings)
    {
        SCOPED_TRACE (setting.fs);
        constexpr int n = 20000;
        const float* const delaysMs = setting.delaysMs;
        SK_CombDelay lanes[4], scalar[4];

        for (int l = 0; l < 4; ++l)
            for (auto* c : { &lanes[l], &scalar[l] })
            {
                c->setSampleRate (setting.fs);
                c->setDelayMs (delaysMs[l]);
                c->setDecayTime (1250.0f, 0.85f);
                c->modulationDepth = 0.0f;
            }

        juce::Random random (6);
        std::vector<float> in (4 * n), damping (n), out (4 * n), laneIn (n), laneOut (n);
        std::vector<int> targets (4 * n, 0), laneTargets (n);
        // std::vector<bool> packs its flags and offers no bool array to pass on, so each flag gets
        // a byte, holding only 0 or 1.
        std::vector<char> frozen (n);

        for (int k = 0; k < n; ++k)
        {
            damping[(size_t) k] = 0.2f + 0.1f * (float) ((k / 3000) % 2);
            frozen[(size_t) k] = (k / 2500) % 4 == 3;

            for (int l = 0; l < 4; ++l)
            {
                // Input stops at 15000, so the remainder runs on what the lines still hold,
                // including the second freeze, from 17500 to the end.
                in[(size_t) (4 * k + l)] = k < 15000 ? random.nextFloat() - 0.5f : 0.0f;
                // The targets step through -1, 0 and 1 every 500 samples although the depth is
                // zero: smoothedModulation is compared at the end, so the grouped path has to keep
                // it up to date even here.
                targets[(size_t) (4 * k + l)] = (k / 500) % 3 - 1;
            }
        }

        const bool* frozenFlags = reinterpret_cast<const bool*> (frozen.data());
        SK_CombDelay* group[4] = { &lanes[0], &lanes[1], &lanes[2], &lanes[3] };
        // One cycle adds up to 999 samples, so block edges drift against the 500-sample grid of
        // the targets and the freezes. After 20 cycles the last block is cut to 20 samples.
        const int lengths[] = { 256, 64, 1, 333, 17, 128, 200 };

        for (int start = 0, b = 0; start < n; ++b)
        {
            const int m = std::min (lengths[(size_t) b % std::size (lengths)], n - start);
            SK_CombDelay::processBlock4 (group, in.data() + 4 * start, damping.data() + start, frozenFlags + start,
                                         targets.data() + 4 * start, out.data() + 4 * start, m);
            start += m;
        }

        for (int l = 0; l < 4; ++l)
        {
            for (int k = 0; k < n; ++k)
            {
                laneIn[(size_t) k] = in[(size_t) (4 * k + l)];
                laneTargets[(size_t) k] = targets[(size_t) (4 * k + l)];
            }

            scalar[l].processBlock (laneIn.data(), damping.data(), frozenFlags, laneTargets.data(), laneOut.data(), n);

            for (int k = 0; k < n; ++k)
                ASSERT_EQ (0, std::memcmp (&laneOut[(size_t) k], &out[(size_t) (4 * k + l)], sizeof (float))) << "comb " << l << " sample " << k;

            EXPECT_EQ (scalar[l].line.writeIndex, lanes[l].line.writeIndex);
            EXPECT_EQ (scalar[l].line.targetDelay, lanes[l].line.targetDelay);
            EXPECT_EQ (scalar[l].smoothedModulation, lanes[l].smoothedModulation);
            EXPECT_EQ (0, std::memcmp (scalar[l].line.buffer.data(), lanes[l].line.buffer.data(), sizeof (float) * (size_t) scalar[l].line.size));
        }
    }
}

// The combs along their lines (processSteadyRows) where a block allows it,
// processBlock4 elsewhere, against each comb's own loop: bit for bit through
// write positions that differ from comb to comb and wrap inside blocks, reads
// both exact and rounded in float, modulation glides left from earlier
// targets, damping changes, freezes and blocks of 1 to 256 samples.
TEST (CombDelay, SteadyRowsMatchTheScalarLoopBitForBit)
{
    struct Setting { double fs; float delaysMs[8]; };
    // The shortest delay, 3.1 ms at 96 kHz, is 297.6 samples, still longer than the longest block
    // of 256.
    const Setting settings[] = { { 48000.0, { 42.5f, 47.6f, 51.85f, 66.3f, 43.0f, 48.1f, 52.3f, 66.8f } },
                                 { 44100.0, { 12.3f, 30.1f, 41.7f, 79.2f, 9.5f, 60.0f, 70.25f, 33.3f } },
                                 { 96000.0, { 7.77f, 25.5f, 39.9f, 52.25f, 3.1f, 18.0f, 77.7f, 64.0f } } };
    constexpr int numCombs = 8;

    for (const auto& setting : settings)
    {
        SCOPED_TRACE (setting.fs);
        constexpr int n = 20000;
        SK_CombDelay rows[numCombs], scalar[numCombs];

        for (int c = 0; c < numCombs; ++c)
            for (auto* comb : { &rows[c], &scalar[c] })
            {
                comb->setSampleRate (setting.fs);
                comb->setDelayMs (setting.delaysMs[c]);
                comb->setDecayTime (1250.0f, 0.85f);
                comb->modulationDepth = 0.0f;
                // Comb 1 starts at 611, comb 2 at 1222 and so on. The remainder keeps the index
                // inside the line and needs a size above zero.
                comb->line.writeIndex = (c * 611) % comb->line.size;
            }

        juce::Random random (8);
        std::vector<float> in ((size_t) (numCombs * n)), damping (n), out ((size_t) (numCombs * n)), expected (n);
        std::vector<int> targets ((size_t) (numCombs * n), 0);
        std::vector<char> frozen (n);

        // comb c's values at [c * n + k]
        for (int k = 0; k < n; ++k)
        {
            damping[(size_t) k] = 0.2f + 0.1f * (float) ((k / 3000) % 2);
            frozen[(size_t) k] = (k / 2500) % 4 == 3;

            for (int c = 0; c < numCombs; ++c)
            {
                in[(size_t) (c * n + k)] = k < 15000 ? random.nextFloat() - 0.5f : 0.0f;
                // Targets can leave zero only in samples 3400 to 5099 and 11900 to 13599. The
                // zeros after each window let steady blocks begin while a glide may still be
                // running.
                targets[(size_t) (c * n + k)] = (k / 1700) % 5 == 2 ? (k / 500) % 3 - 1 : 0;
            }
        }

        const bool* frozenFlags = reinterpret_cast<const bool*> (frozen.data());
        const int lengths[] = { 256, 64, 1, 255, 17, 128, 200, 7 };
        int steadyBlocks = 0;

        for (int start = 0, b = 0; start < n; ++b)
        {
            const int m = std::min (lengths[(size_t) b % std::size (lengths)], n - start);
            // One frozen sample or one nonzero target in any comb rules out the steady path for
            // the whole block.
            bool plain = true;

            for (int k = start; k < start + m; ++k)
                for (int c = 0; c < numCombs; ++c)
                    plain = plain && ! frozenFlags[k] && targets[(size_t) (c * n + k)] == 0;

            SK_CombDelay* all[numCombs];
            const float* ins[numCombs];
            float* outs[numCombs];

            for (int c = 0; c < numCombs; ++c)
            {
                all[c] = &rows[c];
                ins[c] = in.data() + c * n + start;
                outs[c] = out.data() + c * n + start;
            }

            // processSteadyRows may still refuse a plain block. The same samples then go through
            // processBlock4 on the same combs, so a refusal must leave their state untouched.
            if (plain && SK_CombDelay::processSteadyRows (all, numCombs, ins, damping.data() + start, outs, m))
            {
                ++steadyBlocks;
            }
            else
            {
                // lane-interleaved copies for processBlock4
                for (int g = 0; g < numCombs / 4; ++g)
                {
                    std::vector<float> laneIn ((size_t) (4 * m)), laneOut ((size_t) (4 * m));
                    std::vector<int> laneTargets ((size_t) (4 * m));

                    for (int k = 0; k < m; ++k)
                        for (int l = 0; l < 4; ++l)
                        {
                            // Lane l of group g is comb 4 * g + l: for g = 1, l = 2, k = 5, comb
                            // 6's sample at start + 5 goes to laneIn[22].
                            laneIn[(size_t) (4 * k + l)] = in[(size_t) ((4 * g + l) * n + start + k)];
                            laneTargets[(size_t) (4 * k + l)] = targets[(size_t) ((4 * g + l) * n + start + k)];
                        }

                    SK_CombDelay::processBlock4 (all + 4 * g, laneIn.data(), damping.data() + start, frozenFlags + start,
                                                 laneTargets.data(), laneOut.data(), m);

                    for (int k = 0; k < m; ++k)
                        for (int l = 0; l < 4; ++l)
                            out[(size_t) ((4 * g + l) * n + start + k)] = laneOut[(size_t) (4 * k + l)];
                }
            }

            start += m;
        }

        // Without this count the test would pass even if every block fell back to processBlock4.
        // The lengths above cut the run into 172 blocks.
        EXPECT_GT (steadyBlocks, 100);

        for (int c = 0; c < numCombs; ++c)
        {
            scalar[c].processBlock (in.data() + c * n, damping.data(), frozenFlags, targets.data() + c * n, expected.data(), n);

            for (int k = 0; k < n; ++k)
                ASSERT_EQ (0, std::memcmp (&expected[(size_t) k], &out[(size_t) (c * n + k)], sizeof (float))) << "comb " << c << " sample " << k;

            // The combs change between the two paths during the run, so each path must leave all
            // the state the other picks up. A difference here may show before it becomes audible
            // in the output.
            EXPECT_EQ (scalar[c].line.writeIndex, rows[c].line.writeIndex);
            EXPECT_EQ (scalar[c].line.targetDelay, rows[c].line.targetDelay);
            EXPECT_EQ (scalar[c].line.smoothedDelay, rows[c].line.smoothedDelay);
            EXPECT_EQ (scalar[c].smoothedModulation, rows[c].smoothedModulation);
            EXPECT_EQ (scalar[c].modulationTarget, rows[c].modulationTarget);
            EXPECT_EQ (scalar[c].allpassInput, rows[c].allpassInput);
            EXPECT_EQ (scalar[c].allpassOutput, rows[c].allpassOutput);
            EXPECT_EQ (scalar[c].dampingState, rows[c].dampingState);
            EXPECT_EQ (0, std::memcmp (scalar[c].line.buffer.data(), rows[c].line.buffer.data(), sizeof (float) * (size_t) scalar[c].line.size));
        }
    }
}
