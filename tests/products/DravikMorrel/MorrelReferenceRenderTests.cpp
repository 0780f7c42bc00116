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
