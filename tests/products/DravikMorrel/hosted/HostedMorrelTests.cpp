// Loads the built "Dravik Morrel.vst3" bundle the way a host does, through
// JUCE's own VST3 hosting, and plays it.
#include <gtest/gtest.h>

#include "HostedPlugin.h"
#include "MessagePump.h"

#include <cmath>

namespace
{
    // Rows are matched to the plug-in's parameters by index, so their order is part of what is
    // tested. Adding, removing or moving a parameter means changing the table in the same place,
    // along with the counts in the test below.
    struct Expected
    {
        const char* name;
        // On the host's 0 to 1 scale, not in the parameter's own units.
        float defaultNormalised;
        const char* textAt0;
        const char* textAt1;
    };

    // Every parameter as a host sees it: name, default, and the texts at both
    // ends of its range (range and label).
    constexpr Expected expectedParameters[] = {
        { "HQ",               0.0f,  "Off",      "On" },
        { "Boost Power",      0.0f,  "Off",      "On" },
        { "Gate Power",       0.0f,  "Off",      "On" },
        { "Noise Gate",       0.0f,  "0.0%",     "100.0%" },
        { "Noise Gate Boost", 0.0f,  "0.0%",     "100.0%" },
        { "Power",            1.0f,  "Off",      "On" },
        { "FX Loop",          0.0f,  "Off",      "On" },
        { "Boost Bypass",     0.0f,  "Off",      "On" },
        { "Boost",            0.5f,  "0.0%",     "100.0%" },
        { "Gain",             0.5f,  "0.0%",     "100.0%" },
        { "Bass",             0.5f,  "0.0%",     "100.0%" },
        { "Treble",           0.5f,  "0.0%",     "100.0%" },
        { "Midcut",           0.5f,  "0.0%",     "100.0%" },
        { "Grind",            0.5f,  "0.0%",     "100.0%" },
        { "High",             0.5f,  "0.0%",     "100.0%" },
        { "CS Mode",          0.0f,  "Bright",   "Dark" },
        { "MR Mix",           0.5f,  "0.0%",     "100.0%" },
        { "MR Master",        0.5f,  "0.0%",     "100.0%" },
        { "MR Phase",         1.0f,  "Inv",      "Pos" },
        { "Post EQ Power",    0.0f,  "Off",      "On" },
        { "Dozer",            0.0f,  "0.0%",     "100.0%" },
        { "Cleansing",        0.0f,  "0.0%",     "100.0%" },
        { "Scoop",            0.0f,  "0.0%",     "100.0%" },
        { "Chainsaw",         0.0f,  "0.0%",     "100.0%" },
        { "Blade",            0.0f,  "0.0%",     "100.0%" },
        { "Post EQ Input",    0.5f,  "-10.0dB",  "10.0dB" },
        { "Post EQ Out",      0.5f,  "-10.0dB",  "10.0dB" },
        { "Cab Power",        1.0f,  "Off",      "On" },
        { "Cab Selector",     0.0f,  "Cab 1",    "Cab 7" },
        { "Input Gain",       0.5f,  "-24.0dB",  "24.0dB" },
        { "Output Gain",      0.5f,  "-24.0dB",  "24.0dB" },
    };

    class HostedMorrel : public sktest::HostedPlugin
    {
    protected:
        // Hands the bundle path to the shared fixture, which supplies the description, load() and
        // the other helpers used by the tests below.
        HostedMorrel() : HostedPlugin (SK_MORREL_VST3_BUNDLE) {}
    };
}

