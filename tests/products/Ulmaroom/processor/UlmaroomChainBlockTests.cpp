/*
 * Runs the same signal through two forms of a processing step and counts the samples whose bits
 * differ. The diffuser test feeds one SK_StereoDiffuser directly and another through
 * UlmaroomDiffuserRun, then compares their delay buffers too. The other test, built only for GCC
 * on x86-64, does the same for the four-lane and eight-lane output stage. Each form has its own
 * state and copy of the input, and both must get the same block sizes in the same order.
 */
#include "UlmaroomTestSupport.h"
#include "UlmaroomDiffuserRun.h"
#include "simd/SK_InstructionSet.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

// The chain's block forms against the per-stage forms they replace: the same
// bits for every rate, block size, amount and a moving modulation offset.
namespace
{
std::vector<float> testSignal (int n, unsigned seed)
{
    std::vector<float> x ((size_t) n);
    unsigned s = seed;

    for (int i = 0; i < n; ++i)
    {
        s = s * 1664525u + 1013904223u;
        // The upper 24 bits become a value from -1 up to just below 1: 0 gives -1, and 2^23 gives
        // 0.
        const float noise = (float) ((int) (s >> 8) - (1 << 23)) / (float) (1 << 23);
        // bursts, silence and a few tiny values that the denormal guard meets
        const int phase = i % 3000;
        x[(size_t) i] = phase < 900 ? 0.7f * noise : (phase < 1000 ? 1.0e-20f * noise : 0.0f);
    }

    return x;
}

// Stricter than ==: 0.0 and -0.0 differ here, while two NaNs with the same bits are equal.
bool sameBits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof (float)) == 0;
}
}

TEST (UlmaroomChainBlocks, DiffuserRunGivesTheStageByStageBits)
{
    struct Case
    {
        double rate;
        int block;
        float amount;
        float modulation;
    };

    // The amounts 1.5 and -0.1 lie outside 0 to 1, so both forms must also agree on how they treat
    // those.
    const Case cases[] = {
        { 48000.0, 64, 0.5f, 0.0f },   { 48000.0, 512, 1.0f, 0.0f },  { 44100.0, 128, 0.3f, 0.0f },
        { 44100.0, 1000, 0.7f, 0.0f }, { 96000.0, 333, 0.2f, 0.0f },  { 48000.0, 17, 0.9f, 0.4f },
        { 88200.0, 4096, 0.6f, -0.8f }, { 48000.0, 1, 1.5f, 0.0f },   { 22050.0, 257, -0.1f, 0.3f },
    };

    for (const auto& c : cases)
    {
        SK_StereoDiffuser reference, fused;
        UlmaroomDiffuserRun run;
        reference.setSampleRate (c.rate);
        fused.setSampleRate (c.rate);
        reference.clear();
        fused.clear();

        const int length = (int) (c.rate * 0.5);
        auto l = testSignal (length, 3), r = testSignal (length, 4);
        l[100] = std::numeric_limits<float>::quiet_NaN();
        r[200] = std::numeric_limits<float>::infinity();
        auto l2 = l, r2 = r;
        int mismatches = 0;

        // Every third piece is a third of the block, at least 1: a block of 512 runs as 512, 512,
        // 170. The last piece is cut to what remains.
        for (int start = 0, k = 0; start < length; ++k)
        {
            // block sizes vary around the given one
            const int n = std::min (length - start, k % 3 == 2 ? std::max (1, c.block / 3) : c.block);

            // The offset changes after five pieces, so it meets delay lines already filled with
            // signal.
            if (k == 5)
            {
                reference.setModulation (c.modulation);
                fused.setModulation (c.modulation);
            }

            reference.process (l.data() + start, r.data() + start, c.amount, n);
            run.process (fused, l2.data() + start, r2.data() + start, c.amount, n);
            start += n;
        }

        for (int i = 0; i < length; ++i)
        {
            // A NaN in both left outputs counts as agreement whatever its bits; a NaN in only one
            // still counts as a mismatch.
            if (std::isnan (l[(size_t) i]) && std::isnan (l2[(size_t) i]))
                continue;

            mismatches += sameBits (l[(size_t) i], l2[(size_t) i]) ? 0 : 1;
            mismatches += sameBits (r[(size_t) i], r2[(size_t) i]) ? 0 : 1;
        }

        EXPECT_EQ (mismatches, 0) << "rate " << c.rate << " block " << c.block;

        // Equal output could hide a difference in the buffers that would be heard only later, so
        // the state is compared as well.
        for (int k = 0; k < SK_StereoDiffuser::numStages; ++k)
        {
            EXPECT_EQ (reference.leftStages[(size_t) k].writeIndex, fused.leftStages[(size_t) k].writeIndex);
            EXPECT_TRUE (reference.leftStages[(size_t) k].buffer == fused.leftStages[(size_t) k].buffer);
            EXPECT_TRUE (reference.rightStages[(size_t) k].buffer == fused.rightStages[(size_t) k].buffer);
        }
    }
}

#if defined(__GNUC__) && ! defined(__clang__) && defined(__x86_64__)
// Both channels in one AVX register give the four-lane form's bits, through
// loud and clipped signal, non-finite samples, values the flush meets and
// silence in which the states decay to 0.
TEST (UlmaroomChainBlocks, EightLaneClipAndDcBlockersGiveTheFourLaneBits)
{
    if (! sk_simd::cpuHasAvx2Fma())
        GTEST_SKIP() << "no AVX2";

    for (const double rate : { 44100.0, 96000.0 })
    {
        UlmaroomEngineSet four, eight;
        four.setSampleRate (rate);
        eight.setSampleRate (rate);

        juce::Random random (5);
        std::vector<float> l4 (700), r4 (700);
        int mismatches = 0;

        for (int b = 0; b < 900; ++b)
        {
            // Every third block has 700 samples, the others 1 to 131: block 10 gives 1 + 370 % 131
            // = 109.
            const int n = b % 3 == 0 ? 700 : 1 + (b * 37) % 131;
            const float scale = b < 300 || b >= 650 ? 1.0f : (b < 320 ? 1.0e-33f : 0.0f);

            for (int i = 0; i < n; ++i)
            {
                l4[(size_t) i] = scale * (random.nextFloat() * 2.0f - 1.0f) * (b % 5 == 0 ? 8.0f : 0.6f);
                r4[(size_t) i] = scale * (random.nextFloat() * 2.0f - 1.0f + (b % 7 == 0 ? 0.9f : 0.0f));
            }

            if (b % 11 == 0)
            {
                l4[(size_t) (n / 2)] = std::numeric_limits<float>::quiet_NaN();
                r4[0] = std::numeric_limits<float>::infinity();
            }

            // Copied before the four-lane form overwrites its input in place.
            auto l8 = l4, r8 = r4;
            UlmaroomProcessorTestAccess::clipAndDcBlockFourLanes (four, l4.data(), r4.data(), n);
            UlmaroomProcessorTestAccess::clipAndDcBlockEightLanes (eight, l8.data(), r8.data(), n);

            for (int i = 0; i < n; ++i)
                mismatches += (sameBits (l4[(size_t) i], l8[(size_t) i]) ? 0 : 1) + (sameBits (r4[(size_t) i], r8[(size_t) i]) ? 0 : 1);
        }

        EXPECT_EQ (mismatches, 0) << rate;
    }
}
#endif
