// The audio path: silence, the power bypass, HQ latency, real-time safety.
#include "Z9300TestSupport.h"
#include "AllocationCounter.h"

#include <thread>

using namespace Z9300Parameters;
using z9300test::param;

namespace
{
    std::unique_ptr<Z9300AudioProcessor> makeProcessor (bool mono, double rate, int block)
    {
        auto p = std::make_unique<Z9300AudioProcessor>();

        if (mono)
        {
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (juce::AudioChannelSet::mono());
            layout.outputBuses.add (juce::AudioChannelSet::mono());
            EXPECT_TRUE (p->setBusesLayout (layout));
        }

        p->prepareToPlay (rate, block);
        return p;
    }

}

TEST (Z9300SignalChain, SilenceStaysSilent)
{
    for (const bool mono : { false, true })
        for (const bool hq : { false, true })
            for (const bool everything : { false, true })
            {
                SCOPED_TRACE (juce::String (mono ? "mono" : "stereo") + (hq ? " HQ" : "") + (everything ? " all stages" : ""));
                auto p = makeProcessor (mono, 48000.0, 256);
                param (*p, HQ)->setValue (hq ? 1.0f : 0.0f);

                if (everything)
                    for (const auto index : { CAB, NGATEPOW, ODPOW, TEQPOW, EQFPOW, CRUNCH, CH, OD })
                        param (*p, index)->setValue (1.0f);

                param (*p, REVERB)->setValue (0.5f);

                juce::AudioBuffer<float> buffer (mono ? 1 : 2, 256);
                juce::MidiBuffer midi;
                float loudest = 0.0f;

                for (int b = 0; b < 400; ++b)
                {
                    buffer.clear();
                    p->processBlock (buffer, midi);
                    const auto peak = buffer.getMagnitude (0, 256);

                    // The default chain is exactly silent. The diode clippers of
                    // the pedal and the amp channels sit a hair off zero, which
                    // gives a start-up transient far below hearing that dies away.
                    if (! everything)
                    {
                        ASSERT_EQ (peak, 0.0f) << "block " << b;
                    }
                    else if (b >= 300)
                    {
                        ASSERT_LT (peak, 1.0e-6f) << "block " << b;
                    }

                    loudest = juce::jmax (loudest, peak);
                }

                EXPECT_LT (loudest, 1.0e-2f);   // below -40 dBFS
            }
}

TEST (Z9300SignalChain, PowerOffGivesMinusATenthOfTheInput)
{
    for (const bool mono : { false, true })
    {
        SCOPED_TRACE (mono ? "mono" : "stereo");
        auto p = makeProcessor (mono, 44100.0, 200);

        // Everything that colours the sound is on: POWER 0 must bypass it all
        // except the output stages, which are off.
        param (*p, POWER)->setValue (0.0f);
        param (*p, GAIN_N)->setValue (1.0f);
        param (*p, REVERB)->setValue (1.0f);
        param (*p, ODPOW)->setValue (0.0f);
        z9300test::settle (*p, mono ? 1 : 2, 200);

        juce::AudioBuffer<float> buffer (mono ? 1 : 2, 200), input;
        juce::MidiBuffer midi;

        for (int b = 0; b < 20; ++b)
        {
            z9300test::fillGuitarLike (buffer, 44100.0, b * 200);
            input.makeCopyOf (buffer);
            p->processBlock (buffer, midi);

            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                for (int i = 0; i < 200; ++i)
                    ASSERT_EQ (buffer.getSample (ch, i), -0.1f * input.getSample (ch, i))
                        << "channel " << ch << " sample " << i;
        }
    }
}

TEST (Z9300SignalChain, PowerOnChangesTheSound)
{
    auto p = makeProcessor (false, 48000.0, 256);
    param (*p, GAIN_N)->setValue (0.8f);
    z9300test::settle (*p, 2, 256);

    juce::AudioBuffer<float> buffer (2, 256), input;
    juce::MidiBuffer midi;
    double difference = 0.0;

    for (int b = 0; b < 20; ++b)
    {
        z9300test::fillGuitarLike (buffer, 48000.0, b * 256);
        input.makeCopyOf (buffer);
        p->processBlock (buffer, midi);

        for (int i = 0; i < 256; ++i)
            difference += std::abs (buffer.getSample (0, i) + 0.1f * input.getSample (0, i));
    }

    EXPECT_GT (difference, 1.0);
}

