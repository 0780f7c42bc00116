#include <gtest/gtest.h>

#include "dsp/Z9300HalfBandLanes.h"

#include <cstring>
#include <random>
#include <vector>

// The stereo lanes are the oversampler's own filters: up- and down-sampled
// output equal to juce::dsp::Oversampling's bit for bit, across blocks of
// several lengths (states and the down path's delay carried over), loud,
// quiet (the states' snap to zero) and silent input, and after a reset.
TEST (Z9300HalfBandLanes, SameBitsAsTheJuceOversampler)
{
    constexpr int maximumBlock = 512;
    juce::dsp::Oversampling<float> juceStage (2, 1, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, false, false);
    juceStage.initProcessing ((size_t) maximumBlock);
    Z9300HalfBandLanes lanes;
    lanes.prepare (maximumBlock);

    std::mt19937 rng (7);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    const int lengths[] = { 512, 1, 64, 333, 17, 512, 256 };
    const float levels[] = { 1.0f, 1.0e-3f, 1.0e-9f, 0.0f };

    for (int round = 0; round < 2; ++round)
    {
        for (int b = 0; b < 28; ++b)
        {
            const int n = lengths[b % 7];
            const float level = levels[(b / 7) % 4];
            std::vector<float> l ((size_t) n), r ((size_t) n);

            for (int i = 0; i < n; ++i)
            {
                l[(size_t) i] = level * dist (rng);
                r[(size_t) i] = level * dist (rng);
            }

            auto l2 = l, r2 = r;
            float* channels[] = { l.data(), r.data() };
            juce::dsp::AudioBlock<float> block (channels, 2, (size_t) n);

            auto upJuce = juceStage.processSamplesUp (block);
            lanes.processUp (l2.data(), r2.data(), n);

            ASSERT_EQ (std::memcmp (upJuce.getChannelPointer (0), lanes.upLeft(), sizeof (float) * (size_t) (2 * n)), 0) << "block " << b;
            ASSERT_EQ (std::memcmp (upJuce.getChannelPointer (1), lanes.upRight(), sizeof (float) * (size_t) (2 * n)), 0) << "block " << b;

            // something done at the doubled rate, the same on both
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 2 * n; ++i)
                {
                    auto* p = upJuce.getChannelPointer ((size_t) c);
                    p[i] = std::tanh (3.0f * p[i]);
                    (c == 0 ? lanes.upLeft() : lanes.upRight())[i] = p[i];
                }

            juceStage.processSamplesDown (block);
            lanes.processDown (l2.data(), r2.data(), n);

            ASSERT_EQ (std::memcmp (l.data(), l2.data(), sizeof (float) * (size_t) n), 0) << "block " << b;
            ASSERT_EQ (std::memcmp (r.data(), r2.data(), sizeof (float) * (size_t) n), 0) << "block " << b;
        }

        juceStage.reset();
        lanes.reset();
    }
}
