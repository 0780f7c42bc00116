#include "BenchmarkSignals.h"

#include "SK_Convolver.h"

#include <chrono>
#include <thread>
#include <vector>

// The library convolver beside juce::dsp::Convolution (non-uniform, 1024-sample
// head: the set-up the cabinets used before) on the same stereo responses.
// Arguments: response length in milliseconds, block size. Items are stereo
// frames at 48 kHz.
namespace
{
constexpr double fs = 48000.0;

juce::AudioBuffer<float> decayingNoise (int milliseconds)
{
    juce::AudioBuffer<float> ir (2, (int) (milliseconds * fs / 1000.0));
    uint32_t seed = 7u;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < ir.getNumSamples(); ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            ir.setSample (c, i, ((float) (seed >> 8) / 16777216.0f - 0.5f) * std::exp (-i / (0.05f * (float) fs)));
        }
    return ir;
}

template <typename Process>
void runStereo (benchmark::State& state, int block, Process&& process)
{
    juce::AudioBuffer<float> buffer (2, block);
    int offset = 0;
    for (auto _ : state)
    {
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, skbench::input().data() + offset, block);
        offset = (offset + block) % (skbench::blockSize - block);
        process (buffer);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.SetItemsProcessed ((int64_t) state.iterations() * block);
}

void ConvolverStereo (benchmark::State& state)
{
    const int block = (int) state.range (1);
    // Loaded before prepare, as a host restores state.
    SK_Convolver convolver;
    convolver.loadImpulse (decayingNoise ((int) state.range (0)), fs, SK_Convolver::Normalise::yes);
    convolver.prepare ({ fs, (juce::uint32) block, 2 });

    // Past the cross-fade into the new response.
    juce::AudioBuffer<float> warm (2, block);
    for (int i = 0; i < (int) (0.1 * fs) / block + 1; ++i)
        convolver.process (warm.getArrayOfWritePointers(), 2, block);

    runStereo (state, block, [&] (juce::AudioBuffer<float>& b) { convolver.process (b.getArrayOfWritePointers(), 2, block); });
}
BENCHMARK (ConvolverStereo)->ArgNames ({ "ms", "block" })->ArgsProduct ({ { 100, 500, 2000 }, { 64, 512 } });

// Prepared for blocks of 512, fed blocks that do not fill the head block
// ("short": 256 each) or that drift off its grid ("uneven"). Items are
// stereo frames at 48 kHz; a 0.5 s response.
void ConvolverStereoHostBlocks (benchmark::State& state)
{
    static const std::vector<int> pattern[] = { { 256 }, { 512, 300, 512, 1, 511, 512, 64 } };
    const auto& blocks = pattern[state.range (0)];
    SK_Convolver convolver;
    convolver.loadImpulse (decayingNoise (500), fs, SK_Convolver::Normalise::yes);
    convolver.prepare ({ fs, 512, 2 });

    juce::AudioBuffer<float> buffer (2, 512);
    for (int i = 0; i < (int) (0.1 * fs) / 512 + 1; ++i)
        convolver.process (buffer.getArrayOfWritePointers(), 2, 512);

    size_t k = 0;
    int offset = 0;
    int64_t frames = 0;
    for (auto _ : state)
    {
        const int block = blocks[k++ % blocks.size()];
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, skbench::input().data() + offset, block);
        offset = (offset + block) % (skbench::blockSize - 512);
        convolver.process (buffer.getArrayOfWritePointers(), 2, block);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        frames += block;
    }
    state.SetItemsProcessed (frames);
    state.SetLabel (state.range (0) == 0 ? "short" : "uneven");
}
BENCHMARK (ConvolverStereoHostBlocks)->ArgName ("pattern")->DenseRange (0, 1);

void JuceConvolutionStereo (benchmark::State& state)
{
    const int block = (int) state.range (1);
    juce::dsp::Convolution convolution (juce::dsp::Convolution::NonUniform { 1024 });
    convolution.prepare ({ fs, (juce::uint32) block, 2 });
    convolution.loadImpulseResponse (decayingNoise ((int) state.range (0)), fs,
                                     juce::dsp::Convolution::Stereo::yes,
                                     juce::dsp::Convolution::Trim::no,
                                     juce::dsp::Convolution::Normalise::yes);

    juce::AudioBuffer<float> buffer (2, block);
    juce::dsp::AudioBlock<float> audio (buffer);
    for (int tries = 0; tries < 5000 && convolution.getCurrentIRSize() == 0; ++tries)
    {
        convolution.process (juce::dsp::ProcessContextReplacing<float> (audio));
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    for (int i = 0; i < (int) (0.1 * fs) / block + 1; ++i)
        convolution.process (juce::dsp::ProcessContextReplacing<float> (audio));

    runStereo (state, block, [&] (juce::AudioBuffer<float>& b)
    {
        juce::dsp::AudioBlock<float> view (b);
        convolution.process (juce::dsp::ProcessContextReplacing<float> (view));
    });
}
BENCHMARK (JuceConvolutionStereo)->ArgNames ({ "ms", "block" })->ArgsProduct ({ { 100, 500, 2000 }, { 64, 512 } });
}

namespace
{
// Off the audio thread: preparing a new response (resampling, partitioning,
// transforming the response).
void ConvolverLoad (benchmark::State& state)
{
    SK_Convolver convolver;
    convolver.prepare ({ fs, 512, 2 });
    const auto ir = decayingNoise ((int) state.range (0));
    convolver.loadImpulse (ir, fs, SK_Convolver::Normalise::yes);
    for (auto _ : state)
        convolver.loadImpulse (ir, fs, SK_Convolver::Normalise::yes);
}
BENCHMARK (ConvolverLoad)->ArgName ("ms")->Arg (500)->Unit (benchmark::kMillisecond);
}

namespace
{
// The first loadImpulse of the process, on the calling thread: run it alone
// (--benchmark_filter=ConvolverFirstLoad) so no earlier load has set up
// FFTW's transforms.
void ConvolverFirstLoad (benchmark::State& state)
{
    SK_Convolver convolver;
    convolver.prepare ({ fs, 512, 2 });
    const auto ir = decayingNoise (500);
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        convolver.loadImpulse (ir, fs, SK_Convolver::Normalise::yes);
        state.SetIterationTime (std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
    }
}
BENCHMARK (ConvolverFirstLoad)->Iterations (1)->UseManualTime()->Unit (benchmark::kMillisecond);
}
