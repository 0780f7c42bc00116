#include "ReferenceRenderFile.h"
#include "Z9300Parameters.h"
#include "Z9300TestSupport.h"

using namespace Z9300Parameters;
using z9300test::param;

namespace
{
// A 0.5 s cabinet-like response: seeded noise under a decaying envelope.
bool writeNoiseResponse (const juce::File& file, juce::int64 seed)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();

    constexpr int length = 24000;
    juce::Random random (seed);
    juce::AudioBuffer<float> ir (2, length);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < length; ++i)
            ir.setSample (ch, i, (float) (std::exp (-i / 1500.0) * (2.0 * random.nextDouble() - 1.0)));

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), 48000.0, 2, 24, {}, 0));
    return writer != nullptr && writer->writeFromAudioSampleBuffer (ir, 0, length);
}

// One second at 48 kHz, stereo frames interleaved, in host blocks of varying
// length, with the cabinet on two noise responses and the stages and
// controls moved at each quarter: the equalisers and reverb come in, bands,
// blend and gain move, then the boost channel takes over.
std::vector<float> renderOneSecond (bool hq)
{
    const auto fileA = z9300test::impulseFolder().getChildFile ("reference-a.wav");
    const auto fileB = z9300test::impulseFolder().getChildFile ("reference-b.wav");
    EXPECT_TRUE (writeNoiseResponse (fileA, 71));
    EXPECT_TRUE (writeNoiseResponse (fileB, 72));

    auto p = std::make_unique<Z9300AudioProcessor>();
    p->prepareToPlay (48000.0, 512);
    param (*p, HQ)->setValue (hq ? 1.0f : 0.0f);
    param (*p, CAB)->setValue (1.0f);
    param (*p, GAIN_N)->setValue (0.6f);
    EXPECT_TRUE (p->getDualCab().cabA.loadImpulseResponse (fileA.getFullPathName()));
    EXPECT_TRUE (p->getDualCab().cabB.loadImpulseResponse (fileB.getFullPathName()));

    // The renders were stored when stages that were off still ran, so they
    // came in with the recent signal in their state. Held a hair above 0 they
    // run now too (an off stage starts cleared when switched on), so the
    // renders keep measuring the arithmetic.
    for (const auto index : { TEQPOW, EQFPOW, REVERB })
        param (*p, index)->setValue (1.0e-30f);

    constexpr int total = 48000;
    const int lengths[] = { 512, 64, 333, 512, 17, 256, 480 };
    std::vector<float> render;
    render.reserve (2 * total);
    juce::AudioBuffer<float> storage (2, 512);
    juce::MidiBuffer midi;
    int position = 0, quarter = 0;

    for (int b = 0; position < total; ++b)
    {
        const int n = juce::jmin (lengths[(size_t) b % std::size (lengths)], total - position);

        if (position >= (quarter + 1) * total / 4)
        {
            ++quarter;

            if (quarter == 1)
            {
                param (*p, TEQPOW)->setValue (1.0f);
                param (*p, EQFPOW)->setValue (1.0f);
                param (*p, REVERB)->setValue (0.5f);
                param (*p, TEQ2)->setValue (0.8f);
                param (*p, EQF4)->setValue (0.2f);
            }
            else if (quarter == 2)
            {
                param (*p, TEQ7)->setValue (0.1f);
                param (*p, TEQBST)->setValue (0.7f);
                param (*p, EQF1)->setValue (0.9f);
                param (*p, CBLEND)->setValue (0.3f);
                param (*p, GAIN_N)->setValue (0.9f);
            }
            else if (quarter == 3)
            {
                param (*p, CH)->setValue (1.0f);
                param (*p, REVERB)->setValue (0.9f);
                param (*p, TEQPOW)->setValue (0.0f);
            }
        }

        juce::AudioBuffer<float> block (storage.getArrayOfWritePointers(), 2, n);
        z9300test::fillGuitarLike (block, 48000.0, position);
        p->processBlock (block, midi);

        for (int i = 0; i < n; ++i)
            for (int c = 0; c < 2; ++c)
                render.push_back (block.getSample (c, i));

        position += n;
    }

    return render;
}
}

// Faster builds of the signal chain may reorder arithmetic, but the sound
// stays within -100 dB of the render stored from the bit-exact chain.
TEST (Z9300ReferenceRender, CabinetOnMatchesTheStoredRender)
{
    for (const bool hq : { false, true })
    {
        const auto render = renderOneSecond (hq);
        ASSERT_EQ (render.size(), 96000u);
        // HQ's fade-in at the start lets the dry signal through, delayed now
        // by the whole-sample latency the host is told where the render
        // holds the oversampler's fractional one: compared after the fade.
        const size_t fadeIn = hq ? 2 * 4800 : 0;
        skreference::check (render, std::string (SK_Z9300_REFERENCE_DIR) + (hq ? "/cab-on-hq.f32" : "/cab-on.f32"), -100.0, fadeIn);
    }
}
