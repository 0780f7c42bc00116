#include "BenchmarkSignals.h"
#include "SK_RoomBReverb.h"
#include "SK_ShimmerPitchShifter.h"

#include <memory>

namespace
{
// Arg 0: stereo (both channels per sample), 1: mono.
void RoomBReverb (benchmark::State& state)
{
    auto reverb = std::make_unique<SK_RoomBReverb>();
    reverb->setRandomSeed (1);
    reverb->setSampleRate (48000.0);
    reverb->setInputGain (0.25f);
    reverb->setSize (0.5f);
    reverb->setDecayTime (1250.0f);
    reverb->setDamping (1.0f);
    reverb->setModulation (0.5f);
    reverb->setLowCut (75.0f);

    const bool mono = state.range (0) == 1;
    auto left = skbench::input(), right = skbench::input();

    for (auto _ : state)
    {
        left = skbench::input();
        right = skbench::input();
        reverb->process (left.data(), mono ? nullptr : right.data(), 0.5f, skbench::blockSize);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
    }

    state.SetItemsProcessed ((int64_t) state.iterations() * skbench::blockSize);
}
BENCHMARK (RoomBReverb)->Arg (0)->Arg (1);

void ShimmerPitchShifter (benchmark::State& state)
{
    auto shifter = std::make_unique<SK_ShimmerPitchShifter>();
    shifter->setSampleRate (48000.0);
    shifter->setPitch (12.0f, 0.5f);
    skbench::runPerSample (state, [&] (float x) { return shifter->processSample (x); });
}
BENCHMARK (ShimmerPitchShifter);
}
