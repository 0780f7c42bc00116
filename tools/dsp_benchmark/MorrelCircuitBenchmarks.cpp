/*
 * Times the Morrel circuit at three levels: single stages, the whole amp chain, and the chain's
 * set-up. Per-sample benchmarks go through runMorrel and block benchmarks through runMorrelBlocks,
 * and both publish a per_sample counter so the two forms can be compared directly. The sample rate
 * comes from the first benchmark argument through rateOf. Apart from MorrelAmpChainPrepare,
 * objects are prepared and given their controls before the timed loop. Sample and block versions
 * of a stage use the same control values, so a difference between them comes from the way they are
 * called.
 */
#include "BenchmarkSignals.h"

#include "MorrelAmpChain.h"
#include <xmmintrin.h>
#include "MorrelDiodes.h"
#include "MorrelGateUnit.h"

#include <algorithm>
#include <array>

// Dravik Morrel circuit: one channel, one call per sample, at the host rate
// (44.1 kHz) and at 4x in HQ (176.4 kHz). "per_sample" is the time of one call.
namespace
{
// Adds the per_sample counter to runPerSample. The invariant-rate flag multiplies the 4096 samples
// by the iteration count and divides by the time, and kInvert turns that into time per sample: a
// pass of 409.6 microseconds reads as 100 ns.
template <typename Step>
void runMorrel (benchmark::State& state, Step&& step)
{
    skbench::runPerSample (state, step);
    state.counters["per_sample"] = benchmark::Counter ((double) skbench::blockSize,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Reads argument 0, so a benchmark that calls this must be registered with at least one Arg.
double rateOf (const benchmark::State& state) { return (double) state.range (0); }

// One set of controls for all the chain benchmarks, so that the sample, block, warm and stereo
// figures describe the same settings. The callers run it after prepare.
void setControls (MorrelAmpChain& chain)
{
    chain.setBoost (0.6f);
    chain.setGain (0.7f);
    chain.setToneControls (0.4f, 0.6f);
    chain.setHmControls (0.3f, 0.6f, 0.5f);
    chain.setMix (0.5f);
    chain.setMasterLevel (0.8f);
}

void MorrelBoostStageSample (benchmark::State& state)
{
    MorrelBoostStage stage;
    stage.prepare (rateOf (state));
    stage.setBoost (0.6f);
    runMorrel (state, [&] (float x) { return stage.processSample (x); });
}

void MorrelPreampStageSample (benchmark::State& state)
{
    MorrelPreampStage stage;
    stage.prepare (rateOf (state));
    stage.setGain (0.7f);
    stage.toneCircuit.setControls (0.4f, 0.6f);
    runMorrel (state, [&] (float x) { return stage.processSample (x); });
}

void MorrelToneCircuitSample (benchmark::State& state)
{
    MorrelToneCircuit tone;
    tone.setSampleRate (rateOf (state));
    tone.setControls (0.4f, 0.6f);
    runMorrel (state, [&] (float x) { return tone.processSample (x); });
}

void MorrelOutputNetworkSample (benchmark::State& state)
{
    MorrelOutputNetwork network;
    network.setSampleRate (rateOf (state));
    runMorrel (state, [&] (float x) { return (float) network.processSample (x); });
}

void MorrelHmStageSample (benchmark::State& state)
{
    MorrelHmStage stage;
    stage.prepare (rateOf (state));
    stage.setControls (0.3f, 0.6f, 0.5f, 1.0f);
    runMorrel (state, [&] (float x) { return stage.processSample (x); });
}

void MorrelHmStageWarmSample (benchmark::State& state)
{
    MorrelHmStage stage;
    stage.prepare (rateOf (state));
    // At stage level the warm form takes two steps: the flag here and the call to
    // processSampleWarm below. At chain level setHmWarm is enough, and the call stays
    // processSample or processBlock.
    stage.setWarm (true);
    stage.setControls (0.3f, 0.6f, 0.5f, 1.0f);
    runMorrel (state, [&] (float x) { return stage.processSampleWarm (x); });
}

void MorrelAsymmetricClipperSample (benchmark::State& state)
{
    SK_AsymmetricClipper clipper;
    clipper.prepare (rateOf (state));
    clipper.setDiodes (morrel::toModel (morrel::standardDiode), morrel::seriesDiode());
    // The input stays within about 0.925 (0.6 + 0.3 + 0.025), so the factor of 4 drives the
    // clipper with up to about 3.7.
    runMorrel (state, [&] (float x) { return clipper.processSample (4.0f * x); });
}

void MorrelAmpChainSample (benchmark::State& state)
{
    MorrelAmpChain chain;
    chain.prepare (rateOf (state));
    setControls (chain);
    runMorrel (state, [&] (float x) { return chain.processSample (x); });
}

void MorrelAmpChainWarmSample (benchmark::State& state)
{
    MorrelAmpChain chain;
    chain.prepare (rateOf (state));
    setControls (chain);
    chain.setHmWarm (true);
    runMorrel (state, [&] (float x) { return chain.processSample (x); });
}

void MorrelAmpChainWithReturnSample (benchmark::State& state)
{
    MorrelAmpChain chain;
    chain.prepare (rateOf (state));
    setControls (chain);
    // The return signal is simply the input at half level, computed inside the timed lambda.
    runMorrel (state, [&] (float x) { return chain.processSampleWithReturn (x, 0.5f * x); });
}

// The processor's way: whole blocks (512 samples) through processBlock.
template <typename Block>
void runMorrelBlocks (benchmark::State& state, Block&& block)
{
    const auto& in = skbench::input();
    std::array<float, 512> buffer {};

    for (auto _ : state)
    {
        // Eight blocks of 512 make up the 4096 input samples. The buffer size must divide the
        // input size exactly, or the last copy would read past the end of the input.
        for (size_t start = 0; start < in.size(); start += buffer.size())
        {
            // The block call works on the buffer in place, so it is refilled from the shared input
            // each time; otherwise later passes would process their own output. The copy is
            // included in the measured time.
            std::copy (in.begin() + (long) start, in.begin() + (long) (start + buffer.size()), buffer.begin());
            block (buffer.data(), (int) buffer.size());
            benchmark::DoNotOptimize (buffer.data());
        }
    }

    state.SetItemsProcessed ((int64_t) state.iterations() * skbench::blockSize);
    state.counters["per_sample"] = benchmark::Counter ((double) skbench::blockSize,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void MorrelAmpChainBlock (benchmark::State& state)
{
    MorrelAmpChain chain;
    chain.prepare (rateOf (state));
    setControls (chain);
    runMorrelBlocks (state, [&] (float* x, int n) { chain.processBlock (x, n); });
}

void MorrelAmpChainWarmBlock (benchmark::State& state)
{
    MorrelAmpChain chain;
    chain.prepare (rateOf (state));
    setControls (chain);
    chain.setHmWarm (true);
    runMorrelBlocks (state, [&] (float* x, int n) { chain.processBlock (x, n); });
}

// Two channels side by side, as the processor runs them; per sample and channel.
// Denormals flushed, as in the processor.
void MorrelAmpChainStereoBlock (benchmark::State& state)
{
    // The control register belongs to the thread, so its old value is kept and put back after the
    // run; otherwise later benchmarks would inherit the denormal setting. In 0x8040, bit 0x8000
    // flushes denormal results to zero and bit 0x0040 treats denormal inputs as zero.
    const auto mxcsr = _mm_getcsr();
    _mm_setcsr (mxcsr | 0x8040);
    MorrelAmpChain left, right;
    left.prepare (rateOf (state));
    setControls (left);
    // Copied after prepare and setControls, so both channels start in the same state without a
    // second set-up.
    right = left;
    std::array<float, 512> other {};

    runMorrelBlocks (state, [&] (float* x, int n)
    {
        // Taken before processBlocks receives x, so both channels start from the same samples.
        std::copy (x, x + n, other.begin());
        MorrelAmpChain::processBlocks (left, x, nullptr, right, other.data(), nullptr, n);
        benchmark::DoNotOptimize (other.data());
    });
    _mm_setcsr (mxcsr);
    // Replaces the counter that runMorrelBlocks has just set, so it must come after that call. Two
    // channels make 8192 samples per pass: 819.2 microseconds reads as 100 ns per sample and
    // channel. The items figure still counts 4096 frames per pass.
    state.counters["per_sample"] = benchmark::Counter ((double) skbench::blockSize * 2.0,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void MorrelBoostStageBlock (benchmark::State& state)
{
    MorrelBoostStage stage;
    stage.prepare (rateOf (state));
    stage.setBoost (0.6f);
    runMorrelBlocks (state, [&] (float* x, int n)
    {
        // The stage is fed at most maxBlock samples per call, and std::min shortens the last
        // piece: with a maxBlock of 200, a block of 512 would go in as 200, 200 and 112.
        for (int i = 0; i < n; i += MorrelBoostStage::maxBlock)
            stage.processBlock (x + i, std::min (MorrelBoostStage::maxBlock, n - i));
    });
}

void MorrelPreampStageBlock (benchmark::State& state)
{
    MorrelPreampStage stage;
    stage.prepare (rateOf (state));
    stage.setGain (0.7f);
    stage.toneCircuit.setControls (0.4f, 0.6f);
    runMorrelBlocks (state, [&] (float* x, int n)
    {
        for (int i = 0; i < n; i += MorrelPreampStage::maxBlock)
            stage.processBlock (x + i, std::min (MorrelPreampStage::maxBlock, n - i));
    });
}

void MorrelHmStageBlock (benchmark::State& state)
{
    MorrelHmStage stage;
    stage.prepare (rateOf (state));
    stage.setControls (0.3f, 0.6f, 0.5f, 1.0f);
    runMorrelBlocks (state, [&] (float* x, int n)
    {
        for (int i = 0; i < n; i += MorrelHmStage::maxBlock)
            stage.processBlock (x + i, std::min (MorrelHmStage::maxBlock, n - i));
    });
}

// The gate unit runs at the host rate only.
void MorrelGateUnitSample (benchmark::State& state)
{
    MorrelGateUnit gate;
    gate.prepare (rateOf (state));
    // Both switches are turned on before timing starts, and the same sample is passed for both
    // inputs below.
    gate.gateEnabled = gate.boostEnabled = true;
    gate.gate.threshold = 1.0e-3f;
    gate.boostAmp.gain = 1.5;
    runMorrel (state, [&] (float x) { return gate.processSample (x, x); });
}
}

// Begins without an arrow because it is pasted after "->" in the registrations below. It gives two
// runs, at 44100 and at 4 * 44100 = 176400.
#define SK_MORREL_RATES ArgName ("fs")->Arg (44100)->Arg (176400)
BENCHMARK (MorrelBoostStageSample)->SK_MORREL_RATES;
BENCHMARK (MorrelPreampStageSample)->SK_MORREL_RATES;
BENCHMARK (MorrelToneCircuitSample)->SK_MORREL_RATES;
BENCHMARK (MorrelOutputNetworkSample)->SK_MORREL_RATES;
BENCHMARK (MorrelHmStageSample)->SK_MORREL_RATES;
BENCHMARK (MorrelHmStageWarmSample)->SK_MORREL_RATES;
BENCHMARK (MorrelAsymmetricClipperSample)->SK_MORREL_RATES;
BENCHMARK (MorrelAmpChainSample)->SK_MORREL_RATES;
BENCHMARK (MorrelAmpChainWarmSample)->SK_MORREL_RATES;
BENCHMARK (MorrelAmpChainWithReturnSample)->SK_MORREL_RATES;
BENCHMARK (MorrelBoostStageBlock)->SK_MORREL_RATES;
BENCHMARK (MorrelPreampStageBlock)->SK_MORREL_RATES;
BENCHMARK (MorrelHmStageBlock)->SK_MORREL_RATES;
BENCHMARK (MorrelAmpChainBlock)->SK_MORREL_RATES;
BENCHMARK (MorrelAmpChainWarmBlock)->SK_MORREL_RATES;
BENCHMARK (MorrelAmpChainStereoBlock)->SK_MORREL_RATES;
BENCHMARK (MorrelGateUnitSample)->ArgName ("fs")->Arg (44100);
#undef SK_MORREL_RATES

// Set-up of one channel (diode solves and table builds), for the HQ switch.
static void MorrelAmpChainPrepare (benchmark::State& state)
{
    // Built once outside the loop, so the timing covers repeated prepare calls on the same chain
    // and not its construction.
    MorrelAmpChain chain;
    for (auto _ : state)
    {
        chain.prepare ((double) state.range (0));
        benchmark::DoNotOptimize (chain.preamp.clipperA.curve.data());
    }
}
BENCHMARK (MorrelAmpChainPrepare)->ArgName ("fs")->Arg (44100)->Arg (176400)->Unit (benchmark::kMillisecond);
