#pragma once

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

// A quarter of a second of input near the float limit (±3e38: finite, but
// any gain or square overflows), with every parameter swept, between plucked
// notes, in uneven blocks. No stage may let a non-finite value out, whatever
// finite input it gets, and 50 ms after the burst the output is finite and
// the processor plays on.
namespace hugeburst
{
    struct Outcome
    {
        int nonFiniteDuringBurst = 0;
        int nonFiniteAfter = 0;          // from 50 ms after the burst on
        double rmsLastSecond = 0.0;      // the final second of the normal input
    };

    inline float pluck (int i, int ch, double rate)
    {
        const double t = std::fmod ((double) i / rate, 0.4);
        return (float) (0.4 * std::exp (-6.0 * t) * std::sin (juce::MathConstants<double>::twoPi * (ch == 0 ? 110.0 : 164.8) * t));
    }

    // burst: false gives the control run (the same settings and notes, no burst).
    template <typename Processor>
    Outcome run (int numChannels, double rate, int maxBlock, juce::int64 seed, bool burst = true)
    {
        Outcome outcome;
        auto p = std::make_unique<Processor>();
        auto buses = p->getBusesLayout();
        const auto layout = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        buses.inputBuses.getReference (0) = layout;
        buses.outputBuses.getReference (0) = layout;
        EXPECT_TRUE (p->setBusesLayout (buses));

        const int bufferChannels = juce::jmax (p->getTotalNumInputChannels(), p->getTotalNumOutputChannels());
        p->setRateAndBufferSizeDetails (rate, maxBlock);
        p->prepareToPlay (rate, maxBlock);

        const int before = (int) (0.5 * rate), burstLength = (int) (0.25 * rate), after = (int) (2.0 * rate);
        const int grace = (int) (0.05 * rate);
        const int total = before + burstLength + after;
        const auto& params = p->getParameters();
        juce::Random random (seed), signs (seed + 1);
        juce::Array<float> start, speed;

        for (int k = 0; k < params.size(); ++k)
        {
            start.add (random.nextFloat());
            speed.add (0.5f + 3.0f * random.nextFloat());   // sweeps per second
        }

        juce::AudioBuffer<float> buffer (bufferChannels, maxBlock);
        juce::MidiBuffer midi;
        double sumSquares = 0.0;
        int squares = 0;

        for (int position = 0; position < total;)
        {
            const int n = juce::jmin (total - position, 1 + random.nextInt (maxBlock));
            // Every parameter moves while the burst lasts, then stays.
            const double t = (double) juce::jlimit (before, before + burstLength, position) / rate;

            for (int k = 0; k < params.size(); ++k)
            {
                const auto sweep = std::fmod (start[k] + speed[k] * t, 2.0);
                params[k]->setValue ((float) (sweep < 1.0 ? sweep : 2.0 - sweep));
            }

            buffer.clear();

            for (int ch = 0; ch < p->getTotalNumInputChannels(); ++ch)
                for (int i = 0; i < n; ++i)
                {
                    const int at = position + i;
                    const bool huge = burst && at >= before && at < before + burstLength;
                    const auto sign = signs.nextBool() ? 1.0f : -1.0f;
                    buffer.setSample (ch, i, huge ? sign * 3.0e38f : pluck (at, ch, rate));
                }

            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), bufferChannels, n);
            p->processBlock (view, midi);

            for (int ch = 0; ch < p->getTotalNumOutputChannels(); ++ch)
                for (int i = 0; i < n; ++i)
                {
                    const int at = position + i;
                    const auto y = view.getSample (ch, i);
                    const bool finite = std::isfinite (y);

                    if (at >= before && at < before + burstLength)
                        outcome.nonFiniteDuringBurst += finite ? 0 : 1;
                    else if (at >= before + burstLength + grace)
                        outcome.nonFiniteAfter += finite ? 0 : 1;

                    if (at >= total - (int) rate && finite)
                    {
                        sumSquares += (double) y * y;
                        ++squares;
                    }
                }

            position += n;
        }

        outcome.rmsLastSecond = squares > 0 ? std::sqrt (sumSquares / squares) : 0.0;
        p->releaseResources();
        return outcome;
    }

    // Rates, layouts and seeds; each against its control run.
    template <typename Processor>
    void runAll()
    {
        struct Case { int channels; double rate; int block; juce::int64 seed; };
        constexpr Case cases[] = {
            { 2, 44100.0, 512, 1 }, { 2, 44100.0, 64, 2 }, { 1, 44100.0, 256, 3 },
            { 2, 44100.0, 1024, 4 }, { 2, 48000.0, 128, 5 }, { 2, 96000.0, 333, 6 },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.channels) + " ch, " + juce::String (c.rate) + " Hz, blocks up to "
                          + juce::String (c.block) + ", seed " + juce::String (c.seed));
            const auto hit = run<Processor> (c.channels, c.rate, c.block, c.seed);
            const auto control = run<Processor> (c.channels, c.rate, c.block, c.seed, false);

            EXPECT_EQ (hit.nonFiniteDuringBurst, 0);
            EXPECT_EQ (hit.nonFiniteAfter, 0);

            // Played on: the last second sounds as it does without the burst.
            const auto levelDb = [] (double rms) { return juce::Decibels::gainToDecibels (rms, -200.0); };
            EXPECT_NEAR (levelDb (hit.rmsLastSecond), levelDb (control.rmsLastSecond), 3.0)
                << "with burst " << hit.rmsLastSecond << ", without " << control.rmsLastSecond;
        }
    }
}
