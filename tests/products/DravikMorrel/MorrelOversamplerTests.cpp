/*
 * Runs MorrelOversampler beside juce::dsp::Oversampling on identical input and demands identical
 * bytes after each direction. Every block goes up, through the same curve on both sides, and back
 * down, so filter state carried from one block to the next is compared too.
 */
#include "MorrelOversampler.h"

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#include <cstring>
#include <vector>

// The lane oversampler gives dsp::Oversampling's bits, up and down, for one
// and two channels, over blocks of changing length, across a reset and
// through a stretch of silence (its states snap to zero as JUCE's do).
TEST (MorrelOversampler, GivesTheBitsOfJuceOversampling)
{
    constexpr int maxBlock = 300;
    // None may exceed maxBlock, which both sides were prepared for; 300 meets it exactly.
    const int lengths[] = { 64, 1, 300, 17, 256, 299, 2, 128 };

    for (const int channels : { 1, 2 })
    {
        // The factor is an exponent: 2 means two doubling stages, hence the 4 * n samples compared
        // below.
        juce::dsp::Oversampling<float> reference ((size_t) channels, 2, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false);
        reference.initProcessing (maxBlock);
        MorrelOversampler lanes;
        lanes.prepare (maxBlock);
        juce::Random random (7);

        // Pass 0 is noise, pass 1 silences the blocks shorter than 100 samples, and pass 2 starts
        // with a reset of both sides.
        for (int pass = 0; pass < 3; ++pass)
        {
            if (pass == 2)
            {
                reference.reset();
                lanes.reset();
            }

            for (const int n : lengths)
            {
                juce::AudioBuffer<float> a (channels, n), b (channels, n);

                for (int ch = 0; ch < channels; ++ch)
                    for (int i = 0; i < n; ++i)
                        a.setSample (ch, i, pass == 1 && n < 100 ? 0.0f : random.nextFloat() * 2.0f - 1.0f);

                b.makeCopyOf (a);
                // The block only refers to a, so the later processSamplesDown writes its result
                // into a.
                juce::dsp::AudioBlock<float> block (a);
                auto high = reference.processSamplesUp (block);
                lanes.processUp (b.getReadPointer (0), channels == 2 ? b.getReadPointer (1) : nullptr, n);

                for (int ch = 0; ch < channels; ++ch)
                {
                    auto* x = high.getChannelPointer ((size_t) ch);
                    auto* y = lanes.channel (ch);
                    // memcmp compares bit patterns, so even 0.0f against -0.0f fails.
                    ASSERT_EQ (0, std::memcmp (x, y, sizeof (float) * (size_t) (4 * n))) << channels << " " << n;

                    for (int i = 0; i < 4 * n; ++i)
                    {
                        // Both sides get the same curve in place, so the way down filters new
                        // harmonics as well as the upsampled input: 1.0 becomes 0.7 - 0.2 = 0.5.
                        x[i] = x[i] * 0.7f - x[i] * x[i] * x[i] * 0.2f;
                        y[i] = y[i] * 0.7f - y[i] * y[i] * y[i] * 0.2f;
                    }
                }

                reference.processSamplesDown (block);
                lanes.processDown (b.getWritePointer (0), channels == 2 ? b.getWritePointer (1) : nullptr, n);

                for (int ch = 0; ch < channels; ++ch)
                    ASSERT_EQ (0, std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) n))
                        << channels << " " << n;
            }
        }
    }
}
