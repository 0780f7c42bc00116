/*
 * Compares two ways of running the plate reverb: frame by frame through processFrame, and a whole
 * run at a time through SK_PlateFrameBlock. Two plates with equal settings get the same targets
 * and input in every run, and their outputs must agree to the bit. Neither plate is reset between
 * phases, so a deviation in internal state can still show up in later runs.
 */
#include <gtest/gtest.h>

#include "SK_PlateFrameBlock.h"
#include "SK_SmootherSettled.h"

#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace
{
std::unique_ptr<SK_PlateReverb> plateFor (bool fast)
{
    auto p = std::make_unique<SK_PlateReverb>();
    p->setSampleRate (48000.0);
    p->setFixedVoicing();
    p->fastFilters = fast;
    p->setDecayGain (0.8f);
    return p;
}

// Compares bytes because == would treat 0 and -0 as equal and a NaN as different from itself.
bool sameBits (float a, float b) { return std::memcmp (&a, &b, sizeof (float)) == 0; }
}

// The run form gives processFrame's bits frame by frame: no modulation,
// modulations gliding then settled (a decay pushed past the gain limit, a mix
// past 1), a mix that moves inside a run, uneven runs, a non-finite input.
TEST (SK_PlateFrameBlock, GivesTheFrameStepsBits)
{
    // On the base gain of 0.8, a decay of 0.5 asks for 1.3 and -0.4 leaves 0.4. The mix of 0.3
    // with 0.9 added asks for 1.2.
    struct Phase { float decay, mixModulation, mix; bool mixMoves; };
    constexpr Phase phases[] {
        { 0.0f, 0.0f, 0.3f, false }, { 0.5f, 0.0f, 0.3f, false }, { 0.5f, 0.9f, 0.3f, false },
        { -0.4f, 0.2f, 0.6f, true }, { -0.4f, 0.2f, 0.6f, false }, { 0.0f, 0.0f, 0.0f, false } };
    const int sizes[] = { 64, 13, 64, 1, 50, 64, 64, 7 };

    for (const bool fast : { false, true })
    {
        auto reference = plateFor (fast), run = plateFor (fast);
        uint32_t noise = 7u;
        int blocks = 0;
        int ranAsBlock = 0;

        for (const auto& phase : phases)
        {
            for (int round = 0; round < 120; ++round, ++blocks)
            {
                // Eight sizes add up to 327 frames, so the 120 rounds of a phase last 4905 frames,
                // about 0.1 s at 48 kHz: time for the modulations to glide and then settle.
                const int n = sizes[blocks % 8];
                std::vector<float> l ((size_t) n), r ((size_t) n), mix ((size_t) n, phase.mix);

                for (int i = 0; i < n; ++i)
                {
                    noise = noise * 1664525u + 1013904223u;
                    l[(size_t) i] = (float) (int32_t) noise * 2.0e-10f;
                    r[(size_t) i] = (float) (int32_t) (noise * 5u) * 2.0e-10f;

                    if (phase.mixMoves)
                        mix[(size_t) i] += 0.001f * (float) i;
                }

                // Placed before the copies are taken, so both plates receive it. The many runs
                // that follow show whether it left different traces in their state.
                if (blocks == 40)
                    l[0] = std::numeric_limits<float>::infinity();

                for (auto* p : { reference.get(), run.get() })
                {
                    p->setDecayModulation (phase.decay);
                    p->setMixModulation (phase.mixModulation);
                }

                auto l2 = l, r2 = r;

                for (int i = 0; i < n; ++i)
                    reference->processFrame (l[(size_t) i], r[(size_t) i], mix[(size_t) i]);

                // Has to be evaluated before process, which moves the smoothers on.
                const bool settled = skIsSettled (run->decayModulation) && skIsSettled (run->mixModulation) && ! phase.mixMoves;
                ranAsBlock += settled ? 1 : 0;
                SK_PlateFrameBlock::process (*run, l2.data(), r2.data(), mix.data(), n);

                for (int i = 0; i < n; ++i)
                {
                    ASSERT_TRUE (sameBits (l[(size_t) i], l2[(size_t) i])) << fast << " block " << blocks << " frame " << i;
                    ASSERT_TRUE (sameBits (r[(size_t) i], r2[(size_t) i])) << fast << " block " << blocks << " frame " << i;
                }

                // Modulation must act on top of the base gain and never be written back into it.
                ASSERT_EQ (run->decayL, 0.8f);
                ASSERT_EQ (run->decayR, 0.8f);
            }
        }

        // most settled runs took the block form
        EXPECT_GT (ranAsBlock, 500) << ranAsBlock << fast;
    }
}
