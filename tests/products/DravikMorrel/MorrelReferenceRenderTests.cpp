#include "MorrelTestSupport.h"
#include "ReferenceRender.h"

#include <vector>

using namespace morreltest;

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

        morrelreference::check (render, hq ? "processor_48k_hq" : "processor_48k");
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
