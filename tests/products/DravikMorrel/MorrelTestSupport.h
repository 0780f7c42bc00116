/*
 * Shared helpers for the Morrel tests: access to the processor's private audio path, test signals,
 * measurements and state round trips. The signal makers take a running sample offset, so callers
 * that render block by block get one unbroken signal. The state helpers go through the same get
 * and set calls a host uses. Everything works on a processor owned by the test.
 */
#pragma once

#include <gtest/gtest.h>

#include "MorrelAudioProcessor.h"
#include "MessagePump.h"

#include <cmath>

// Reaches the processor's audio-path members for the tests.
class MorrelProcessorTestAccess
{
public:
    // Keeps only a reference, so the processor must outlive this object.
    explicit MorrelProcessorTestAccess (MorrelAudioProcessor& p) : processor (p) {}

    void updateParameters()                     { processor.updateParameters(); }
    MorrelPostEq& postEq (int c)                { return processor.postEq[c]; }
    MorrelGateUnit& gateUnit (int c)            { return processor.gateUnit[c]; }
    // Looks up the active amp set at the time of the call; a reference kept across a set change
    // would point at the other set's chain.
    MorrelAmpChain& ampChain (int c)            { return processor.ampChain[processor.ampSet][c]; }
    // Dereferenced without a check, as is the loop oversampler, so both must exist by the time
    // they are asked for.
    juce::dsp::Oversampling<float>& mainOversampler() { return *processor.mainOversampler; }
    juce::dsp::Oversampling<float>& loopOversampler() { return *processor.loopOversampler; }
    float inputGain() const                     { return processor.inputGain; }
    // Where the power fade is heading, not the level it has reached.
    float powerTarget() const                   { return processor.powerSmoother.target; }
    bool fxLoopEnabled() const                  { return processor.fxLoopEnabled; }
    int cabinetIndex() const                    { return processor.cabinetIndex; }

private:
    MorrelAudioProcessor& processor;
};

namespace morreltest
{
    using namespace MorrelParameters;

    inline SK_NewFloatParameter* param (MorrelAudioProcessor& p, int index)   { return p.getParameterAt (index); }

    // Sets a plain value as a host would (no notification needed here).
    inline void setPlain (MorrelAudioProcessor& p, int index, float plainValue)
    {
        auto* parameter = param (p, index);
        // setValue takes 0..1, so the plain value is mapped through the range first: 12 dB in
        // -24..24 becomes 0.75.
        parameter->setValue (parameter->range.convertTo0to1 (plainValue));
    }

    // The stages that colour the sound switched off: what remains is the gains,
    // the gate and the post EQ.
    inline void powerAndCabinetOff (MorrelAudioProcessor& p)
    {
        setPlain (p, POWER, 0.0f);
        setPlain (p, CABPOW, 0.0f);
    }

    // Writes only the first channels; any others keep their content, so callers clear the buffer
    // first. Passing the block's start as offset keeps the phase continuous from block to block.
    inline void fillSine (juce::AudioBuffer<float>& buffer, int channels, double frequency, double rate,
                          juce::int64 offset, float amplitude = 0.25f)
    {
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (ch, i, amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency
                                                                         * (double) (offset + i) / rate));
    }

    // A plucked 110 Hz note with two harmonics, struck again every half second and decaying to exp
    // (-1.5), about 0.22, before the next. The second harmonic is shifted by 0.3 rad per channel,
    // so left and right differ and swapped channels would show. The peak stays below 0.5 * 0.85 =
    // 0.425.
    inline void fillGuitarLike (juce::AudioBuffer<float>& buffer, int channels, double rate, juce::int64 offset)
    {
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                const auto t = (double) (offset + i) / rate;
                const auto env = std::exp (-3.0 * std::fmod (t, 0.5));
                const auto v = 0.5 * std::sin (juce::MathConstants<double>::twoPi * 110.0 * t)
                             + 0.25 * std::sin (juce::MathConstants<double>::twoPi * 220.0 * t + 0.3 * ch)
                             + 0.1 * std::sin (juce::MathConstants<double>::twoPi * 330.0 * t);
                buffer.setSample (ch, i, (float) (0.5 * env * v));
            }
    }

    // Gain in dB of a sine of the given frequency through the processor (both
    // main channels, after a settling second), measured on channel 0.
    inline double sineGainDb (MorrelAudioProcessor& p, double frequency, double rate = 48000.0, int block = 512)
    {
        juce::AudioBuffer<float> buffer (p.getTotalNumInputChannels(), block);
        juce::MidiBuffer midi;
        double inSquares = 0.0, outSquares = 0.0;
        // Whole blocks only: at 48 kHz and 512 samples each part is 93 blocks, or 47616 samples,
        // just under a second.
        const int settle = (int) rate / block, measure = (int) rate / block;

        for (int b = 0; b < settle + measure; ++b)
        {
            buffer.clear();
            fillSine (buffer, juce::jmin (2, buffer.getNumChannels()), frequency, rate, (juce::int64) b * block);

            // The input has to be summed before processBlock, which overwrites the buffer with the
            // output.
            if (b >= settle)
                for (int i = 0; i < block; ++i)
                    inSquares += (double) buffer.getSample (0, i) * buffer.getSample (0, i);

            p.processBlock (buffer, midi);

            if (b >= settle)
                for (int i = 0; i < block; ++i)
                    outSquares += (double) buffer.getSample (0, i) * buffer.getSample (0, i);
        }

        // A ratio of squares, hence 10 and not 20: doubled amplitude gives 10 * log10 (4), about 6
        // dB.
        return 10.0 * std::log10 (outSquares / inSquares);
    }

    // Waits until the loader thread has handed the selected response to the
    // convolver, then plays silence until its cross-fade is over.
    inline bool waitForCabinet (MorrelAudioProcessor& p, int block = 512)
    {
        auto& cabinet = p.getCabinet();
        // Gives up after 5 seconds and returns false, so a loader that never finishes fails the
        // test instead of hanging it.
        const auto end = juce::Time::getMillisecondCounter() + 5000;

        while (cabinet.getLoadedIndex() != cabinet.getRequestedIndex())
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;

            juce::Thread::sleep (2);
        }

        juce::AudioBuffer<float> silence (p.getTotalNumInputChannels(), block);
        juce::MidiBuffer midi;

        // Covers at least 0.2 s: at 48 kHz, 9600 / 512 = 18 blocks, plus one for the remainder.
        for (int b = 0; b < (int) (p.getCurrentSampleRate() * 0.2) / block + 1; ++b)
        {
            silence.clear();
            p.processBlock (silence, midi);
        }

        return true;
    }

    inline juce::MemoryBlock stateOf (MorrelAudioProcessor& p)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        return block;
    }

    // Null if the chunk does not hold readable XML, so callers check it before relying on the
    // content. The caller owns the element and may edit it for applyState.
    inline std::unique_ptr<juce::XmlElement> stateXml (MorrelAudioProcessor& p)
    {
        const auto block = stateOf (p);
        return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    }

    // Takes the host's path, unlike loadPresetFile, so window size and HQ apply. copyXmlToBinary
    // writes a correct header each time; chunks with a broken one have to be built by hand.
    inline void applyState (MorrelAudioProcessor& p, const juce::XmlElement& element)
    {
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (element, block);
        p.setStateInformation (block.getData(), (int) block.getSize());
    }
}
