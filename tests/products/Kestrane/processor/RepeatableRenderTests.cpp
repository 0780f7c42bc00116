// What a bounce hears: the same session gives the same output, the dry share
// with HQ on is the input shifted by the reported latency, and a loop that an
// equaliser lifts past unity dies away once the input stops.
#include "KestraneTestSupport.h"

#include <vector>

using namespace kestranetest;

namespace
{
    using Values = std::vector<std::pair<int, float>>;   // row, normalised value

    struct Session
    {
        const char* name;
        Values values;
        bool hqOn;
    };

    const Session sessions[] {
        { "defaults", {}, false },
        { "diffusion 0.8", { { diffusion, 0.8f } }, false },
        { "modulated echo, smooth random", { { modAmount, 0.6f }, { lfoWave, 1.0f }, { modBoost, 1.0f } }, false },
        { "shimmer, reduced rate, pre-delay", { { shimmer, 0.7f }, { sampleRate, 0.5f }, { preDelay, 0.3f } }, false },
        { "HQ, diffusion 0.8, shimmer", { { diffusion, 0.8f }, { shimmer, 0.5f }, { modAmount, 0.5f } }, true },
    };

    enum class Restart { transportStart, reset, prepare };

    // Blocks of silence with the transport stopped for idleSeconds, then the
    // restart, then a second of the same noise with the transport playing.
    std::vector<float> bounce (const Session& session, double idleSeconds, Restart restart)
    {
        juce::ScopedNoDenormals noDenormals;
        constexpr double rate = 48000.0;
        constexpr int block = 480;

        KestraneAudioProcessor p;
        TestPlayHead head;
        p.setPlayHead (&head);

        for (const auto& [row, value] : session.values)
            param (p, row).setValue (value);
        param (p, hq).setValue (session.hqOn ? 1.0f : 0.0f);

        p.prepareToPlay (rate, block);

        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;

        for (int b = 0; b < (int) (idleSeconds * rate) / block; ++b)
        {
            buffer.clear();
            p.processBlock (buffer, midi);
        }

        if (restart == Restart::reset)
            p.reset();
        else if (restart == Restart::prepare)
            p.prepareToPlay (rate, block);

        head.playing = true;
        juce::Random random (99);
        std::vector<float> out;

        for (int b = 0; b < (int) rate / block; ++b)
        {
            fillNoise (buffer, random, 0.4f);
            p.processBlock (buffer, midi);

            for (int ch = 0; ch < 2; ++ch)
                out.insert (out.end(), buffer.getReadPointer (ch), buffer.getReadPointer (ch) + block);
        }

        return out;
    }
}

TEST (KestraneRepeatableRenders, TheSameSessionBouncesTheSameAfterAnyIdleTime)
{
    const std::pair<Restart, const char*> restarts[] { { Restart::transportStart, "transport start" },
                                                       { Restart::reset, "reset()" },
                                                       { Restart::prepare, "prepareToPlay" } };

    for (const auto& [restart, restartName] : restarts)
    {
        for (const auto& session : sessions)
        {
            SCOPED_TRACE (juce::String (session.name) + ", restarted by " + restartName);
            const auto first = bounce (session, 1.0, restart);
            const auto second = bounce (session, 3.3, restart);

            ASSERT_EQ (first.size(), second.size());
            size_t differing = 0;
            for (size_t i = 0; i < first.size(); ++i)
                differing += first[i] != second[i] ? 1 : 0;

            EXPECT_EQ (differing, 0u);
            EXPECT_GT (*std::max_element (first.begin(), first.end()), 0.01f);   // a bounce that says something
        }
    }
}