TEST (Z9300SignalChain, HqReportsTheOversamplerLatencyThenZero)
{
    auto p = makeProcessor (false, 48000.0, 512);
    Z9300ProcessorTestAccess access (*p);
    const auto expected = juce::roundToInt (access.oversampler().getLatencyInSamples());
    ASSERT_GT (expected, 0);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    buffer.clear();

    param (*p, HQ)->setValue (1.0f);
    p->processBlock (buffer, midi);
    EXPECT_EQ (p->getLatencySamples(), 0);      // told to the host from the message thread
    p->applyRequestedLatency();
    EXPECT_EQ (p->getLatencySamples(), expected);
    EXPECT_TRUE (p->isHqActive());

    param (*p, HQ)->setValue (0.0f);
    p->processBlock (buffer, midi);
    p->applyRequestedLatency();
    EXPECT_EQ (p->getLatencySamples(), 0);
    EXPECT_FALSE (p->isHqActive());
}

// With HQ the dry path is the input delayed by exactly the latency the host
// is told, whole samples, so a compensated parallel track lines up with it bit
// for bit; host blocks of any length.
TEST (Z9300SignalChain, HqPowerOffIsTheInputShiftedByTheReportedLatency)
{
    for (const bool mono : { false, true })
        for (const double rate : { 44100.0, 96000.0 })
        {
            SCOPED_TRACE (juce::String (mono ? "mono " : "stereo ") + juce::String (rate));
            const int channels = mono ? 1 : 2;
            auto p = makeProcessor (mono, rate, 256);
            param (*p, HQ)->setValue (1.0f);
            param (*p, POWER)->setValue (0.0f);
            z9300test::settle (*p, channels, 256);
            p->applyRequestedLatency();
            const int latency = p->getLatencySamples();
            ASSERT_GT (latency, 0);

            const int lengths[] = { 256, 17, 100, 1, 203 };
            std::vector<float> input[2], output[2];
            juce::AudioBuffer<float> storage (channels, 256);
            juce::MidiBuffer midi;

            for (int b = 0, position = 0; b < 40; ++b)
            {
                const int n = lengths[b % (int) std::size (lengths)];
                juce::AudioBuffer<float> buffer (storage.getArrayOfWritePointers(), channels, n);
                z9300test::fillGuitarLike (buffer, rate, position);

                for (int ch = 0; ch < channels; ++ch)
                    input[ch].insert (input[ch].end(), buffer.getReadPointer (ch), buffer.getReadPointer (ch) + n);

                p->processBlock (buffer, midi);

                for (int ch = 0; ch < channels; ++ch)
                    output[ch].insert (output[ch].end(), buffer.getReadPointer (ch), buffer.getReadPointer (ch) + n);

                position += n;
            }

            for (int ch = 0; ch < channels; ++ch)
                for (size_t i = 0; i < output[ch].size(); ++i)
                {
                    const float expected = i < (size_t) latency ? 0.0f : -0.1f * input[ch][i - (size_t) latency];
                    ASSERT_EQ (output[ch][i], expected) << "channel " << ch << " sample " << i;
                }
        }
}

TEST (Z9300SignalChain, OversizedBlocksAreProcessedInSlices)
{
    auto p = makeProcessor (false, 44100.0, 64);
    param (*p, POWER)->setValue (0.0f);
    z9300test::settle (*p, 2, 64);

    juce::AudioBuffer<float> buffer (2, 1000), input;
    juce::MidiBuffer midi;
    z9300test::fillGuitarLike (buffer, 44100.0, 0);
    input.makeCopyOf (buffer);
    p->processBlock (buffer, midi);

    for (int i = 0; i < 1000; ++i)
        ASSERT_NEAR (buffer.getSample (1, i), -0.1f * input.getSample (1, i), 1.0e-6f) << i;
}

