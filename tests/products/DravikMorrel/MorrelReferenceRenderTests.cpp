#include "MorrelTestSupport.h"
#include "ReferenceRender.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace morreltest;

namespace
{
    // Blocks of 512 at 48 kHz until the power fade-in that follows the HQ
    // switch has passed (its dry share below -200 dB).
    constexpr int hqFadeInBlocks = 14;
}

// The processor, stereo at 48 kHz, normal and HQ, cabinet off (its convolver
// loads in the background), on a guitar-like signal with a control move.
TEST (MorrelReferenceRender, ProcessorMatchesTheKeptRender)
{
    constexpr double rate = 48000.0;
    constexpr int block = 512, blocks = 24;

    for (const bool hq : { false, true })
    {
        MorrelAudioProcessor p;
        p.prepareToPlay (rate, block);
        setPlain (p, CABPOW, 0.0f);
        param (p, HQ)->setValue (hq ? 1.0f : 0.0f);
        param (p, GAIN)->setValue (0.7f);
        param (p, MRMIX)->setValue (0.4f);

        juce::AudioBuffer<float> buffer (p.getTotalNumInputChannels(), block);
        juce::MidiBuffer midi;
        std::vector<float> render;

        for (int b = 0; b < blocks; ++b)
        {
            if (b == blocks / 2)
            {
                param (p, TREB)->setValue (0.8f);
                param (p, MRMIX)->setValue (0.7f);
            }

            buffer.clear();
            fillGuitarLike (buffer, 2, rate, (juce::int64) b * block);
            p.processBlock (buffer, midi);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block; ++i)
                    render.push_back (buffer.getSample (ch, i));
        }

        // HQ's power fade-in lets the dry signal through, delayed now by the
        // reported latency where the render holds one sample more: compared
        // after the fade.
        morrelreference::check (render, hq ? "processor_48k_hq" : "processor_48k", -100.0, hq ? hqFadeInBlocks * 2 * block : 0);
    }
}

// One second of the processor, stereo at 48 kHz, normal and HQ, on a seeded
// guitar-like signal with noise while the circuit's controls move (the warm
// HM variant in the last quarter): within -100 dB of the kept renders, one
// file per channel. SK_WRITE_REFERENCE=1 rewrites them.
TEST (MorrelReferenceRender, OneSecondWithMovingControlsStaysWithinTolerance)
{
    constexpr double rate = 48000.0;
    constexpr int block = 512, length = 48000;

    struct Move { int at; int index; float value; };
    const Move moves[] = {
        { 0, GAIN, 0.7f }, { 0, MRMIX, 0.4f }, { 0, BOOST, 0.5f }, { 0, MCUT, 0.3f },
        { 12000, TREB, 0.8f }, { 12000, MRMIX, 0.7f }, { 12000, GRIND, 0.8f }, { 12000, BASS, 0.2f },
        { 24000, GAIN, 0.3f }, { 24000, HMHI, 0.9f }, { 24000, MRMST, 0.6f }, { 24000, TSBYP, 1.0f },
        { 36000, HMWARM, 1.0f }, { 36000, TSBYP, 0.0f }, { 36000, MRMIX, 0.9f }, { 36000, BOOST, 0.9f },
    };

    for (const bool hq : { false, true })
    {
        MorrelAudioProcessor p;
        p.prepareToPlay (rate, block);
        setPlain (p, CABPOW, 0.0f);
        param (p, HQ)->setValue (hq ? 1.0f : 0.0f);

        juce::AudioBuffer<float> buffer (p.getTotalNumInputChannels(), block);
        juce::MidiBuffer midi;
        juce::Random random (19);
        std::vector<float> render[2];

        for (int start = 0; start < length; start += block)
        {
            const int n = std::min (block, length - start);

            for (const auto& m : moves)
                if (m.at >= start && m.at < start + n)
                    param (p, m.index)->setValue (m.value);

            buffer.setSize (buffer.getNumChannels(), n, false, false, true);
            buffer.clear();
            fillGuitarLike (buffer, 2, rate, start);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    buffer.addSample (ch, i, 0.05f * (random.nextFloat() - 0.5f));

            p.processBlock (buffer, midi);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    render[ch].push_back (buffer.getSample (ch, i));
        }

        for (int ch = 0; ch < 2; ++ch)
            morrelreference::checkFile (render[ch], std::string (SK_MORREL_DATA_DIR) + (hq ? "/processor_1s_hq_" : "/processor_1s_")
                                                        + (ch == 0 ? "left" : "right") + ".f32", -100.0,
                                        hq ? (size_t) (hqFadeInBlocks * block) : 0);
    }
}

// The post EQ's two channels side by side give what one channel at a time gives.
TEST (MorrelReferenceRender, PostEqPairMatchesOneChannelAtATime)
{
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    MorrelPostEq single[2], pair[2];

    for (int c = 0; c < 2; ++c)
    {
        for (auto* eq : { &single[c], &pair[c] })
        {
            eq->prepare (rate);
            eq->onOff.target = 1.0;
            eq->inputGain.target = 1.2;
            eq->outputGain.target = 0.9;

            for (int k = 0; k < MorrelPostEq::numBands; ++k)
                eq->setBandAmount (k, 0.2f * (float) (k + 1) - 0.5f * (float) c);
        }
    }

    juce::AudioBuffer<float> a (2, block), b (2, block);

    for (int n = 0; n < 8; ++n)
    {
        fillGuitarLike (a, 2, rate, (juce::int64) n * block);
        b.makeCopyOf (a);

        for (int c = 0; c < 2; ++c)
            single[c].processChannel (a, c);

        MorrelPostEq::processPair (pair[0], b.getWritePointer (0), pair[1], b.getWritePointer (1), block);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block; ++i)
                ASSERT_EQ (a.getSample (c, i), b.getSample (c, i)) << "channel " << c << " sample " << i;
    }
}
