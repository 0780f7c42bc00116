// The processor's output against renders stored before the engine was
// reworked for speed: every section on, parameter moves (short loops among
// them), odd block sizes, normal and HQ. Arithmetic may move, the sound not:
// the difference stays below -100 dB of the reference.
//
// SK_WRITE_REFERENCE=1 rewrites the stored renders instead of
// comparing (only after a change that is meant to move the sound).
#include "KestraneTestSupport.h"
#include "ReferenceRenderFile.h"
#include "RenderWithMoves.h"

#include <cstdlib>
#include <cstring>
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

    std::vector<std::vector<float>> render (bool hq)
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

        skreference::RenderPlan plan;
        plan.frames = renderFrames;
        plan.blockSizes.assign (std::begin (blockSizes), std::end (blockSizes));

        for (const auto& move : moves)
            plan.moves.push_back ({ move.atFrame, [&p, move] { param (p, move.row).setValue (move.value); } });

        juce::Random random (1234);
        double phase = 0.0;

        auto out = skreference::renderWithMoves (p, plan, [&] (juce::AudioBuffer<float>& buffer, int position)
        {
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                // Bursts of noise over a gliding tone, so that the tails are heard too.
                const bool burst = ((position + i) / 6000) % 2 == 0;
                const float tone = 0.3f * (float) std::sin (phase);
                phase += 2.0 * 3.141592653589793 * (220.0 + 0.01 * (position + i)) / renderRate;
                buffer.setSample (0, i, tone + (burst ? 0.4f * (2.0f * random.nextFloat() - 1.0f) : 0.0f));
                buffer.setSample (1, i, 0.8f * tone + (burst ? 0.4f * (2.0f * random.nextFloat() - 1.0f) : 0.0f));
            }
        });

        return out;
    }
}

class KestraneReferenceRender : public ::testing::TestWithParam<bool> {};

TEST_P (KestraneReferenceRender, StaysWithinMinus100DbOfTheStoredRender)
{
    const bool hq = GetParam();
    const auto out = render (hq);

    for (int ch = 0; ch < 2; ++ch)
    {
        double rms = 0.0;
        for (auto v : out[(size_t) ch])
        {
            ASSERT_TRUE (std::isfinite (v));
            rms += (double) v * v;
        }
        EXPECT_GT (std::sqrt (rms / renderFrames), 0.01);   // a render that says something

        skreference::check (out[(size_t) ch], referenceFile (hq, ch).getFullPathName().toStdString(), -100.0);
    }
}

INSTANTIATE_TEST_SUITE_P (Modes, KestraneReferenceRender, ::testing::Values (false, true),
                          [] (const auto& mode) { return mode.param ? std::string ("HQ") : std::string ("Normal"); });