TEST (Z9300SignalChain, NoAllocationOnTheAudioThread)
{
    const auto ir = z9300test::impulseFolder().getChildFile ("alloc-test.wav");
    ASSERT_TRUE (z9300test::writeImpulseFile (ir));

    auto p = makeProcessor (false, 48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    juce::Random random (3);

    auto processCounted = [&] (int blocks)
    {
        std::size_t allocations = 0;

        for (int b = 0; b < blocks; ++b)
        {
            z9300test::fillGuitarLike (buffer, 48000.0, b * 256);
            AllocationCounter counter;
            p->processBlock (buffer, midi);
            allocations += counter.count();
        }

        return allocations;
    };

    EXPECT_EQ (processCounted (8), 0u);

    // Every parameter moves, HQ and the cabinet switch on and off, an
    // impulse response arrives: still nothing allocated while processing.
    for (int round = 0; round < 6; ++round)
    {
        for (int i = 0; i < count; ++i)
            param (*p, i)->setValue (random.nextFloat());

        param (*p, HQ)->setValue ((float) (round % 2));
        param (*p, CAB)->setValue ((float) ((round / 2) % 2));

        if (round == 2)
            p->loadCabinetFile (0, ir.getFullPathName());

        EXPECT_EQ (processCounted (4), 0u) << "round " << round;
    }

    // Shorter blocks than announced.
    buffer.setSize (2, 100);
    EXPECT_EQ (processCounted (4), 0u);

    ir.deleteFile();
}

TEST (Z9300SignalChain, AChangeDuringTheMappingIsNotLost)
{
    // A writer thread moves IGAIN while blocks run; after it stops, the next
    // block must map its final value (the change flag is cleared before the
    // mapping reads values, not after).
    auto p = makeProcessor (false, 48000.0, 16);
    Z9300ProcessorTestAccess access (*p);
    auto* gain = param (*p, IGAIN);

    for (int trial = 0; trial < 50; ++trial)
    {
        std::atomic<bool> stop { false };
        std::thread writer ([&]
        {
            juce::Random r (trial);
            while (! stop.load())
                gain->setValue (r.nextFloat());

            gain->setValue ((float) trial / 50.0f);
        });

        juce::AudioBuffer<float> buffer (2, 16);
        juce::MidiBuffer midi;

        for (int b = 0; b < 200; ++b)
        {
            buffer.clear();
            p->processBlock (buffer, midi);
        }

        stop = true;
        writer.join();

        buffer.clear();
        p->processBlock (buffer, midi);

        const auto expected = std::pow (10.0f, gain->getRawValue() / 20.0f);
        ASSERT_FLOAT_EQ (access.inputGainTarget(), expected) << "trial " << trial;
    }
}

TEST (Z9300SignalChain, NonFiniteInputNeverReachesTheOutput)
{
    for (const float power : { 0.0f, 1.0f })
    {
        auto p = makeProcessor (false, 48000.0, 128);
        param (*p, POWER)->setValue (power);
        param (*p, REVERB)->setValue (0.5f);
        param (*p, CAB)->setValue (1.0f);
        param (*p, EQFPOW)->setValue (1.0f);

        juce::AudioBuffer<float> buffer (2, 128);
        juce::MidiBuffer midi;

        for (int b = 0; b < 20; ++b)
        {
            z9300test::fillGuitarLike (buffer, 48000.0, b * 128);
            buffer.setSample (0, 5, std::numeric_limits<float>::quiet_NaN());
            buffer.setSample (1, 9, std::numeric_limits<float>::infinity());
            buffer.setSample (1, 90, -std::numeric_limits<float>::infinity());
            p->processBlock (buffer, midi);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 128; ++i)
                    ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i))) << "power " << power << " block " << b;
        }
    }
}

TEST (Z9300SignalChain, DrySignalOfThePowerBlend)
{
    // Stereo takes the dry signal after the input gain and equaliser, mono
    // before the input gain; both after the -0.1 input scaling.
    struct Case { bool mono; float expectedGain; };
    const float plus12 = std::pow (10.0f, 12.0f / 20.0f);

    for (const auto& c : { Case { false, -0.1f * plus12 }, Case { true, -0.1f } })
    {
        SCOPED_TRACE (c.mono ? "mono" : "stereo");
        auto p = makeProcessor (c.mono, 48000.0, 256);
        param (*p, POWER)->setValue (0.0f);
        param (*p, IGAIN)->setValue (param (*p, IGAIN)->range.convertTo0to1 (12.0f));
        z9300test::settle (*p, c.mono ? 1 : 2, 256);

        juce::AudioBuffer<float> buffer (c.mono ? 1 : 2, 256), input;
        juce::MidiBuffer midi;
        z9300test::fillGuitarLike (buffer, 48000.0, 0);
        input.makeCopyOf (buffer);
        p->processBlock (buffer, midi);

        for (int i = 0; i < 256; ++i)
            ASSERT_NEAR (buffer.getSample (0, i), c.expectedGain * input.getSample (0, i), 1.0e-5f) << i;
    }
}

namespace
{
    // A stage on for a second, switched off for seconds of playing, then on
    // again. With the power off (a setup row) only the dry path is heard,
    // the input equaliser's output in the stereo path.
    struct SwitchCase
    {
        const char* name;
        int switchParameter;
        float onValue;
        std::vector<std::pair<int, float>> setup;        // before the first block
        std::vector<std::pair<int, float>> whileOff;     // changed while switched off
        bool heardInMono;                                // mono's dry path is taken before it
    };

    const SwitchCase switchCases[] = {
        { "reverb return", REVERB, 0.5f, { { GAIN_N, 0.6f } }, {}, true },
        { "reverb, power", POWER, 1.0f, { { GAIN_N, 0.6f }, { REVERB, 0.5f } }, {}, true },
        { "input equaliser", TEQPOW, 1.0f,
          { { POWER, 0.0f }, { TEQ1, 1.0f }, { TEQ2, 0.0f }, { TEQ5, 0.9f }, { TEQ10, 0.2f }, { TEQBST, 0.7f } },
          { { TEQ3, 0.9f } }, false },
        { "output equaliser", EQFPOW, 1.0f,
          { { EQF1, 1.0f }, { EQF3, 0.1f }, { EQF5, 0.9f }, { EQFIN, 0.8f } },
          { { EQFIN, 0.3f }, { EQFOUT, 0.7f } }, true },
    };