// Pins what a host can see of the plug-in before any audio is played. Saved sessions and
// automation depend on much of this, so a failure here may mean that existing projects would be
// affected.
TEST_F (HostedMorrel, IdentityBusesAndTheThirtyOneParameters)
{
    EXPECT_EQ (description.name, "Dravik Morrel");
    EXPECT_EQ (description.manufacturerName, "Sonderik");
    EXPECT_EQ (description.version, "1.3.2");
    EXPECT_FALSE (description.isInstrument);

    auto instance = load();
    ASSERT_NE (instance, nullptr);
    EXPECT_EQ (instance->getName(), "Dravik Morrel");
    EXPECT_FALSE (instance->acceptsMidi());
    // HQ is off by default, and only HQ is expected to add latency.
    EXPECT_EQ (instance->getLatencySamples(), 0);

    // Input, the sidechain (the FX-loop return) and output, all stereo.
    ASSERT_EQ (instance->getBusCount (true), 2);
    ASSERT_EQ (instance->getBusCount (false), 1);
    EXPECT_EQ (instance->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (instance->getBus (true, 1)->getName(), "Sidechain");
    EXPECT_EQ (instance->getBus (false, 0)->getName(), "Output");
    // Asks for the last enabled layout because the sidechain may be switched off at this point,
    // when its current layout would be empty.
    EXPECT_EQ (instance->getBus (true, 1)->getLastEnabledLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (instance->getMainBusNumInputChannels(), 2);
    EXPECT_EQ (instance->getMainBusNumOutputChannels(), 2);

    // The wrapper adds its bypass parameter after the product's 31.
    const auto& parameters = instance->getParameters();
    ASSERT_EQ (parameters.size(), 32);
    // Index 31 is the last of the 32, directly after the product's own parameters at 0 to 30. The
    // loop below stops before it.
    EXPECT_EQ (instance->getBypassParameter(), parameters[31]);

    for (int i = 0; i < 31; ++i)
    {
        const auto& e = expectedParameters[i];
        // Adds the parameter's name to any failure inside the loop, where the index alone would
        // say little.
        SCOPED_TRACE (e.name);
        auto* parameter = parameters[i];
        EXPECT_EQ (parameter->getName (256), e.name);
        EXPECT_NEAR (parameter->getDefaultValue(), e.defaultNormalised, 1.0e-6f);
        // A newly loaded instance must sit at its defaults, so the current value is compared with
        // the same number.
        EXPECT_NEAR (parameter->getValue(), e.defaultNormalised, 1.0e-6f);
        // Holds for the Off/On switches and the cabinet selector too: the host is to see all of
        // them as continuous.
        EXPECT_FALSE (parameter->isDiscrete());
        EXPECT_TRUE (parameter->isAutomatable());
        // Asks for the text at a given position without moving the parameter, so the order of
        // these checks does not matter.
        EXPECT_EQ (parameter->getText (0.0f, 64), e.textAt0);
        EXPECT_EQ (parameter->getText (1.0f, 64), e.textAt1);
    }
}

TEST_F (HostedMorrel, PlaysAtEveryRateAndBlockSize)
{
    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        auto instance = load (rate, 4096);
        ASSERT_NE (instance, nullptr);
        // With the sidechain enabled there are four input channels, and the buffer below is sized
        // from that total.
        instance->enableAllBuses();

        for (const auto block : { 1, 7, 64, 441, 512, 4096 })
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, block " + juce::String (block));
            // One instance serves all block sizes of a rate. Releasing and preparing again between
            // them also tests that it can be set up repeatedly.
            instance->releaseResources();
            instance->prepareToPlay (rate, block);

            juce::MidiBuffer midi;
            // Input and output share one buffer, so it needs the larger channel count: four inputs
            // against two outputs gives four.
            juce::AudioBuffer<float> buffer (juce::jmax (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels()), block);
            // About a quarter of a second, and at least one block. At 44.1 kHz that is 11025
            // samples, so 21 blocks of 512 or 2 of 4096.
            const auto blocks = juce::jmax (1, (int) (rate * 0.25) / block);
            bool finite = true;
            double energy = 0.0;

            for (int b = 0; b < blocks; ++b)
            {
                buffer.clear();
                // The start position keeps the signal continuous from one block to the next. The
                // cast comes before the multiplication, so the product is formed in 64 bits.
                fillGuitarLike (buffer, rate, (juce::int64) b * block);

                // Channels 2 and up are the sidechain, which has to stay silent so that only the
                // main input is heard.
                for (int ch = 2; ch < buffer.getNumChannels(); ++ch)
                    buffer.clear (ch, 0, block);

                instance->processBlock (buffer, midi);
                // Both results carry over from block to block, so one non-finite sample anywhere
                // fails this block size.
                measure (buffer, 2, finite, energy);
            }

            EXPECT_TRUE (finite);
            // Finite output could still be silence, so some energy is required as well.
            EXPECT_GT (energy, 1.0e-3);
        }
    }
}

TEST_F (HostedMorrel, PowerAndCabinetOffPassTheInputAndHqReportsItsLatency)
{
    auto instance = load (48000.0, 512);
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (48000.0, 512);
    // Both switches go off before the first block, and the comparison below starts with that
    // block, so no fade from the processed sound is tolerated.
    parameterNamed (*instance, "Power")->setValueNotifyingHost (0.0f);
    parameterNamed (*instance, "Cab Power")->setValueNotifyingHost (0.0f);

    juce::MidiBuffer midi;
    // Four channels for the main input and the sidechain. The copy needs only the two main ones.
    juce::AudioBuffer<float> buffer (4, 512), input (2, 512);

    for (int b = 0; b < 20; ++b)
    {
        buffer.clear();
        fillGuitarLike (buffer, 48000.0, b * 512);
        buffer.clear (2, 0, 512);
        buffer.clear (3, 0, 512);
        // Copied before processing, because processBlock overwrites the buffer with the output.
        input.copyFrom (0, 0, buffer, 0, 0, 512);
        input.copyFrom (1, 0, buffer, 1, 0, 512);
        instance->processBlock (buffer, midi);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                ASSERT_EQ (buffer.getSample (ch, i), input.getSample (ch, i)) << "block " << b;
    }

    EXPECT_EQ (instance->getLatencySamples(), 0);

    // HQ on: the latency is reported on the message thread; a host reads it
    // when it restarts the plug-in.
    const auto latencyAfter = [&] (float hq)    { return latencyWithHq (*instance, hq, buffer, midi); };

    // With HQ on, the latency must be above zero but below 32 samples. Switching HQ off again has
    // to bring it back to zero, so the change is tested in both directions.
    const auto hqLatency = latencyAfter (1.0f);
    EXPECT_GT (hqLatency, 0);
    EXPECT_LT (hqLatency, 32);
    EXPECT_EQ (latencyAfter (0.0f), 0);
}

TEST_F (HostedMorrel, StateRestoresIntoASecondInstance)
{
    // Each value differs from its default in the table above. One that matched its default would
    // look restored even if the state had been lost. The selector's 5/6 is the sixth of seven
    // evenly spaced cabinets, since seven choices have six steps between them.
    const Change edits[] = {
        { "Gain", 0.8f }, { "Post EQ Power", 1.0f }, { "Cleansing", 0.6f }, { "Cab Selector", 5.0f / 6.0f },
        { "FX Loop", 1.0f }, { "Input Gain", 0.3f }, { "HQ", 1.0f },
    };

    expectStateRoundTrips (edits);
}
