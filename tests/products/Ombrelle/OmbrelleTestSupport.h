/*
 * Shared helpers for the Ombrelle tests: they create a prepared processor, set its parameters in
 * plain units, feed it repeatable signals and read back what it did. A typical test calls
 * prepared(), then setPlain(), then run() or its own processBlock() loop on a buffer from
 * fillSine() or fillPlucks(). The signals depend only on their arguments, so two processors can be
 * given identical input and compared sample by sample. The types at the end expose the write
 * positions of the output chain, stand in for a host's transport and count reports to a host.
 */
#pragma once

#include <gtest/gtest.h>

#include "SifteronAudioProcessor.h"

#include <cmath>
#include <memory>

namespace ombrelletest
{
    using namespace OmbrelleParameters;

    inline OmbrelleParameter& param (SifteronAudioProcessor& p, int index)   { return *p.getParameterAt (index); }

    // A host sets a plain value (what automation or a typed value does).
    inline void setPlain (SifteronAudioProcessor& p, int index, float plain)
    {
        // setValue() takes the normalised 0 to 1 value, so the plain value goes through the
        // parameter's own range first.
        auto& parameter = param (p, index);
        parameter.setValue (parameter.range.convertTo0to1 (plain));
    }

    inline std::unique_ptr<SifteronAudioProcessor> prepared (double rate = 48000.0, int block = 512)
    {
        auto p = std::make_unique<SifteronAudioProcessor>();
        p->prepareToPlay (rate, block);
        return p;
    }

    // offset is the index of the block's first sample in the whole signal; passing b * block keeps
    // the phase continuous across blocks. Each channel is shifted by 0.3 radians from the one
    // before, so swapped or merged channels are noticeable.
    inline void fillSine (juce::AudioBuffer<float>& buffer, double rate, int offset, double hz = 220.0, float level = 0.5f)
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (ch, i, level * (float) std::sin (juce::MathConstants<double>::twoPi * hz * (offset + i) / rate
                                                                  + 0.3 * ch));
    }

    // Plucked notes every 125 ms with a little seeded noise, different per channel.
    inline void fillPlucks (juce::AudioBuffer<float>& buffer, double rate, juce::int64 offset, uint32_t& noise)
    {
        constexpr double notes[] = { 196.0, 293.66, 246.94, 392.0, 164.81, 329.63, 220.0, 440.0 };

        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const juce::int64 n = offset + i;
            // At 48000 Hz a note lasts 6000 samples, so sample 6000 starts the second note, 293.66
            // Hz, and the eight notes repeat after one second.
            const juce::int64 period = (juce::int64) (rate * 0.125);
            const double t = (double) (n % period) / rate;
            const double hz = notes[(size_t) ((n / period) % 8)];
            const double env = std::exp (-t * 18.0);

            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            {
                // The unsigned product wraps, which is well defined, so a seed gives the same
                // noise on each run. The state advances once per channel and sample and is passed
                // by reference: keep the same variable between blocks, and expect another sequence
                // with another channel count.
                noise = noise * 1664525u + 1013904223u;
                // The upper 24 bits divided by 2^23 give 0 up to just under 2; minus 1 and times
                // 0.02 leaves noise from -0.02 to just under 0.02.
                const double white = ((double) (noise >> 8) / 8388608.0 - 1.0) * 0.02;
                const double phase = juce::MathConstants<double>::twoPi * hz * (1.0 + 0.003 * ch) * t;
                buffer.setSample (ch, i, (float) (env * (0.45 * std::sin (phase) + 0.15 * std::sin (2.0 * phase)) + white));
            }
        }
    }

    // Runs `blocks` blocks of a sine (or silence) through the processor.
    inline void run (SifteronAudioProcessor& p, int blocks, int block = 512, bool silent = false, int channels = 2)
    {
        juce::AudioBuffer<float> buffer (channels, block);
        juce::MidiBuffer midi;

        // The buffer is refilled for each block because processBlock() works in place. The sine
        // starts again at sample 0 with each call of run(), so two calls in a row are not one
        // continuous signal.
        for (int b = 0; b < blocks; ++b)
        {
            if (silent)
                buffer.clear();
            else
                fillSine (buffer, p.getHostSampleRate(), b * block);

            p.processBlock (buffer, midi);
        }
    }

    inline float peakOf (const SK_GrainRecorder& r)
    {
        // A recorder of length 0 gives a peak of 0.
        float peak = 0.0f;

        for (int i = 0; i < r.getLength(); ++i)
            peak = juce::jmax (peak, std::abs (r.getData()[i]));

        return peak;
    }

    // Where the output chain's stages stand: how far each has written.
    struct OmbrelleChainPositions
    {
        int smear, chords, plate;
    };
}

// Keeps a reference, so the processor must outlive this object.
class OmbrelleProcessorTestAccess
{
public:
    explicit OmbrelleProcessorTestAccess (SifteronAudioProcessor& p) : processor (p) {}

    ombrelletest::OmbrelleChainPositions positions() const
    {
        // One line stands for each stage: the first left smear stage, the first comb of the first
        // chord and the left plate line. The result is a copy, so positions() has to be called
        // again after more blocks have run.
        return { processor.smear.leftStages[0].writeIndex, processor.chords[0].combs[0].line.writeIndex,
                 processor.plate.lineL.writeIndex };
    }

private:
    SifteronAudioProcessor& processor;
};

namespace ombrelletest
{
    // A transport a test moves by hand.
    class TestPlayHead : public juce::AudioPlayHead
    {
    public:
        juce::Optional<PositionInfo> getPosition() const override
        {
            // An empty result is how a play head says that it has no position to offer.
            if (! present)
                return {};

            PositionInfo info;
            info.setBpm (bpm);
            info.setTimeSignature (TimeSignature { numerator, denominator });
            info.setTimeInSamples (timeInSamples);
            info.setPpqPosition (ppq);
            info.setIsPlaying (playing);
            return info;
        }

        bool present = true;
        double bpm = 120.0;
        int numerator = 4, denominator = 4;
        // Nothing advances by itself, and timeInSamples and ppq are independent: a test has to
        // move both. At 120 bpm and 48000 Hz one quarter note is 24000 samples, or 1.0 in ppq.
        juce::int64 timeInSamples = 0;
        double ppq = 0.0;
        bool playing = false;
    };

    // Counts what the processor reports to a host.
    struct HostReports : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override   { ++valueChanges; }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        // Counts the beginnings of gestures; their ends are not counted.
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestures; }

        int valueChanges = 0;
        int gestures = 0;
    };
}