    constexpr double switchRate = 48000.0;
    constexpr int switchBlock = 256;
    constexpr int onBlocks = 188;       // about 1 s
    constexpr int offBlocks = 863;      // about 4.6 s

    // The output from the block the stage is switched on again (endsOn) or
    // would be, for about a second; `startsOn` false keeps it off before.
    std::vector<float> renderSwitch (const SwitchCase& c, bool mono, bool startsOn, bool endsOn)
    {
        auto p = makeProcessor (mono, switchRate, switchBlock);

        for (const auto& [index, value] : c.setup)
            param (*p, index)->setValue (value);

        param (*p, c.switchParameter)->setValue (startsOn ? c.onValue : 0.0f);

        const int channels = mono ? 1 : 2;
        juce::AudioBuffer<float> buffer (channels, switchBlock);
        juce::MidiBuffer midi;
        std::vector<float> output;

        for (int b = 0; b < 2 * onBlocks + offBlocks; ++b)
        {
            if (b == onBlocks)
            {
                param (*p, c.switchParameter)->setValue (0.0f);

                for (const auto& [index, value] : c.whileOff)
                    param (*p, index)->setValue (value);
            }

            if (b == onBlocks + offBlocks && endsOn)
                param (*p, c.switchParameter)->setValue (c.onValue);

            z9300test::fillGuitarLike (buffer, switchRate, (juce::int64) b * switchBlock);
            p->processBlock (buffer, midi);

            if (b >= onBlocks + offBlocks)
                for (int ch = 0; ch < channels; ++ch)
                    output.insert (output.end(), buffer.getReadPointer (ch), buffer.getReadPointer (ch) + switchBlock);
        }

        return output;
    }

    float largestDifference (const std::vector<float>& a, const std::vector<float>& b)
    {
        float largest = 0.0f;

        for (size_t i = 0; i < juce::jmin (a.size(), b.size()); ++i)
            largest = juce::jmax (largest, std::abs (a[i] - b[i]));

        return largest;
    }
}

// A stage that is off does not run, and switched on after seconds off it
// starts as freshly prepared: from that block on the output is the one of a
// processor in which the stage was never on, with nothing kept from before.
TEST (Z9300SignalChain, AStageSwitchedOnAgainStartsAsFreshlyPrepared)
{
    for (const auto& c : switchCases)
        for (const bool mono : { false, true })
        {
            if (mono && ! c.heardInMono)
                continue;

            SCOPED_TRACE (juce::String (c.name) + (mono ? ", mono" : ", stereo"));
            const auto switched = renderSwitch (c, mono, true, true);
            const auto fresh = renderSwitch (c, mono, false, true);
            ASSERT_EQ (switched.size(), fresh.size());

            for (size_t i = 0; i < switched.size(); ++i)
                ASSERT_EQ (switched[i], fresh[i]) << "sample " << i;

            // The switched stage is heard at the end, or the test shows nothing.
            EXPECT_GT (largestDifference (switched, renderSwitch (c, mono, true, false)), 1.0e-3f);
        }
}

// The power switched on after seconds of silence brings no reverb tail kept
// from when it went off: the tank has died away as it would have.
TEST (Z9300SignalChain, PowerOnAfterSilenceBringsNoOldReverbTail)
{
    for (const bool mono : { false, true })
    {
        SCOPED_TRACE (mono ? "mono" : "stereo");
        auto p = makeProcessor (mono, switchRate, switchBlock);
        param (*p, GAIN_N)->setValue (0.6f);
        param (*p, REVERB)->setValue (0.5f);

        juce::AudioBuffer<float> buffer (mono ? 1 : 2, switchBlock);
        juce::MidiBuffer midi;
        float lastSecond = 0.0f;

        for (int b = 0; b < 2 * onBlocks + offBlocks; ++b)
        {
            if (b == onBlocks)
                param (*p, POWER)->setValue (0.0f);

            if (b == onBlocks + offBlocks)
                param (*p, POWER)->setValue (1.0f);

            if (b < onBlocks + 20)
                z9300test::fillGuitarLike (buffer, switchRate, (juce::int64) b * switchBlock);
            else
                buffer.clear();

            p->processBlock (buffer, midi);

            if (b >= onBlocks + offBlocks)
                lastSecond = juce::jmax (lastSecond, buffer.getMagnitude (0, switchBlock));
        }

        EXPECT_LT (lastSecond, 1.0e-5f);
    }
}
