#include "BenchmarkSignals.h"

#include "SK_AllpassChain.h"
#include "SK_FormantReverb.h"
#include "SK_FrequencyShifter.h"
#include "SK_HallReverb.h"
#include "SK_ModulatedTank.h"
#include "SK_ReverbLimiter.h"
#include "SK_RoomBReverb.h"
#include "SK_RoomReverb.h"
#include "SK_StereoDiffuser.h"

#include <array>
#include <memory>

// Ulmaroom engines and building blocks at 48 kHz. Items are stereo frames
// (one sample per channel), so the time per item is the cost per sample.
namespace
{
template <typename Process>
void runStereo (benchmark::State& state, Process&& process)
{
    std::array<float, skbench::blockSize> left {}, right {};
    for (auto _ : state)
    {
        left = skbench::input();
        right = skbench::input();
        process (left.data(), right.data(), skbench::blockSize);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
    }
    state.SetItemsProcessed ((int64_t) state.iterations() * skbench::blockSize);
}

void UlmaroomRoom (benchmark::State& state)
{
    auto r = std::make_unique<SK_RoomReverb>();
    r->setRandomSeed (1);
    r->setSampleRate (48000.0);
    r->setInputGain (0.25f);
    r->setSize (0.5f);
    r->setDecayTime (2000.0f);
    r->setDamping (0.5f);
    r->setModulation (0.5f);
    r->setLowCut (80.0f);
    runStereo (state, [&] (float* l, float* rr, int n) { r->process (l, rr, 1.0f, n); });
}
BENCHMARK (UlmaroomRoom);

void UlmaroomRoomB (benchmark::State& state)
{
    auto r = std::make_unique<SK_RoomBReverb>();
    r->setRandomSeed (1);
    r->setSampleRate (48000.0);
    r->setInputGain (0.25f);
    r->setSize (0.5f);
    r->setDecayTime (2000.0f);
    r->setDamping (0.5f);
    r->setModulation (0.5f);
    r->setLowCut (80.0f);
    runStereo (state, [&] (float* l, float* rr, int n) { r->process (l, rr, 1.0f, n); });
}
BENCHMARK (UlmaroomRoomB);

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
    s->oscillator.sampleRate = 48000.0;
    s->oscillator.frequency = 120.0f;
    s->oscillator.increment = (float) (s->oscillator.tableSize * 120.0 / 48000.0);
    skbench::runPerSample (state, [&] (float x) { s->processSample (x); return s->sumOut + s->differenceOut; });
}
BENCHMARK (UlmaroomFrequencyShifter);
}
