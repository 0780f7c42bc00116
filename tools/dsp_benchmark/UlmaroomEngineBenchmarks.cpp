/*
 * Measures reverb engines and their building blocks under fixed settings. Each benchmark function
 * builds its object, sets it up, then hands a lambda to a shared runner that holds the timing
 * loop. The lambda hides the differences between the process signatures, so the stereo runners
 * need just left, right and a frame count. The lambdas capture by reference, which holds because a
 * runner finishes before the object goes out of scope.
 */
#include "BenchmarkSignals.h"

#include "SK_AllpassChain.h"
#include "SK_BodeReverb.h"
#include "SK_FlowReverb.h"
#include "SK_FormantReverb.h"
#include "SK_FrequencyShifter.h"
#include "SK_GlassReverb.h"
#include "SK_HallReverb.h"
#include "SK_ModulatedTank.h"
#include "SK_Plate2Reverb.h"
#include "SK_PlateReverb.h"
#include "SK_ReverbLimiter.h"
#include "SK_RoomBReverb.h"
#include "SK_RoomReverb.h"
#include "SK_ShimmerReverb.h"
#include "SK_SpringyReverb.h"
#include "SK_StereoDiffuser.h"

#include <array>
#include <memory>

// Ulmaroom engines and building blocks at 48 kHz. Items are stereo frames
// (one sample per channel), so the time per item is the cost per sample.
namespace
{
// Runs process in place over one whole block per pass. Both channels are refilled from the shared
// input first, but the engine is not reset, so its tails and filter states carry on from the pass
// before.
template <typename Process>
void runStereo (benchmark::State& state, Process&& process)
{
    std::array<float, skbench::blockSize> left {}, right {};
    for (auto _ : state)
    {
        left = skbench::input();
        right = skbench::input();
        process (left.data(), right.data(), skbench::blockSize);
        // Marks the output as used, so that the compiler cannot drop the processing as dead work.
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
    }
    state.SetItemsProcessed ((int64_t) state.iterations() * skbench::blockSize);
}

// The two room engines share their controls.
template <typename Room>
void UlmaroomRoomEngine (benchmark::State& state)
{
    auto r = std::make_unique<Room>();
    // A fixed seed makes whatever the engine draws at random repeat from run to run, so timings
    // stay comparable.
    r->setRandomSeed (1);
    r->setSampleRate (48000.0);
    r->setInputGain (0.25f);
    r->setSize (0.5f);
    r->setDecayTime (2000.0f);
    r->setDamping (0.5f);
    r->setModulation (0.5f);
    r->setLowCut (80.0f);
    // The right channel is called rr because r already names the engine captured from outside.
    runStereo (state, [&] (float* l, float* rr, int n) { r->process (l, rr, 1.0f, n); });
}
// Name() replaces the template spelling in the report. RoomB also has a benchmark in
// ReverbShimmerBenchmarks.cpp, but with other settings (decay time 1250 instead of 2000, damping
// 1.0 instead of 0.5), so the two figures are not directly comparable.
BENCHMARK (UlmaroomRoomEngine<SK_RoomReverb>)->Name ("UlmaroomRoom");
BENCHMARK (UlmaroomRoomEngine<SK_RoomBReverb>)->Name ("UlmaroomRoomB");

void UlmaroomHall (benchmark::State& state)
{
    auto h = std::make_unique<SK_HallReverb>();
    h->setRandomSeed (1);
    h->setSampleRate (48000.0);
    h->setInputGain (0.25f);
    h->setTone (8000.0f);
    h->setMidGain (2.0f);
    h->setModulation (0.5f);
    h->setLowCut (80.0f);
    // This process takes two floats between the buffers and the frame count; fixing them here lets
    // the hall use the same runner as engines that take one.
    runStereo (state, [&] (float* l, float* r, int n) { h->process (l, r, 0.8f, 1.0f, n); });
}
BENCHMARK (UlmaroomHall);

void UlmaroomFormant (benchmark::State& state)
{
    auto f = std::make_unique<SK_FormantReverb>();
    f->setRandomSeed (1);
    f->setSampleRate (48000.0);
    f->setVowel (0.4f);
    f->setPeak (0.6f);
    f->setDiffusion (0.5f);
    f->setTime (0.5f);
    f->setTone (8000.0f);
    f->setModulation (0.5f);
    runStereo (state, [&] (float* l, float* r, int n) { f->process (l, r, 1.0f, n); });
}
BENCHMARK (UlmaroomFormant);

void UlmaroomModulatedTank (benchmark::State& state)
{
    auto t = std::make_unique<SK_ModulatedTank>();
    t->setRandomSeed (1);
    t->setSampleRate (48000.0);
    t->setTime (0.6f);
    t->setModulation (0.5f);
    t->setTone (6000.0f);
    t->setLowCut (60.0f);
    runStereo (state, [&] (float* l, float* r, int n) { t->process (l, r, 1.0f, n); });
}
BENCHMARK (UlmaroomModulatedTank);

void UlmaroomStereoDiffuser (benchmark::State& state)
{
    auto d = std::make_unique<SK_StereoDiffuser>();
    d->setSampleRate (48000.0);
    runStereo (state, [&] (float* l, float* r, int n) { d->process (l, r, 0.7f, n); });
}
BENCHMARK (UlmaroomStereoDiffuser);

void UlmaroomAllpassChain (benchmark::State& state)
{
    auto c = std::make_unique<SK_AllpassChain>();
    c->setSampleRate (48000.0);
    runStereo (state, [&] (float* l, float* r, int n) { c->process (l, r, 1.0f, n); });
}
BENCHMARK (UlmaroomAllpassChain);

void UlmaroomLimiter (benchmark::State& state)
{
    SK_ReverbLimiter lim;
    lim.setSampleRate (48000.0);
    runStereo (state, [&] (float* l, float* r, int n) { lim.process (l, r, n); });
}
BENCHMARK (UlmaroomLimiter);

// Mono: one shifter, both sidebands out.
void UlmaroomFrequencyShifter (benchmark::State& state)
{
    auto s = std::make_unique<SK_FrequencyShifter>();
    // The oscillator's fields are written directly, so the three values must be kept in step by
    // hand. The increment is tableSize * 120 / 48000, or tableSize / 400 table steps per sample:
    // one pass through the table takes 400 samples, which is 120 Hz at this rate. A new frequency
    // or rate needs a new increment.
    s->oscillator.sampleRate = 48000.0;
    s->oscillator.frequency = 120.0f;
    s->oscillator.increment = (float) (s->oscillator.tableSize * 120.0 / 48000.0);
    // processSample leaves its results in two fields. Returning their sum makes the value handed
    // to the runner depend on both sidebands.
    skbench::runPerSample (state, [&] (float x) { s->processSample (x); return s->sumOut + s->differenceOut; });
}
BENCHMARK (UlmaroomFrequencyShifter);

void UlmaroomPlate1 (benchmark::State& state)
{
    auto p = std::make_unique<SK_PlateReverb>();
    p->setSampleRate (48000.0);
    p->setDecayGain (0.7f);
    p->setModulation (0.5f);
    p->setMidGain (2.0f);
    p->setTone (8000.0f);
    p->setLowCut (80.0f);
    runStereo (state, [&] (float* l, float* r, int n) { p->processBlock (l, r, 1.0f, n); });
}
BENCHMARK (UlmaroomPlate1);

void UlmaroomPlate2 (benchmark::State& state)
{
    auto p = std::make_unique<SK_Plate2Reverb>();
    p->setRandomSeed (1);
    p->setSampleRate (48000.0);
    p->setDecay (0.7f);
    p->setTone (8000.0f);
    p->setMidGain (2.0f);
    p->setModulation (0.5f);
    p->setLowCut (80.0f);
    runStereo (state, [&] (float* l, float* r, int n) { p->process (l, r, 1.0f, n); });
}
BENCHMARK (UlmaroomPlate2);

void UlmaroomSpringy (benchmark::State& state)
{
    auto s = std::make_unique<SK_SpringyReverb>();
    s->setRandomSeed (1);
    s->setSampleRate (48000.0);
    s->setChirp (0.5f);
    s->setTone (5000.0f);
    s->setModulation (0.5f);
    s->setLowCut (80.0f);
    runStereo (state, [&] (float* l, float* r, int n) { s->process (l, r, 0.7f, 1.0f, n); });
}
BENCHMARK (UlmaroomSpringy);

void UlmaroomGlass (benchmark::State& state)
{
    auto g = std::make_unique<SK_GlassReverb>();
    g->setRandomSeed (1);
    g->setSampleRate (48000.0);
    g->setDecayTime (2000.0f);
    g->setInputGain (0.25f);
    g->setTone (8000.0f);
    g->setMidGain (2.0f);
    g->setModulation (0.5f);
    g->setLowCut (80.0f);
    runStereo (state, [&] (float* l, float* r, int n) { g->process (l, r, 1.0f, n); });
}
BENCHMARK (UlmaroomGlass);

void UlmaroomFlow (benchmark::State& state)
{
    auto f = std::make_unique<SK_FlowReverb>();
    f->setRandomSeed (1);
    f->setSampleRate (48000.0);
    f->setBloom (0.7f);
    f->setModulation (0.5f);
    f->setTime (0.6f);
    f->setTone (8000.0f);
    f->setLowCut (80.0f);
    runStereo (state, [&] (float* l, float* r, int n) { f->process (l, r, 1.0f, n); });
}
BENCHMARK (UlmaroomFlow);

void UlmaroomShimmer (benchmark::State& state)
{
    auto s = std::make_unique<SK_ShimmerReverb>();
    s->setRandomSeed (1);
    s->setSampleRate (48000.0);
    s->setTime (0.6f);
    s->setModulation (0.3f);
    s->setDiffusion (0.5f);
    s->setTone (8000.0f);
    s->setPitchA (12.0f);
    s->setPitchB (7.0f);
    runStereo (state, [&] (float* l, float* r, int n) { s->process (l, r, 1.0f, n); });
}
BENCHMARK (UlmaroomShimmer);

// All eight shifters running (FREQ above 0).
void UlmaroomBode (benchmark::State& state)
{
    auto b = std::make_unique<SK_BodeReverb>();
    b->setRandomSeed (1);
    b->setSampleRate (48000.0);
    b->setDecayTime (2000.0f);
    b->setInputGain (0.125f);
    b->setTone (8000.0f);
    b->setModulation (0.5f);
    b->setShiftFrequency (120.0f);
    b->setBandMix (0.5f);
    b->setShiftAmount (0.34f);
    runStereo (state, [&] (float* l, float* r, int n) { b->processBlock (l, r, 1.0f, n); });
}
BENCHMARK (UlmaroomBode);
}

