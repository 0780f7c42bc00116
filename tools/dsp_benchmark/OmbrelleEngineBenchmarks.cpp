#include "BenchmarkSignals.h"

#include "SK_ChordResonator.h"
#include "SK_GrainEngine.h"
#include "SK_PlateReverb.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

// Ombrelle grain engine with 32 grains per channel. Items are stereo frames
// (one sample per channel), so the time per item is the engine's cost per
// sample. Arguments: channel mode (0 Stereo, 1 Mid, 2 Side), engine rate and
// whether all four modulation sources are active (grain size, pitch with a
// scale, filter cutoff, distance).
namespace
{
void OmbrelleGrainEngine (benchmark::State& state)
{
    const int mode = (int) state.range (0);
    const double rate = (double) state.range (1);
    const bool modulated = state.range (2) != 0;

    SK_GrainEngine engine;
    engine.setSampleRate (rate);
    engine.setNumGrains (32);
    engine.setGrainTiming (100.0f, 1.0f);
    engine.setRandomSeeds (1);
    engine.setStretch (0.5f);
    engine.setFeedbackBase (0.5f);
    engine.setFilterType (2);
    engine.setFilterFrequency (8000.0f);
    engine.setFilterResonance (0.3f);

    if (modulated)
    {
        engine.setScale (5);
        engine.setPitch (2.0f);
        engine.setLfoFrequency (0, 2.0f);
        engine.setLfoFrequency (1, 0.3f);
        constexpr int destinations[] = { 3, 2, 5, 4 };
        for (int s = 0; s < 4; ++s)
        {
            engine.modulation.setAmount (s, 0.5f);
            engine.modulation.setDestination (s, destinations[s]);
        }
    }

    juce::AudioBuffer<float> buffer (2, skbench::blockSize);

    // Fill the record buffers' recent past before timing.
    for (int warm = 0; warm < (int) (rate / skbench::blockSize) + 1; ++warm)
    {
        buffer.copyFrom (0, 0, skbench::input().data(), skbench::blockSize);
        buffer.copyFrom (1, 0, skbench::input().data(), skbench::blockSize);
        engine.processStereo (buffer.getWritePointer (0), buffer.getWritePointer (1), 0.7f, skbench::blockSize);
    }

    for (auto _ : state)
    {
        buffer.copyFrom (0, 0, skbench::input().data(), skbench::blockSize);
        buffer.copyFrom (1, 0, skbench::input().data(), skbench::blockSize);
        auto* l = buffer.getWritePointer (0);
        auto* r = buffer.getWritePointer (1);

        for (int start = 0; start < skbench::blockSize; start += 512)
        {
            if (mode == 0)       engine.processStereo (l + start, r + start, 0.7f, 512);
            else if (mode == 1)  engine.processMid (l + start, r + start, 0.7f, 512);
            else                 engine.processSide (l + start, r + start, 0.7f, 512);
        }

        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.SetItemsProcessed ((int64_t) state.iterations() * skbench::blockSize);
}
BENCHMARK (OmbrelleGrainEngine)
    ->ArgNames ({ "mode", "rate", "modulated" })
    ->Args ({ 0, 48000, 0 })->Args ({ 0, 48000, 1 })
    ->Args ({ 1, 48000, 0 })->Args ({ 2, 48000, 0 })
    ->Args ({ 0, 96000, 0 })->Args ({ 0, 96000, 1 });

// The left and right chord resonators: a Dom 9th (five combs each) at full
// decay and mix with the block modulation applied every 64 samples. Items
// are stereo frames.
void OmbrelleChordResonatorPair (benchmark::State& state)
{
    auto left = std::make_unique<SK_ChordResonator>();
    auto right = std::make_unique<SK_ChordResonator>();
    for (auto* r : { left.get(), right.get() })
    {
        r->setSampleRate (48000.0);
        r->setRootNote (48);
        r->setChordType (10);
        r->dampingBase = 0.0f;
        r->mix.target = 1.0f;
    }

    int counter = 0;
    skbench::runPerSample (state, [&] (float x)
    {
        if ((counter++ & 63) == 0)
            for (auto* r : { left.get(), right.get() })
                r->applyModulation (0.1f, 0.02f, 0.1f, 0.0f);
        return left->processSample (x) + right->processSample (-x);
    });
}
BENCHMARK (OmbrelleChordResonatorPair);

// Plate 1 in Ombrelle's frame step and fixed voicing, decay and mix
// modulated. Items are stereo frames.
void OmbrellePlateFrame (benchmark::State& state)
{
    auto p = std::make_unique<SK_PlateReverb>();
    p->setSampleRate (48000.0);
    p->setFixedVoicing();
    p->setDecayGain (0.8f * 0.95f);
    p->setDecayModulation (-0.1f);
    p->setMixModulation (0.2f);

    skbench::runPerSample (state, [&] (float x)
    {
        float l = x, r = -x;
        p->processFrame (l, r, 0.5f);
        return l + r;
    });
}
BENCHMARK (OmbrellePlateFrame);
}
