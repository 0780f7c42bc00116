/*
 * Renders the same input through a wide block form and its plain reference and demands identical
 * bits. Both sides start from equal settings, walk the signal in place in uneven blocks and carry
 * their state from block to block, so one wrong sample can spread into later ones. Samples are
 * compared first, then buffers and write indices, because a state error can stay out of the output
 * until after the last block.
 */
#include <gtest/gtest.h>
#include "EngineTestSupport.h"
#include "SK_StereoDiffuser.h"
#include "SK_StereoDiffuserRun.h"
#include "SK_AllpassBlock.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

using namespace ulmatest;

// The wide run gives the diffuser's own bits: block sizes around the lane
// width and the buffer wrap, modulation gliding, non-finite and huge input,
// at rates whose delays differ.
TEST (StereoDiffuserRun, MatchesTheDiffuserBitForBit)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SK_StereoDiffuser reference, wide;
        reference.setSampleRate (rate);
        wide.setSampleRate (rate);

        auto inL = noise (20000, 5), inR = noise (20000, 6);
        inL[100] = std::numeric_limits<float>::quiet_NaN();
        inR[333] = std::numeric_limits<float>::infinity();
        inL[5000] = 1.0e30f;
        // Below the smallest normal float, about 1.18e-38, so this sample is a subnormal.
        inR[7000] = 1.0e-39f;

        auto refL = inL, refR = inR, outL = inL, outR = inR;
        // The ten sizes add up to 1318, so 20000 samples take 157 blocks, the last cut to 14. Ten
        // sizes against eleven amounts repeat only after 110 blocks, so every size meets every
        // amount from 0 to 1.
        const int sizes[] = { 1, 7, 8, 9, 64, 127, 128, 129, 333, 512 };
        int start = 0, step = 0;

        while (start < (int) inL.size())
        {
            const int n = std::min (sizes[step % 10], (int) inL.size() - start);
            const float amount = 0.1f * (float) (step % 11);

            // Both sides must change at the same block edge: step 20 starts at sample 2636, step
            // 60 at sample 7908.
            if (step == 20 || step == 60)
            {
                reference.setModulation (step == 20 ? 0.4f : 0.0f);
                wide.setModulation (step == 20 ? 0.4f : 0.0f);
            }

            reference.process (refL.data() + start, refR.data() + start, amount, n);
            SK_StereoDiffuserRun::process (wide, outL.data() + start, outR.data() + start, amount, n);
            start += n;
            ++step;
        }

        // Bytes are compared because a NaN never equals itself, so a float comparison would fail
        // even on identical output.
        EXPECT_EQ (0, std::memcmp (refL.data(), outL.data(), refL.size() * sizeof (float))) << rate;
        EXPECT_EQ (0, std::memcmp (refR.data(), outR.data(), refR.size() * sizeof (float))) << rate;

        for (int k = 0; k < SK_StereoDiffuser::numStages; ++k)
        {
            EXPECT_EQ (reference.leftStages[(size_t) k].writeIndex, wide.leftStages[(size_t) k].writeIndex);
            EXPECT_EQ (0, std::memcmp (reference.rightStages[(size_t) k].buffer.data(), wide.rightStages[(size_t) k].buffer.data(),
                                       reference.rightStages[(size_t) k].buffer.size() * sizeof (float)));
        }
    }
}

// The fixed-delay all-pass run (eight, then four samples at a time) keeps the
// per-sample step's bits: runs across the buffer's end, tiny values the guard
// flushes, and both the delay-above-run and whole-buffer cases.
TEST (AllpassBlock, FixedDelayRunsKeepThePerSampleBits)
{
    for (const auto& [length, delay] : { std::pair { 960, 137 }, std::pair { 960, 900 }, std::pair { 300, 300 } })
    {
        SK_SimpleDelay block, step;
        block.setLength (length);
        step.setLength (length);

        auto x = noise (6000, 9);
        for (size_t i = 0; i < x.size(); i += 97)
            x[i] *= 1.0e-36f;

        auto expected = x;
        // 13, 31 and 7 are not multiples of four, so samples are left over after the eights and
        // fours: 13 is 8 + 4 + 1.
        const int sizes[] = { 64, 13, 8, 1, 31, 64, 7 };
        int start = 0, call = 0;

        while (start < (int) x.size())
        {
            const int n = std::min (sizes[call++ % 7], (int) x.size() - start);
            SK_AllpassBlock::process (block, x.data() + start, n, delay, 0.625f);

            for (int i = start; i < start + n; ++i)
                expected[(size_t) i] = step.processAllpassAt (expected[(size_t) i], (float) delay, 0.625f);

            start += n;
        }

        EXPECT_EQ (0, std::memcmp (x.data(), expected.data(), x.size() * sizeof (float))) << length << " " << delay;
        EXPECT_EQ (0, std::memcmp (block.buffer.data(), step.buffer.data(), block.buffer.size() * sizeof (float)));
        EXPECT_EQ (block.writeIndex, step.writeIndex);
    }
}
