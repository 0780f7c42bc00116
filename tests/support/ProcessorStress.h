#pragma once

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include "AllocationCounter.h"

#include <cmath>
#include <functional>

// Drives a processor the way an awkward host does: uneven block sizes (one
// sample, odd counts, the prepared maximum, a block larger than prepared),
// every parameter moved at random between blocks, silence, loud noise and
// damaged samples, at several rates and layouts. Made for the sanitizer
// builds, where a read past a buffer's end or an uninitialised lane shows up;
// in a plain build it checks that the output stays finite and that blocks
// within the prepared size allocate nothing.
namespace processorstress
{
    inline void fill (juce::AudioBuffer<float>& buffer, int n, juce::Random& random, int kind)
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        {
            auto* x = buffer.getWritePointer (ch);

            for (int i = 0; i < n; ++i)
            {
                switch (kind)
                {
                    case 0:  x[i] = 0.0f; break;
                    case 1:  x[i] = 4.0f * (random.nextFloat() - 0.5f); break;
                    case 2:  x[i] = 1.0e-39f; break;
                    default: x[i] = 0.3f * (random.nextFloat() - 0.5f); break;
                }
            }

            if (kind == 4 && n > 2)
            {
                x[n / 2] = std::numeric_limits<float>::quiet_NaN();
                x[n - 1] = std::numeric_limits<float>::infinity();
            }
        }
    }

    // afterMoves: a product's own choice after the random moves (e.g. a
    // setting whose values are not spread over the whole normalised range).
    template <typename Processor>
    using Tweak = std::function<void (Processor&, juce::Random&)>;

    template <typename Processor>
    void run (int numChannels, double sampleRate, int maxBlock, juce::int64 seed, int blocks = 300,
              const Tweak<Processor>& afterMoves = {})
    {
        SCOPED_TRACE (juce::String (numChannels) + " ch, " + juce::String (sampleRate) + " Hz, block "
                      + juce::String (maxBlock) + ", seed " + juce::String (seed));

        auto p = std::make_unique<Processor>();
        const auto layout = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        // the main buses set, any others (a side chain) kept as they are
        auto buses = p->getBusesLayout();

        if (buses.inputBuses.isEmpty() || buses.outputBuses.isEmpty())
            return;

        buses.inputBuses.getReference (0) = layout;
        buses.outputBuses.getReference (0) = layout;

        if (! p->setBusesLayout (buses))
            return;

        const int bufferChannels = juce::jmax (p->getTotalNumInputChannels(), p->getTotalNumOutputChannels());

        juce::Random random (seed);
        const auto& params = p->getParameters();

        for (auto* param : params)
            param->setValue (random.nextFloat());

        if (afterMoves)
            afterMoves (*p, random);

        p->setRateAndBufferSizeDetails (sampleRate, maxBlock);
        p->prepareToPlay (sampleRate, maxBlock);

        juce::AudioBuffer<float> buffer (bufferChannels, 2 * maxBlock + 7);
        juce::MidiBuffer midi;

        for (int b = 0; b < blocks; ++b)
        {
            const int choice = random.nextInt (10);
            const int n = choice == 0 ? 1
                        : choice == 1 ? maxBlock
                        : choice == 2 ? juce::jmax (1, maxBlock - 1)
                        : choice == 3 ? 2 * maxBlock + 7   // larger than prepared
                        : 1 + random.nextInt (maxBlock);

            if (random.nextInt (4) == 0 && ! params.isEmpty())
            {
                const int moves = 1 + random.nextInt (4);

                for (int k = 0; k < moves; ++k)
                {
                    auto* param = params[random.nextInt (params.size())];
                    const int how = random.nextInt (3);
                    param->setValue (how == 0 ? 0.0f : how == 1 ? 1.0f : random.nextFloat());
                }

                if (afterMoves)
                    afterMoves (*p, random);
            }

            const int kind = b < 20 ? 1 : random.nextInt (6);
            fill (buffer, n, random, kind);

            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), bufferChannels, n);
            std::size_t allocations = 0;
            {
                AllocationCounter counter;
                p->processBlock (view, midi);
                allocations = counter.count();
            }

            if (n <= maxBlock)
            {
                EXPECT_EQ (allocations, 0u) << "block " << b << " of " << n << " samples";
            }

            for (int ch = 0; ch < numChannels; ++ch)
                for (int i = 0; i < n; ++i)
                    ASSERT_TRUE (std::isfinite (view.getSample (ch, i))) << "block " << b << " sample " << i;
        }

        p->releaseResources();
    }

    // Rates, layouts and block sizes worth a sanitizer's look.
    template <typename Processor>
    void runAll (int blocks = 300, const Tweak<Processor>& afterMoves = {})
    {
        struct Case { int channels; double rate; int block; };
        constexpr Case cases[] = {
            { 2, 48000.0, 64 }, { 2, 44100.0, 512 }, { 2, 96000.0, 37 }, { 1, 48000.0, 256 },
            { 2, 22050.0, 1 }, { 2, 192000.0, 1024 }, { 2, 48000.0, 4099 }, { 1, 8000.0, 13 },
        };

        juce::int64 seed = 1;

        for (const auto& c : cases)
            run<Processor> (c.channels, c.rate, c.block, seed++, blocks, afterMoves);
    }
}
