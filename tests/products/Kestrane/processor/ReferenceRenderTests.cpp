// The processor's output against renders stored before the engine was
// reworked for speed: every section on, parameter moves (short loops among
// them), odd block sizes, normal and HQ. Arithmetic may move, the sound not:
// the difference stays below -100 dB of the reference.
//
// With HQ on the dry share used to pass the oversampler with the wet one; it
// is now the input delayed by the latency in whole samples. So in HQ the wet
// shares are compared: the stored render less the old dry share (the input
// at the Input level through an oversampler of the same design) against the
// render less the delayed input at that level, once both dry glides have
// arrived. (Rewriting leaves the HQ files alone.)
//
// SK_WRITE_REFERENCE=1 rewrites the stored renders instead of
// comparing (only after a change that is meant to move the sound).
#include "KestraneTestSupport.h"
#include "ReferenceRenderFile.h"

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <vector>

using namespace kestranetest;

namespace
{
    constexpr double renderRate = 48000.0;
    constexpr int renderFrames = 48000;

    struct Move
    {
        int atFrame;
        int row;
        float value;   // normalised
    };

    // Moves at block starts; a few make feedback loops far shorter than a block.
    constexpr Move moves[] {
        { 4000,  echo,             0.15f },
        { 6000,  modAmount,        0.8f },
        { 8000,  diff1Time,        0.0f },    // 0 ms: a loop of one sample
        { 9000,  feedback,         0.8f },
        { 11000, diffusion,        0.9f },
        { 13000, diff1Time + 2,    0.01f },   // 2.5 ms
        { 15000, lfoWave,          0.0f },
        { 17000, er1Time + 2,      0.02f },
        { 19000, preDelay,         0.3f },
        { 21000, width,            0.9f },
        { 23000, shimmer,          0.7f },
        { 25000, sampleRate,       0.0f },
        { 27000, eqLowGain,        0.2f },
        { 28000, eqMidGain,        0.9f },
        { 29000, swell,            0.6f },
        { 31000, echo,             0.002f },  // a few ms
        { 33000, modBoost,         1.0f },
        { 35000, lfoWave,          1.0f },    // smooth random
        { 37000, diff1Time + 4,    0.0f },
        { 39000, wet,              0.9f },
        { 41000, er12,             0.9f },
        { 43000, diffusion,        0.2f },
        { 45000, modRate,          0.9f },
    };

    constexpr int blockSizes[] { 512, 64, 200, 1, 37, 480, 333, 7, 128 };

    juce::File referenceFile (bool hq, int channel)
    {
        return juce::File (SK_KESTRANE_TEST_DATA)
                   .getChildFile (juce::String ("every-section-") + (hq ? "hq-" : "normal-") + (channel == 0 ? "left" : "right") + ".f32");
    }

    using Channels = std::vector<std::vector<float>>;

    struct Render
    {
        Channels out, in;
        float inputLevel = 0.0f;
        int latency = 0;
    };

    Render render (bool hq)
    {
        juce::ScopedNoDenormals noDenormals;
        KestraneAudioProcessor p;
        auto& engine = KestraneProcessorTestAccess (p).engine();
        engine.modOscillator.setRandomSeed (7);
        engine.panOscillator.setRandomSeed (11);

        p.prepareToPlay (renderRate, 512);

        const auto xml = juce::parseXML (juce::File (SK_KESTRANE_EVERY_SECTION_STATE));
        EXPECT_NE (xml, nullptr);
        if (xml != nullptr)
        {
            juce::MemoryBlock state;
            juce::AudioProcessor::copyXmlToBinary (*xml, state);
            p.setStateInformation (state.getData(), (int) state.getSize());
        }

        param (p, KestraneParameters::hq).setValue (hq ? 1.0f : 0.0f);

        Channels out (2, std::vector<float> ((size_t) renderFrames)), in = out;
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        juce::Random random (1234);
        double phase = 0.0;
        size_t nextMove = 0;
        int position = 0;

        for (int b = 0; position < renderFrames; ++b)
        {
            const int n = std::min (blockSizes[(size_t) b % std::size (blockSizes)], renderFrames - position);

            while (nextMove < std::size (moves) && moves[nextMove].atFrame <= position)
            {
                param (p, moves[nextMove].row).setValue (moves[nextMove].value);
                ++nextMove;
            }

            buffer.setSize (2, n, false, false, true);
            for (int i = 0; i < n; ++i)
            {
                // Bursts of noise over a gliding tone, so that the tails are heard too.
                const bool burst = ((position + i) / 6000) % 2 == 0;
                const float tone = 0.3f * (float) std::sin (phase);
                phase += 2.0 * 3.141592653589793 * (220.0 + 0.01 * (position + i)) / renderRate;
                buffer.setSample (0, i, tone + (burst ? 0.4f * (2.0f * random.nextFloat() - 1.0f) : 0.0f));
                buffer.setSample (1, i, 0.8f * tone + (burst ? 0.4f * (2.0f * random.nextFloat() - 1.0f) : 0.0f));
            }

            for (int ch = 0; ch < 2; ++ch)
                std::copy (buffer.getReadPointer (ch), buffer.getReadPointer (ch) + n, in[(size_t) ch].begin() + position);

            p.processBlock (buffer, midi);

            for (int ch = 0; ch < 2; ++ch)
                std::copy (buffer.getReadPointer (ch), buffer.getReadPointer (ch) + n, out[(size_t) ch].begin() + position);

            position += n;
        }

        p.applyRequestedLatency();   // what the message thread's timer reports to the host
        return { out, in, param (p, KestraneParameters::input).getValue(), p.getLatencySamples() };
    }