// With HQ on and Wet 0 the output is the input, at the Input level, delayed
// by exactly the latency the host is told: no share of it passes the
// oversampler. Mono layouts run no engine and pass the aligned input.
TEST (KestraneHqDry, WetZeroIsTheInputShiftedByTheReportedLatencyBitForBit)
{
    struct Case { double rate; int block; float inputLevel; bool mono; };

    for (const auto& c : { Case { 48000.0, 512, 1.0f, false }, Case { 44100.0, 64, 0.5f, false },
                           Case { 96000.0, 1, 1.0f, false },   Case { 48000.0, 333, 0.37f, false },
                           Case { 48000.0, 256, 1.0f, true } })
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, block " + juce::String (c.block) + (c.mono ? ", mono" : ""));
        juce::ScopedNoDenormals noDenormals;
        KestraneAudioProcessor p;
        const int channels = c.mono ? 1 : 2;

        if (c.mono)
        {
            ASSERT_TRUE (p.setBusesLayout ({ { juce::AudioChannelSet::mono() }, { juce::AudioChannelSet::mono() } }));
        }

        param (p, hq).setValue (1.0f);
        param (p, wet).setValue (0.0f);
        param (p, input).setValue (c.inputLevel);
        param (p, feedback).setValue (0.8f);
        p.prepareToPlay (c.rate, c.block);
        p.applyRequestedLatency();
        const int latency = p.getLatencySamples();
        ASSERT_GT (latency, 0);

        // Let the dry level's glide arrive, then compare a stretch of noise.
        const float level = param (p, input).getValue();
        const int frames = (int) (0.2 * c.rate);
        juce::AudioBuffer<float> buffer (channels, c.block);
        juce::MidiBuffer midi;
        juce::Random random (3);
        std::vector<std::vector<float>> in ((size_t) channels), out ((size_t) channels);

        for (int done = 0; done < 2 * frames; done += c.block)
        {
            fillNoise (buffer, random, 0.5f);
            for (int ch = 0; ch < channels; ++ch)
                in[(size_t) ch].insert (in[(size_t) ch].end(), buffer.getReadPointer (ch), buffer.getReadPointer (ch) + c.block);

            p.processBlock (buffer, midi);

            for (int ch = 0; ch < channels; ++ch)
                out[(size_t) ch].insert (out[(size_t) ch].end(), buffer.getReadPointer (ch), buffer.getReadPointer (ch) + c.block);
        }

        for (int ch = 0; ch < channels; ++ch)
        {
            size_t differing = 0;
            for (size_t i = (size_t) frames; i < out[(size_t) ch].size(); ++i)
            {
                const float expected = c.mono ? in[(size_t) ch][i - (size_t) latency]
                                              : level * in[(size_t) ch][i - (size_t) latency];
                differing += out[(size_t) ch][i] != expected ? 1 : 0;
            }
            EXPECT_EQ (differing, 0u) << "channel " << ch;
        }
    }
}

// An equaliser gain at its maximum lifted the loop past unity: the echo
// screamed on in silence. Once the input stops the tail dies away, at every
// equaliser gain, with Feedback at 50 % and one step below its maximum.
TEST (KestraneLoopGuard, TailDiesAwayInSilenceAtEveryEqualiserGain)
{
    for (const int gainRow : { eqGain, eqLowGain, eqMidGain, eqHighGain })
    {
        for (const float feedbackValue : { 0.5f, 0.99f })
        {
            SCOPED_TRACE (juce::String (table[(size_t) gainRow].name) + ", feedback " + juce::String (feedbackValue));
            juce::ScopedNoDenormals noDenormals;
            KestraneAudioProcessor p;
            param (p, gainRow).setValue (1.0f);
            param (p, feedback).setValue (feedbackValue);
            p.prepareToPlay (48000.0, 512);

            juce::AudioBuffer<float> buffer (2, 512);
            juce::MidiBuffer midi;
            juce::Random random (5);
            float loudest = 0.0f, lastSecond = 0.0f;
            const int blocksPerSecond = 48000 / 512;

            for (int b = 0; b < 31 * blocksPerSecond; ++b)
            {
                if (b < blocksPerSecond)
                    fillNoise (buffer, random, 0.3f);
                else
                    buffer.clear();

                p.processBlock (buffer, midi);
                const float peak = std::max (buffer.getMagnitude (0, 0, 512), buffer.getMagnitude (1, 0, 512));
                ASSERT_TRUE (std::isfinite (peak));
                loudest = std::max (loudest, peak);

                if (b >= 30 * blocksPerSecond)
                    lastSecond = std::max (lastSecond, peak);
            }

            EXPECT_LT (loudest, 100.0f);       // +40 dBFS: never a runaway
            EXPECT_LT (lastSecond, 1.0e-6f);   // -120 dBFS after 30 s of silence
        }
    }
}
