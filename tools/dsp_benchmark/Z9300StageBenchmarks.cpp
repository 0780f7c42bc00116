/*
 * Times the stages of an amplifier model one at a time, from pedal and equalisers to channels and
 * cabinet. Stages with a per-sample call go through skbench::runPerSample and the equalisers
 * through runPerChannel, while the cabinet has its own loop because it needs impulse responses and
 * a settling run before timing starts.
 */
#include "BenchmarkSignals.h"

#include "dsp/Z9300BoostChannel.h"
#include "dsp/Z9300DualCab.h"
#include "dsp/Z9300InputEq.h"
#include "dsp/Z9300NormalChannel.h"
#include "dsp/Z9300OutputEq.h"
#include "dsp/Z9300OverdrivePedal.h"


// Brontel Z9300 stages. Items are samples of one channel, except the dual
// cabinet, whose items are stereo frames.
namespace
{
// Whole-channel stages: the block is refilled from the shared input each time.
template <typename Process>
void runPerChannel (benchmark::State& state, int numChannels, Process&& process)
{
    // Allocated once, outside the timed loop. The item count ignores numChannels, so a caller
    // passing 2 would get the cost of both channels per item.
    juce::AudioBuffer<float> buffer (numChannels, skbench::blockSize);
    for (auto _ : state)
    {
        for (int c = 0; c < numChannels; ++c)
            buffer.copyFrom (c, 0, skbench::input().data(), skbench::blockSize);
        process (buffer);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.SetItemsProcessed ((int64_t) state.iterations() * skbench::blockSize);
}

void Z9300OverdrivePedalSample (benchmark::State& state)
{
    Z9300OverdrivePedal pedal;
    pedal.prepare (48000.0);
    pedal.setControls (4, 0.7f, 0.5f, 0.8f);
    pedal.powerSmoother.target = 1.0f;
    skbench::runPerSample (state, [&] (float x) { return pedal.processSample (x); });
}
BENCHMARK (Z9300OverdrivePedalSample);

void Z9300InputEqChannel (benchmark::State& state)
{
    Z9300InputEq eq;
    eq.prepare (48000.0);
    // Even bands are cut by 3 and odd ones raised by 4, so no band is left at zero gain.
    for (int b = 0; b < Z9300InputEq::numBands; ++b)
        eq.setBandGain (b, b % 2 ? 4.0 : -3.0);
    eq.powerSmoother.target = 1.0f;
    runPerChannel (state, 1, [&] (juce::AudioBuffer<float>& b) { eq.processChannel (b, 0); });
}
BENCHMARK (Z9300InputEqChannel);

void Z9300OutputEqChannel (benchmark::State& state)
{
    Z9300OutputEq eq;
    eq.prepare (48000.0);
    for (int b = 0; b < Z9300OutputEq::numBands; ++b)
        eq.setBandGain (b, 3.0);
    eq.powerSmoother.target = eq.inputTrim.target = eq.outputTrim.target = 1.0f;
    runPerChannel (state, 1, [&] (juce::AudioBuffer<float>& b) { eq.processChannel (b, 0); });
}
BENCHMARK (Z9300OutputEqChannel);

void Z9300NormalChannelSample (benchmark::State& state)
{
    Z9300NormalChannel ch;
    ch.prepare (96000.0);   // HQ: twice the host rate
    ch.crunch = state.range (0) != 0;
    ch.distAmp.gain = 20.0;
    ch.toneStack.setControls (0.5f, 0.5f, 0.5f);
    skbench::runPerSample (state, [&] (float x) { return ch.processSample (x); });
}
BENCHMARK (Z9300NormalChannelSample)->ArgName ("crunch")->Arg (0)->Arg (1);

void Z9300BoostChannelSample (benchmark::State& state)
{
    Z9300BoostChannel ch;
    // Doubled rate as in the normal channel. An item is one sample at 96 kHz, so a 48 kHz host
    // sample costs two items.
    ch.prepare (96000.0);
    ch.boostDistAmp.gain = 40.0;
    ch.toneStack.setControls (0.5f, 0.5f, 0.5f);
    ch.contour.setTargets (0.5, 0.3);
    skbench::runPerSample (state, [&] (float x) { return ch.processSample (x); });
}
BENCHMARK (Z9300BoostChannelSample);

void Z9300DualCabStereo (benchmark::State& state)
{
    constexpr double fs = 48000.0;
    const int block = (int) state.range (0);
    Z9300DualCab cab;
    cab.prepare (fs);
    cab.prepare (juce::dsp::ProcessSpec { fs, (juce::uint32) block, 2 });

    // Half-second responses, the longest the cabinet uses.
    for (auto* side : { &cab.cabA, &cab.cabB })
    {
        juce::AudioBuffer<float> ir (2, (int) (0.5 * fs));
        // Different seeds give the two cabinets different responses. The seed also runs on from
        // channel 0 to channel 1, so the channels differ as well.
        uint32_t seed = side == &cab.cabA ? 1u : 2u;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < ir.getNumSamples(); ++i)
            {
                // The unsigned product wraps modulo 2^32 by design. Dropping the low 8 bits leaves
                // 24, which a float holds exactly, and the scaling maps them to -0.5 up to just
                // below 0.5. The envelope's time constant is 0.05 * 48000 = 2400 samples, so it
                // has fallen to exp(-10) by the end.
                seed = seed * 1664525u + 1013904223u;
                ir.setSample (c, i, ((float) (seed >> 8) / 16777216.0f - 0.5f) * std::exp (-i / (0.05f * (float) fs)));
            }
        side->postImpulse (ir, fs);
        for (auto& p : side->powerSmoother) p.target = 1.0f;
    }
    for (auto& s : cab.blendSmoother) s.target = 0.4f;

    // Past the cross-fade into the new responses and the smoothers' settling.
    juce::AudioBuffer<float> buffer (2, block);
    // About one second of silence: 750 blocks of 64, or 93 blocks of 512 after the division
    // truncates.
    for (int i = 0; i < (int) fs / block; ++i)
    {
        buffer.clear();
        cab.process (buffer);
    }

    int offset = 0;
    for (auto _ : state)
    {
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, skbench::input().data() + offset, block);
        // Steps through the input so that successive blocks differ. The modulus keeps offset +
        // block inside the input, and needs blockSize to be larger than the biggest block
        // argument, 512; equal sizes would make it zero.
        offset = (offset + block) % (skbench::blockSize - block);
        cab.process (buffer);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.SetItemsProcessed ((int64_t) state.iterations() * block);
}
BENCHMARK (Z9300DualCabStereo)->ArgName ("block")->Arg (64)->Arg (512);
}
