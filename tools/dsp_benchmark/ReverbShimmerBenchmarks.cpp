/*
 * Times a reverb and a pitch shifter at 48 kHz with Google Benchmark. The reverb gets a whole
 * stereo or mono block per pass, while the shifter goes sample by sample through the shared
 * runPerSample helper. Setup, allocation included, comes before the timing loop and stays out of
 * the result.
 */
#include "BenchmarkSignals.h"
#include "SK_RoomBReverb.h"
#include "SK_ShimmerPitchShifter.h"

#include <memory>

namespace
{
// Arg 0: stereo (both channels per sample), 1: mono, 2: stereo with the
// modulators stopped at depth 0 (as Brontel Z9300 runs it).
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

    if (state.range (0) == 2)
    {
        reverb->modulationDepth = 0.0f;
        reverb->modulatorsStopped = true;
    }

    const bool mono = state.range (0) == 1;
    auto left = skbench::input(), right = skbench::input();

    for (auto _ : state)
    {
        // The reverb works in place, so without fresh copies the next pass would be fed its own
        // output. The copying falls inside the timed loop and counts towards the result.
        left = skbench::input();
        right = skbench::input();
        reverb->process (left.data(), mono ? nullptr : right.data(), 0.5f, skbench::blockSize);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
    }

    state.SetItemsProcessed ((int64_t) state.iterations() * skbench::blockSize);
}
BENCHMARK (RoomBReverb)->Arg (0)->Arg (1)->Arg (2);

void ShimmerPitchShifter (benchmark::State& state)
{
    auto shifter = std::make_unique<SK_ShimmerPitchShifter>();
    shifter->setSampleRate (48000.0);
    shifter->setPitch (12.0f, 0.5f);
    skbench::runPerSample (state, [&] (float x) { return shifter->processSample (x); });
}
BENCHMARK (ShimmerPitchShifter);
}
