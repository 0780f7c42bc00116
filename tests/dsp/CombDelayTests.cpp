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
    const float delaysMs[4] = { 50.0f, 0.05f, 61.0f, 77.0f };
    const int startIndex[4] = { 0, 3, -7, 100000 };

    SK_CombDelay lanes[4], scalar[4];

    for (int l = 0; l < 4; ++l)
        for (auto* c : { &lanes[l], &scalar[l] })
        {
            c->setSampleRate (48000.0);
            c->setDelayMs (delaysMs[l]);
            c->setDecayTime (1500.0f, 0.9f);
            c->modulationDepth = l == 2 ? 0.0f : 0.7f;
            c->line.writeIndex = startIndex[l];
        }

    juce::Random random (5);
    std::vector<float> in (4 * n), damping (n), out (4 * n), laneIn (n), laneOut (n);
    std::vector<int> targets (4 * n), laneTargets (n);
    bool frozen[n];

    for (int k = 0; k < n; ++k)
    {
        damping[(size_t) k] = 0.3f * random.nextFloat();
        frozen[k] = (k / 100) % 3 == 1;

        for (int l = 0; l < 4; ++l)
        {
            in[(size_t) (4 * k + l)] = random.nextFloat() - 0.5f;
            targets[(size_t) (4 * k + l)] = random.nextInt (49) - 24;
        }
    }

    SK_CombDelay* group[4] = { &lanes[0], &lanes[1], &lanes[2], &lanes[3] };

    for (int start = 0; start < n; start += 256)
    {
        const int m = std::min (256, n - start);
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

        for (int k = 0; k < n; ++k)
            ASSERT_EQ (0, std::memcmp (&laneOut[(size_t) k], &out[(size_t) (4 * k + l)], sizeof (float))) << "comb " << l << " sample " << k;

        EXPECT_EQ (scalar[l].line.writeIndex, lanes[l].line.writeIndex);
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
        std::vector<char> frozen (n);

        for (int k = 0; k < n; ++k)
        {
            damping[(size_t) k] = 0.2f + 0.1f * (float) ((k / 3000) % 2);
            frozen[(size_t) k] = (k / 2500) % 4 == 3;

            for (int l = 0; l < 4; ++l)
            {
                in[(size_t) (4 * k + l)] = k < 15000 ? random.nextFloat() - 0.5f : 0.0f;
                targets[(size_t) (4 * k + l)] = (k / 500) % 3 - 1;
            }
        }

        const bool* frozenFlags = reinterpret_cast<const bool*> (frozen.data());
        SK_CombDelay* group[4] = { &lanes[0], &lanes[1], &lanes[2], &lanes[3] };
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