    // The input at the given level, up and down through the HQ oversampler's design.
    Channels throughOversampler (const Channels& in, float level)
    {
        juce::dsp::Oversampling<float> oversampler (2, 1, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, false, false);
        oversampler.initProcessing (512);
        Channels out = in;
        juce::AudioBuffer<float> buffer (2, 512);

        for (int position = 0; position < renderFrames; position += 512)
        {
            const int n = std::min (512, renderFrames - position);
            juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(), 2, (size_t) n);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    buffer.setSample (ch, i, level * in[(size_t) ch][(size_t) (position + i)]);

            oversampler.processSamplesUp (block);
            oversampler.processSamplesDown (block);

            for (int ch = 0; ch < 2; ++ch)
                std::copy (buffer.getReadPointer (ch), buffer.getReadPointer (ch) + n, out[(size_t) ch].begin() + position);
        }

        return out;
    }
}

class KestraneReferenceRender : public ::testing::TestWithParam<bool> {};

TEST_P (KestraneReferenceRender, StaysWithinMinus100DbOfTheStoredRender)
{
    const bool hq = GetParam();
    const auto r = render (hq);
    const auto oldDry = hq ? throughOversampler (r.in, r.inputLevel) : Channels {};

    if (hq)
        ASSERT_GT (r.latency, 0);

    for (int ch = 0; ch < 2; ++ch)
    {
        const auto& out = r.out[(size_t) ch];
        double rms = 0.0;
        for (auto v : out)
        {
            ASSERT_TRUE (std::isfinite (v));
            rms += (double) v * v;
        }
        EXPECT_GT (std::sqrt (rms / renderFrames), 0.01);   // a render that says something

        const auto path = referenceFile (hq, ch).getFullPathName().toStdString();

        if (! hq)
        {
            skreference::check (out, path, -100.0);
            continue;
        }

        if (skreference::writing())
            continue;

        const auto stored = skreference::read (path, (size_t) renderFrames);
        ASSERT_FALSE (stored.empty()) << path;

        constexpr int glidesArrived = 4800;
        std::vector<float> wet ((size_t) renderFrames), storedWet ((size_t) renderFrames);

        for (int t = glidesArrived; t < renderFrames; ++t)
        {
            const auto i = (size_t) t;
            wet[i] = out[i] - r.inputLevel * r.in[(size_t) ch][(size_t) (t - r.latency)];
            storedWet[i] = stored[i] - oldDry[(size_t) ch][i];
        }

        const double error = skreference::errorDb (wet, storedWet);
        EXPECT_LE (error, -100.0) << path << " (wet share)";

        if (std::getenv ("SK_SHOW_REFERENCE_ERROR") != nullptr)
            std::cout << path << " (wet share): error " << error << " dB" << std::endl;
    }
}

INSTANTIATE_TEST_SUITE_P (Modes, KestraneReferenceRender, ::testing::Values (false, true),
                          [] (const auto& mode) { return mode.param ? std::string ("HQ") : std::string ("Normal"); });
