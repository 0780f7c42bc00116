/*
 * Runs two stereo diffusers side by side, one through its own process and one through
 * SK_StereoDiffuserBlock, and demands equal output for the same input, amount and modulation. Both
 * keep their state across all rounds at one rate, so an early deviation can surface later. At the
 * end the delay memories of the left stages are compared as well.
 */
#include <gtest/gtest.h>

#include "SK_StereoDiffuserBlock.h"

#include <cstring>
#include <vector>

// The block form gives the diffuser's own bits: rates whose shortest delay is
// below and above a chunk, uneven blocks, amount and modulation moving, a
// non-finite input.
TEST (SK_StereoDiffuserBlock, GivesTheDiffusersBits)
{
    for (const double rate : { 22050.0, 44100.0, 48000.0, 96000.0 })
    {
        SK_StereoDiffuser reference, block;
        reference.setSampleRate (rate);
        block.setSampleRate (rate);

        uint32_t noise = 1u;
        // Seven sizes against 40 rounds: the block boundaries keep falling at different places in
        // the delay lines.
        const int sizes[] = { 1, 7, 64, 100, 137, 512, 33 };

        for (int round = 0; round < 40; ++round)
        {
            const int n = sizes[round % 7];
            std::vector<float> l ((size_t) n), r ((size_t) n);

            for (int i = 0; i < n; ++i)
            {
                noise = noise * 1664525u + 1013904223u;
                // The signed 32-bit range times 4.0e-10 gives about ±0.86, and the right channel
                // about ±0.64. The multiplication by 3 wraps, which makes the right channel differ
                // from the left.
                l[(size_t) i] = (float) ((int32_t) noise) * 4.0e-10f;
                r[(size_t) i] = (float) ((int32_t) (noise * 3u)) * 3.0e-10f;
            }

            if (round == 11)
                l[0] = std::numeric_limits<float>::infinity();

            auto l2 = l, r2 = r;
            // Ten rounds at amount 0, then a cycle of 0, 0.4 and 0.8. The infinity in round 11
            // therefore arrives while the amount is 0.8.
            const float amount = round < 10 ? 0.0f : (round % 3) * 0.4f;
            // From round 21 the target cycles through -0.4, -0.1, 0.2 and 0.5. Its sum with the
            // amount leaves 0..1 on both sides: round 23 asks for 0.8 + 0.5 = 1.3, round 24 for 0
            // - 0.4.
            const float modulation = round > 20 ? 0.3f * (float) (round % 4) - 0.4f : 0.0f;
            reference.setModulation (modulation);
            block.setModulation (modulation);

            reference.process (l.data(), r.data(), amount, n);
            SK_StereoDiffuserBlock::process (block, l2.data(), r2.data(), amount, n);

            for (int i = 0; i < n; ++i)
            {
                // A NaN is unequal to itself, so ASSERT_EQ would fail even where both forms agree.
                if (std::isnan (l[(size_t) i]))
                {
                    ASSERT_TRUE (std::isnan (l2[(size_t) i]));
                    continue;
                }

                ASSERT_EQ (l[(size_t) i], l2[(size_t) i]) << rate << " round " << round << " sample " << i;
                ASSERT_EQ (r[(size_t) i], r2[(size_t) i]) << rate << " round " << round << " sample " << i;
            }
        }

        // Equal output can hide a difference still waiting in a delay line, so the stored samples
        // are compared byte by byte.
        for (int k = 0; k < SK_StereoDiffuser::numStages; ++k)
            ASSERT_EQ (0, std::memcmp (reference.leftStages[(size_t) k].buffer.data(), block.leftStages[(size_t) k].buffer.data(),
                                       reference.leftStages[(size_t) k].buffer.size() * sizeof (float))) << rate;
    }
}
