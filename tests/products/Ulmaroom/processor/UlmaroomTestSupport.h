/*
 * Shared helpers for the processor tests: an access class that reads and steers the processor's
 * internals, and free functions that set parameters, play blocks and move state in and out. Tests
 * usually prepare the processor, set values through param or setAlgorithm, call play so the audio
 * path runs, and then read back texts, energy or state. The state helpers go through the same
 * calls a host uses, so saving and loading are tested with their framing.
 */
#pragma once

#include <gtest/gtest.h>

#include "UlmaroomAudioProcessor.h"
#include "MessagePump.h"

#include <cmath>

// Reaches the processor's audio-path members for the tests.
class UlmaroomProcessorTestAccess
{
public:
    // Keeps a reference only, so the processor must outlive this object.
    explicit UlmaroomProcessorTestAccess (UlmaroomAudioProcessor& p) : processor (p) {}

    void updateParameters()                     { processor.updateParameters(); }
    int currentAlgorithm() const                { return processor.currentAlgorithm; }
    // Set 1 is the one in use while HQ is active and set 0 otherwise; the getters below pick their
    // set the same way.
    double engineRate() const                   { return processor.engineSets[processor.hqActive ? 1 : 0].getSampleRate(); }
    double roomRate() const                     { return processor.engineSets[processor.hqActive ? 1 : 0].roomReverb.sampleRate; }
    // The value the smoother is heading for, which can differ from the mix applied at this moment.
    float mixTarget() const                     { return processor.engineSets[processor.hqActive ? 1 : 0].mixSmoother.target; }
    bool isActive() const                       { return processor.isActive; }
    // Dereferenced directly, so the oversampler must already exist.
    juce::dsp::Oversampling<float>& oversampler() { return *processor.oversampler; }

    // Off: the dry share is not delayed by the HQ latency, as in renders
    // stored before it was.
    void alignDryWithLatency (bool on)          { processor.dryFollowsLatency = on; }

    // The two lane forms of the clip and DC blockers.
    static void clipAndDcBlockFourLanes (UlmaroomEngineSet& set, float* l, float* r, int n)  { set.processClipAndDcBlockersFourLanes (l, r, n); }
    static void clipAndDcBlockEightLanes (UlmaroomEngineSet& set, float* l, float* r, int n) { set.processClipAndDcBlockersEightLanes (l, r, n); }

    void setRandomSeeds (juce::int64 seed)
    {
        // Seeds both the normal and the HQ set, so a render that switches HQ part way stays
        // repeatable.
        for (auto& set : processor.engineSets)
            set.setRandomSeed (seed);
    }

    // Largest sample left in the Springy engine's two loop lines and its feedback.
    float springyLoopPeak() const
    {
        const auto& s = processor.engineSets[processor.hqActive ? 1 : 0].springyReverb;
        float peak = 0.0f;

        // Takes absolute values over the full buffers, whatever the read position, so 0 means
        // nothing is left in either line.
        for (const auto* line : { &s.line1, &s.line2 })
            for (const auto x : line->buffer)
                peak = std::max (peak, std::abs (x));

        return peak;
    }

private:
    UlmaroomAudioProcessor& processor;
};

namespace ulmaroomtest
{
    using namespace UlmaroomParameters;

    inline UlmaroomParameter* param (UlmaroomAudioProcessor& p, int index)   { return p.getParameterAt (index); }

    inline void setAlgorithm (UlmaroomAudioProcessor& p, int algorithm)
    {
        // Type holds the index divided by 100: algorithm 10 is stored as 0.1.
        param (p, ALGO)->setValue ((float) algorithm / 100.0f);
    }

    // A short decaying noise burst in both channels, the same for every caller.
    inline void fillBurst (juce::AudioBuffer<float>& buffer, juce::int64 offset, double rate, juce::int64 seed = 7)
    {
        // Seeded from the offset, so the same block at the same offset repeats exactly. The noise
        // depends on the block size too, since each call starts a new sequence.
        juce::Random random (seed + offset);

        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto t = (double) (offset + i) / rate;
            // The burst ends at 50 ms, 2400 samples at 48 kHz, by when the envelope has fallen to
            // about 0.14.
            const auto env = t < 0.05 ? std::exp (-40.0 * t) : 0.0;
            const auto l = (float) (0.5 * env * (random.nextFloat() * 2.0f - 1.0f));
            // Drawn even for a mono buffer, so the left channel gets the same noise with one
            // channel or two.
            const auto r = (float) (0.5 * env * (random.nextFloat() * 2.0f - 1.0f));
            buffer.setSample (0, i, l);

            if (buffer.getNumChannels() > 1)
                buffer.setSample (1, i, r);
        }
    }

    // Plays `blocks` blocks (a burst at the start of `burstFrom`, silence
    // otherwise) and returns the energy of both output channels.
    inline double play (UlmaroomAudioProcessor& p, int blocks, int block = 512, bool burst = false, juce::int64 start = 0)
    {
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        double energy = 0.0;

        for (int b = 0; b < blocks; ++b)
        {
            // The buffer still holds the last block's output, which would otherwise be fed back in
            // as input.
            buffer.clear();

            // A caller that continues a burst passes the samples already played as start, so that
            // the envelope carries on.
            if (burst)
                fillBurst (buffer, start + (juce::int64) b * block, p.getCurrentSampleRate());

            p.processBlock (buffer, midi);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block; ++i)
                    energy += (double) buffer.getSample (ch, i) * buffer.getSample (ch, i);
        }

        return energy;
    }

    inline juce::MemoryBlock stateOf (UlmaroomAudioProcessor& p)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        return block;
    }

    inline std::unique_ptr<juce::XmlElement> stateXml (UlmaroomAudioProcessor& p)
    {
        const auto block = stateOf (p);
        return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    }

    // The reverse of stateXml: frames the element the way a host would hand it over, then loads
    // it.
    inline void applyState (UlmaroomAudioProcessor& p, const juce::XmlElement& element)
    {
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (element, block);
        p.setStateInformation (block.getData(), (int) block.getSize());
    }

    // Raw normalised values in index order, so two snapshots can be compared with ==.
    inline std::vector<float> values (UlmaroomAudioProcessor& p)
    {
        std::vector<float> v;

        for (int i = 0; i < count; ++i)
            v.push_back (param (p, i)->getValue());

        return v;
    }
}