namespace
{
// Like runStereo, but hands the block over in slices of 64 frames, so the cost of entering process
// is spread over 64 frames instead of the whole block. skbench::blockSize has to be a multiple of
// 64, because the last slice is full length too: a block of 512 gives eight calls, while one of
// 100 would run from 64 to 128, past the end.
template <typename Process>
void runStereo64 (benchmark::State& state, Process&& process)
{
    std::array<float, skbench::blockSize> left {}, right {};
    for (auto _ : state)
    {
        left = skbench::input();
        right = skbench::input();
        for (int s = 0; s < skbench::blockSize; s += 64)
            process (left.data() + s, right.data() + s, 64);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
    }
    state.SetItemsProcessed ((int64_t) state.iterations() * skbench::blockSize);
}

void UlmaroomPlate1Fast (benchmark::State& state)
{
    auto p = std::make_unique<SK_PlateReverb>();
    // Set ahead of the sample rate and the tone and low-cut setters, so that they already run with
    // the flag in place.
    p->fastFilters = true;
    p->setSampleRate (48000.0);
    // These settings differ from UlmaroomPlate1 (decay gain 0.5 against 0.7, tone 16000 against
    // 8000, mid gain 0 against 2), and so does the slice length. The gap between the two results
    // is therefore not the effect of fastFilters alone.
    p->setDecayGain (0.5f);
    p->setModulation (0.25f);
    p->setMidGain (0.0f);
    p->setTone (16000.0f);
    p->setLowCut (100.0f);
    runStereo64 (state, [&] (float* l, float* r, int n) { p->processBlock (l, r, 1.0f, n); });
}
BENCHMARK (UlmaroomPlate1Fast);

void UlmaroomPlate2Fast (benchmark::State& state)
{
    auto p = std::make_unique<SK_Plate2Reverb>();
    // As in UlmaroomPlate1Fast, the flag comes first, and the decay, tone, mid gain, modulation
    // and low cut all differ from the plain UlmaroomPlate2 run.
    p->fastFilters = true;
    p->setRandomSeed (1);
    p->setSampleRate (48000.0);
    p->setDecay (0.5f);
    p->setTone (16000.0f);
    p->setMidGain (0.0f);
    p->setModulation (0.25f);
    p->setLowCut (100.0f);
    runStereo64 (state, [&] (float* l, float* r, int n) { p->process (l, r, 1.0f, n); });
}
BENCHMARK (UlmaroomPlate2Fast);
}
