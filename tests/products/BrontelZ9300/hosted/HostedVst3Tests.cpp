// Loads the built "Brontel Z9300.vst3" bundle the way a host does, through
// JUCE's own VST3 hosting, and plays it.
#include <gtest/gtest.h>

#include "HostedPlugin.h"

#include <cmath>

namespace
{
    // defaultNormalised is in the host's 0 to 1 range and is held against both the default and the
    // current value of a fresh instance. A numSteps above 0 also makes the test demand a discrete
    // parameter.
    struct ExpectedParameter
    {
        const char* name;
        float defaultNormalised;
        int numSteps;       // 0: continuous (the host's default step count)
    };

    // A sample of the table as a host sees it: index, name, default, steps.
    const std::pair<int, ExpectedParameter> someParameters[] = {
        { 0,  { "HQ",               0.0f,  2 } },
        { 1,  { "Noise Gate Power", 0.0f,  0 } },
        { 3,  { "Noise Band",       0.5f,  3 } },
        { 17, { "Crunch CH1",       0.0f,  2 } },
        { 21, { "Channel",          0.0f,  2 } },
        { 30, { "Master Vol",       1.0f,  0 } },
        { 32, { "Power",            1.0f,  0 } },
        { 47, { "Cab LP Freq A",    1.0f,  0 } },
        { 62, { "Input Gain",       0.5f,  0 } },
        { 64, { "OD Power",         0.0f,  2 } },
        { 68, { "OD Level",         0.5f,  0 } },
    };

    class HostedZ9300 : public sktest::HostedPlugin
    {
    protected:
        HostedZ9300() : HostedPlugin (SK_Z9300_VST3_BUNDLE) {}
    };
}

TEST_F (HostedZ9300, IdentityBusesAndParameters)
{
    EXPECT_EQ (description.name, "Brontel Z9300");
    EXPECT_EQ (description.manufacturerName, "Sonderik");
    EXPECT_EQ (description.pluginFormatName, "VST3");
    EXPECT_FALSE (description.isInstrument);

    auto instance = load();
    ASSERT_NE (instance, nullptr);

    EXPECT_EQ (instance->getName(), "Brontel Z9300");
    EXPECT_EQ (instance->getBusCount (true), 1);
    EXPECT_EQ (instance->getBusCount (false), 1);
    EXPECT_EQ (instance->getMainBusNumInputChannels(), 2);
    EXPECT_EQ (instance->getMainBusNumOutputChannels(), 2);
    EXPECT_FALSE (instance->acceptsMidi());
    EXPECT_EQ (instance->getLatencySamples(), 0);

    const auto mono = juce::AudioChannelSet::mono(), stereo = juce::AudioChannelSet::stereo();
    EXPECT_TRUE (instance->checkBusesLayoutSupported (layoutOf (stereo, stereo)));
    EXPECT_TRUE (instance->checkBusesLayoutSupported (layoutOf (mono, mono)));
    // Input and output must have the same width: stereo to stereo and mono to mono pass, while a
    // mono input with a stereo output is refused.
    EXPECT_FALSE (instance->checkBusesLayoutSupported (layoutOf (mono, stereo)));

    // The wrapper adds its own bypass parameter after the product's 69.
    const auto& parameters = instance->getParameters();
    // This has to stop the test on a wrong count, because the lines below use fixed indices up to
    // 69. The product's 69 parameters take 0 to 68, which puts the bypass last.
    ASSERT_EQ (parameters.size(), 70);
    EXPECT_EQ (instance->getBypassParameter(), parameters[69]);

    for (const auto& [index, expected] : someParameters)
    {
        SCOPED_TRACE (expected.name);
        auto* parameter = parameters[index];
        EXPECT_EQ (parameter->getName (256), expected.name);
        EXPECT_NEAR (parameter->getDefaultValue(), expected.defaultNormalised, 1.0e-6f);
        EXPECT_NEAR (parameter->getValue(), expected.defaultNormalised, 1.0e-6f);

        if (expected.numSteps > 0)
        {
            EXPECT_EQ (parameter->getNumSteps(), expected.numSteps);
            EXPECT_TRUE (parameter->isDiscrete());
        }
        else
        {
            EXPECT_FALSE (parameter->isDiscrete());
        }
    }

    // Three steps lie at 0, 0.5 and 1, so 0.5 is the middle one.
    EXPECT_EQ (parameters[3]->getText (0.5f, 64), "Mid");
    EXPECT_EQ (parameters[61]->getText (0.0f, 64), "A 100.0% | B 0.0%");
}

TEST_F (HostedZ9300, PlaysAtSeveralRatesAndBlockSizes)
{
    expectPlaysAtSeveralRates (fillGuitarLike, 20, true);
}

TEST_F (HostedZ9300, HqReportsTheOversamplerLatencyAndZeroWhenOff)
{
    expectHqReportsTheOversamplerLatency (fillGuitarLike);
}

TEST_F (HostedZ9300, StateRestoresIntoASecondInstance)
{
    const Change changes[] = {
        { "Gain CH1", 0.7f }, { "Channel", 1.0f }, { "Reverb", 0.25f }, { "Cab Blend", 0.4f },
        { "Input EQ Band 3", 0.8f }, { "OD Attack", 3.0f / 7.0f }, { "Noise Band", 1.0f }, { "HQ", 1.0f },
    };

    // 69 is again the number of the product's own parameters, so it has to follow the table when a
    // parameter is added.
    EXPECT_NE (expectStateRestoresIntoASecondInstance (changes, 69), nullptr);
}

TEST_F (HostedZ9300, PlaysMonoInMonoOut)
{
    auto instance = load (44100.0, 256);
    ASSERT_NE (instance, nullptr);

    // The layout changes before startPlaying and is confirmed before any audio runs, since
    // processBlock needs a buffer with a channel for each of the plug-in's channels and the one
    // below has just one.
    ASSERT_TRUE (instance->setBusesLayout (layoutOf (juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono())));
    EXPECT_EQ (instance->getTotalNumInputChannels(), 1);
    EXPECT_EQ (instance->getTotalNumOutputChannels(), 1);

    startPlaying (*instance, 44100.0, 256);

    juce::AudioBuffer<float> buffer (1, 256);
    juce::MidiBuffer midi;
    double energy = 0.0;

    for (int b = 0; b < 100; ++b)
    {
        // processBlock writes its output over the input, so the buffer is filled again for each
        // block. The start position b * 256 carries the signal on from block to block: block 2
        // begins at sample 512.
        fillGuitarLike (buffer, 44100.0, b * 256);
        instance->processBlock (buffer, midi);

        for (int i = 0; i < 256; ++i)
        {
            ASSERT_TRUE (std::isfinite (buffer.getSample (0, i)));
            energy += (double) buffer.getSample (0, i) * buffer.getSample (0, i);
        }
    }

    // 100 blocks of 256 are 25,600 samples, about 0.58 s. A sum of squares of 1.0e-3 over them is
    // an RMS near 0.0002, so the limit tells sound from silence and says nothing about level.
    EXPECT_GT (energy, 1.0e-3);
}
