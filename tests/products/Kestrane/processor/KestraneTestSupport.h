/*
 * Shared helpers that let the processor tests drive a KestraneAudioProcessor without a host and
 * look inside it. A test sets parameters by row, feeds blocks of noise, optionally under a play
 * head whose tempo it controls, and then reads the engine's values through the access class. The
 * helpers keep no state between calls.
 */
#pragma once

#include <gtest/gtest.h>

#include "KestraneAudioProcessor.h"

#include <cmath>

// Reaches the processor's audio-path members for the tests.
class KestraneProcessorTestAccess
{
public:
    // Holds a reference only. A temporary will do, as in echoMs(), because engine() returns a
    // reference into the processor, which has to outlive its use.
    explicit KestraneProcessorTestAccess (KestraneAudioProcessor& p) : processor (p) {}

    juce::dsp::Oversampling<float>& oversampler()   { return *processor.oversampler; }
    SK_KestraneEngine& engine()                     { return processor.engine; }
    double lastTempoActedOn() const                 { return processor.lastTempoActedOn; }

private:
    KestraneAudioProcessor& processor;
};

namespace kestranetest
{
    using namespace KestraneParameters;

    inline SK_NewFloatParameter& param (KestraneAudioProcessor& p, int row)   { return *p.getParameterAt (row); }

    inline juce::File presetsFolder()
    {
        return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
                   .getChildFile ("Sonderik/Presets/Kestrane");
    }

    inline juce::File settingsFile()
    {
        return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
                   .getChildFile ("Sonderik/Settings/Kestrane.sks");
    }

    // A play head with a tempo the test sets (optionally none at all).
    struct TestPlayHead : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            if (! hasPosition)
                return {};

            PositionInfo info;
            info.setBpm (bpm);
            // The 3/4 bar is unlike a whole note. A synced rate of 1/1 is expected to last four
            // quarters, 2 s at 120, so a mix-up of the two would show.
            info.setTimeSignature (TimeSignature { 3, 4 });
            info.setIsPlaying (playing);
            return info;
        }

        double bpm = 120.0;
        bool hasPosition = true;
        bool playing = false;
    };

    inline void fillNoise (juce::AudioBuffer<float>& buffer, juce::Random& random, float level = 0.3f)
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (ch, i, level * (2.0f * random.nextFloat() - 1.0f));
    }

    inline void runBlocks (KestraneAudioProcessor& p, int blocks, int size = 256, int channels = 2)
    {
        juce::AudioBuffer<float> buffer (channels, size);
        juce::MidiBuffer midi;
        // The fixed seed makes each call with the same sizes send the same noise.
        juce::Random random (7);

        for (int b = 0; b < blocks; ++b)
        {
            fillNoise (buffer, random);
            p.processBlock (buffer, midi);
        }
    }

    // Echo time in ms as the engine holds it.
    inline float echoMs (KestraneAudioProcessor& p)
    {
        return KestraneProcessorTestAccess (p).engine().echoTimeMs.load();
    }
}
