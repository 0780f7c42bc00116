/*
 * Gives the processor tests a view into the audio path and the files and signals they work with.
 * The access class wraps a live processor and hands out its smoother targets and DSP stages by
 * reference, so a test can change a setting, update the parameters and inspect the result without
 * rendering audio. The free functions locate the product's folders, write an impulse file, fill
 * buffers with a test signal and run silent blocks until values have settled.
 */
#pragma once

#include <gtest/gtest.h>

#include "Z9300AudioProcessor.h"

#include <cmath>

// Reaches the processor's audio-path members for the tests.
class Z9300ProcessorTestAccess
{
public:
    explicit Z9300ProcessorTestAccess (Z9300AudioProcessor& p) : processor (p) {}

    // Reads the smoother's goal, not its current value, so it is right as soon as the parameters
    // are updated.
    float inputGainTarget() const       { return processor.inputGain.target; }
    float outputGainTarget() const      { return processor.outputGain.target; }
    float powerTarget() const           { return processor.powerBlend.target; }
    void updateParameters()             { processor.updateParameters(); }
    // Dereferences the pointer, so the processor must already have created its oversampler.
    juce::dsp::Oversampling<float>& oversampler() { return *processor.oversampler; }
    bool firstPreparePending() const    { return processor.firstPreparePending; }

    SK_NoiseGate& gate (int c)                  { return processor.gate[c]; }
    Z9300OverdrivePedal& pedal (int c)          { return processor.pedal[c]; }
    // The amp channels in use (host-rate or HQ set).
    Z9300NormalChannel& channelA (int c)        { return processor.channelA[processor.ampSet][c]; }
    // The set is looked up at the time of the call. A reference taken before a switch between host
    // rate and HQ still points into the old set.
    Z9300BoostChannel& channelB (int c)         { return processor.channelB[processor.ampSet][c]; }
    Z9300InputEq& inputEq (int c)               { return processor.inputEq[c]; }
    Z9300OutputEq& outputEq (int c)             { return processor.outputEq[c]; }
    Z9300DualCab& dualCab()                     { return processor.dualCab; }
    double reverbRate() const                   { return processor.reverb.sampleRate; }

private:
    // Not owned; the processor must outlive this object.
    Z9300AudioProcessor& processor;
};

namespace z9300test
{
    inline SK_NewFloatParameter* param (Z9300AudioProcessor& p, int index)   { return p.getParameterAt (index); }

    // The product's presets folder in the test HOME.
    inline juce::File presetsFolder()
    {
        return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
                   .getChildFile ("Sonderik/Presets/Brontel Z9300");
    }

    inline juce::File impulseFolder()
    {
        return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
                   .getChildFile ("Sonderik/IRs/Brontel Z9300");
    }

    // A short decaying stereo impulse written as a WAV file.
    inline bool writeImpulseFile (const juce::File& file, double rate = 48000.0, int length = 2048)
    {
        file.getParentDirectory().createDirectory();
        // A JUCE file stream appends to an existing file, so old content has to go first.
        file.deleteFile();

        // The sign alternates while the level decays: 0.5 at sample 0, about -0.3 at sample 1 and
        // 0.18 at sample 200.
        juce::AudioBuffer<float> ir (2, length);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < length; ++i)
                ir.setSample (ch, i, (float) (std::exp (-i / 200.0) * (i % 2 == 0 ? 0.5 : -0.3)));

        juce::WavAudioFormat wav;
        // The writer takes over the stream. Its destructor completes the file on return, before
        // the caller can open it.
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file),
                                                                              rate, 2, 24, {}, 0));
        return writer != nullptr && writer->writeFromAudioSampleBuffer (ir, 0, length);
    }

    // A guitar-like test signal: decaying plucks of a few harmonics.
    inline void fillGuitarLike (juce::AudioBuffer<float>& buffer, double rate, juce::int64 offset)
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                // The offset is the count of samples already produced, so consecutive blocks join
                // without a jump.
                const auto t = (double) (offset + i) / rate;
                // Restarts every half second, having fallen to about 0.22. The harmonics sum to at
                // most 0.87, so the signal stays below full scale.
                const auto env = std::exp (-3.0 * std::fmod (t, 0.5));
                const auto v = 0.5 * std::sin (juce::MathConstants<double>::twoPi * 110.0 * t)
                             + 0.25 * std::sin (juce::MathConstants<double>::twoPi * 220.0 * t + 0.3 * ch)
                             + 0.12 * std::sin (juce::MathConstants<double>::twoPi * 330.0 * t);
                buffer.setSample (ch, i, (float) (env * v));
            }
    }

    // Runs blocks until every smoother has settled.
    inline void settle (Z9300AudioProcessor& p, int numChannels, int blockSize, int blocks = 40)
    {
        juce::AudioBuffer<float> buffer (numChannels, blockSize);
        juce::MidiBuffer midi;

        for (int b = 0; b < blocks; ++b)
        {
            // processBlock writes its output into this buffer, which would otherwise return as the
            // next input.
            buffer.clear();
            p.processBlock (buffer, midi);
        }
    }
}
