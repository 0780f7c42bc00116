#include "BenchmarkSignals.h"

#include "SK_KestraneEngine.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <vector>

// Kestrane engine: items are stereo frames; "frame" is the time per frame.
// Every tap family runs (eight reflections, sixteen diffusers, the modulated
// echo) with the equaliser and the cut shelves designed; shimmer 0 skips the
// shifter, shimmer 1 runs it.
namespace
{
void KestraneEngineFrame (benchmark::State& state)
{
    juce::ScopedNoDenormals noDenormals;
    const double fs = (double) state.range (0);

    auto engine = std::make_unique<SK_KestraneEngine>();
    engine->setSampleRate (fs);
    engine->setWetLevel (0.5f);
    engine->setPreDelay (20.0f);
    engine->setLowCut (-3.0f);
    engine->setHighCut (-3.0f);
    engine->setErMix (0.7f);
    for (int n = 0; n < SK_KestraneEngine::numErTaps; ++n)
        engine->setErLevel (n, 0.8f);
    engine->setDiffusion (0.8f);
    engine->setEchoTime (250.0f);
    engine->setModRate (0.5f);
    engine->setModAmount (0.5f, false);
    engine->setWidth (0.7f);
    engine->setShimmer (state.range (1) != 0 ? 0.4f : 0.0f);
    engine->setEqLow (200.0f, 2.0f);
    engine->setEqMid (2000.0f, 0.7f, -2.0f);
    engine->setEqHigh (8000.0f, -4.0f);

    const auto& in = skbench::input();
    std::vector<float> left ((size_t) skbench::blockSize), right ((size_t) skbench::blockSize);

    for (auto _ : state)
    {
        std::copy (in.begin(), in.end(), left.begin());
        std::copy (in.begin(), in.end(), right.begin());
        engine->processBlock (left.data(), right.data(), 1.0f, 0.6f, skbench::blockSize);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
    }

    const auto frames = (double) state.iterations() * skbench::blockSize;
    state.SetItemsProcessed ((int64_t) frames);
    state.counters["frame"] = benchmark::Counter (frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (KestraneEngineFrame)->ArgNames ({ "fs", "shimmer" })
    ->Args ({ 44100, 0 })->Args ({ 44100, 1 })->Args ({ 88200, 0 })->Args ({ 88200, 1 });
}
