// Loads the built "Kestrane.vst3" bundle the way a host does, through JUCE's
// own VST3 hosting, and plays it.
#include <gtest/gtest.h>

#include "HostedPlugin.h"

#include <cmath>
#include <limits>

namespace
{
    // The text pointers are not owned, so whatever they point to has to outlive the rows.
    struct ExpectedParameter
    {
        const char* name;
        float defaultNormalised;
        const char* textAtZero;     // the range, as the host reads it
        const char* textAtOne;
    };

    // The 74 parameters in the host's order (texts in the default modes).
    std::vector<ExpectedParameter> expectedParameters()
    {
        // Row order is the host's parameter order, and the tests index by it. Adding or moving a
        // row shifts the indices behind it.
        std::vector<ExpectedParameter> rows {
            { "HQ", 0.0f, "0 ", "1 " },                 { "Input", 0.5f, "0 %", "100 %" },
            { "LF Cut", 1.0f, "-10.00 dB", "0.00 dB" }, { "HF Cut", 1.0f, "-10.00 dB", "0.00 dB" },
            { "Pre Delay", 0.0f, "0 ms", "255 ms" },    { "Dry", 1.0f, "0 %", "100 %" },
            { "Wet", 0.25f, "0 %", "100 %" },           { "ER 1-2", 0.5f, "0 %", "100 %" },
            { "ER 3-4", 0.5f, "0 %", "100 %" },         { "ER 5-6", 0.5f, "0 %", "100 %" },
            { "ER 7-8", 0.5f, "0 %", "100 %" },         { "ER Mix", 1.0f, "0 %", "100 %" },
            { "Diffusion", 0.5f, "0 %", "100 %" },      { "Echo Mode", 0.0f, "Ms", "Ms" },
            { "Echo", 0.4f, "0ms", "255ms" },           { "Feedback", 0.5f, "0 %", "100 %" },
            { "Smooth", 29.9f / 99.9f, "0 ms", "100 ms" }, { "LFO Wave", 0.0f, "Sin", "Sin" },
            { "LFO Rate Mode", 0.0f, "Ms", "Ms" },      { "Mod Rate", 0.3f, "0.00Hz", "10.00Hz" },
            { "Mod Amount", 0.0f, "0 %", "100 %" },     { "Mod Boost", 0.0f, "Off", "Off" },
        };

        static const char* const erNames[] = { "ER 1 Time", "ER 2 Time", "ER 3 Time", "ER 4 Time",
                                               "ER 5 Time", "ER 6 Time", "ER 7 Time", "ER 8 Time" };
        // Default times in milliseconds. Divided by the 255 ms range they give the normalised
        // default, for example 60 / 255 = 0.235 for the first tap.
        const float erTimes[] = { 60, 77, 137, 112, 175, 160, 190, 212 };

        for (int n = 0; n < 8; ++n)
            rows.push_back ({ erNames[n], erTimes[n] / 255.0f, "0.0ms", "255.0ms" });

        // The rows keep raw pointers into these strings, so the array is static to outlive the
        // return. It is refilled on each call, so use one result before asking for the next.
        static juce::StringArray diffNames;
        diffNames.clear();
        for (int n = 1; n <= 16; ++n)
        {
            // Time and mute names alternate, which puts diffuser n (from 0) at 2n and 2n + 1. The
            // array is complete before the loop below takes pointers from it.
            diffNames.add ("Diff " + juce::String (n) + " Time");
            diffNames.add ("Diff " + juce::String (n) + " Mute");
        }

        const float diffTimes[] = { 47, 120, 134, 146, 158, 169, 180, 190, 200, 209, 217, 225, 233, 240, 244, 247 };

        for (int n = 0; n < 16; ++n)
        {
            rows.push_back ({ diffNames[2 * n].toRawUTF8(), diffTimes[n] / 255.0f, "0.0ms", "255.0ms" });
            // Despite the name, 1 means the tap sounds and 0 means it is muted, so the default is
            // 1.
            rows.push_back ({ diffNames[2 * n + 1].toRawUTF8(), 1.0f, "Muted", "Active" });
        }

        // Defaults that are not round fractions are written as (default - minimum) / range. EQ Low
        // Freq runs from 31.5 to 1000, a range of 968.5, with its default at 515, which gives
        // about 0.499. EQ Mid Q runs from 0.1 to 4 with its default at 1, so 0.9 / 3.9.
        const std::vector<ExpectedParameter> tail {
            { "EQ Low Freq", (515.0f - 31.5f) / 968.5f, "31 ", "1000 " }, { "EQ Low Gain", 0.5f, "-24.00 ", "24.00 " },
            { "EQ Mid Freq", 0.5f, "80 ", "8000 " },                      { "EQ Mid Q", 0.9f / 3.9f, "0.10 ", "4.00 " },
            { "EQ Mid Gain", 0.5f, "-24.00 ", "24.00 " },                 { "EQ High Freq", 0.5f, "1000 ", "16000 " },
            { "EQ High Gain", 0.5f, "-24.00 ", "24.00 " },                { "EQ Gain", 0.5f, "-24.00 ", "24.00 " },
            { "Sample Rate", 0.0f, "Host", "5512.5Hz" },                  { "Shimmer", 0.0f, "0 %", "100 %" },
            { "Width", 0.0f, "0 %", "100 %" },                            { "Swell", 0.0f, "0 %", "100 %" },
        };
        // 22 leading rows, 8 reflection times, 32 diffuser rows and these 12 make the 74.
        rows.insert (rows.end(), tail.begin(), tail.end());
        return rows;
    }

    class HostedKestrane : public sktest::HostedPlugin
    {
    protected:
        HostedKestrane() : HostedPlugin (SK_KESTRANE_VST3_BUNDLE) {}

        static void fillSignal (juce::AudioBuffer<float>& buffer, double rate, int offset)
        {
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                {
                    // The offset carries time on from block to block, so consecutive buffers join
                    // without a jump.
                    const auto t = (double) (offset + i) / rate;
                    // The channel index is added as a phase in radians, which makes left and right
                    // differ and lets a swapped or copied channel change the result.
                    const auto v = 0.4 * std::sin (juce::MathConstants<double>::twoPi * 220.0 * t + ch);
                    // The decay restarts every half second and falls to exp (-3), about 0.05, by
                    // the end of each, giving a row of plucked notes instead of a steady tone.
                    buffer.setSample (ch, i, (float) (v * std::exp (-6.0 * std::fmod (t, 0.5))));
                }
        }

        // A failed ASSERT in here leaves this helper only. The calling test carries on with its
        // next statement.
        static void expectParameters (juce::AudioPluginInstance& instance, bool legacy)
        {
            const auto expected = expectedParameters();
            ASSERT_EQ (expected.size(), 74u);

            // The wrapper adds its own bypass parameter after the product's 74.
            const auto& parameters = instance.getParameters();
            ASSERT_EQ (parameters.size(), 75);
            EXPECT_EQ (instance.getBypassParameter(), parameters[74]);

            for (int i = 0; i < 74; ++i)
            {
                // In the legacy order HQ moves from first to last and the others move up by one:
                // host index 0 expects row 1 (Input), and index 73 expects row 74 % 74 = 0 (HQ).
                const auto& row = expected[(size_t) (legacy ? (i + 1) % 74 : i)];
                auto* parameter = parameters[i];
                SCOPED_TRACE (row.name);
                EXPECT_EQ (parameter->getName (256), row.name);
                EXPECT_NEAR (parameter->getDefaultValue(), row.defaultNormalised, 1.0e-6f);
                EXPECT_NEAR (parameter->getValue(), row.defaultNormalised, 1.0e-6f);
                EXPECT_EQ (parameter->getText (0.0f, 64), row.textAtZero);
                EXPECT_EQ (parameter->getText (1.0f, 64), row.textAtOne);
                // Units are part of the value text, as in "100 %", so a label as well would make a
                // host show them twice.
                EXPECT_TRUE (parameter->getLabel().isEmpty());
                // Switches and modes too are presented to the host as continuous parameters.
                EXPECT_FALSE (parameter->isDiscrete());
                EXPECT_FALSE (parameter->isBoolean());
            }
        }
    };
}

TEST_F (HostedKestrane, IdentityBusesTailAndParameters)
{
    EXPECT_EQ (description.name, "Kestrane");
    EXPECT_EQ (description.manufacturerName, "Sonderik");
    EXPECT_EQ (description.version, "1.9.0");
    EXPECT_FALSE (description.isInstrument);

    auto instance = load();
    ASSERT_NE (instance, nullptr);

    EXPECT_EQ (instance->getName(), "Kestrane");
    EXPECT_EQ (instance->getMainBusNumInputChannels(), 2);
    EXPECT_EQ (instance->getMainBusNumOutputChannels(), 2);
    EXPECT_FALSE (instance->acceptsMidi());
    EXPECT_EQ (instance->getLatencySamples(), 0);
    EXPECT_EQ (instance->getTailLengthSeconds(), std::numeric_limits<double>::infinity());

    const auto mono = juce::AudioChannelSet::mono(), stereo = juce::AudioChannelSet::stereo();
    EXPECT_TRUE (instance->checkBusesLayoutSupported (layoutOf (stereo, stereo)));
    EXPECT_TRUE (instance->checkBusesLayoutSupported (layoutOf (mono, mono)));
    EXPECT_TRUE (instance->checkBusesLayoutSupported (layoutOf (mono, stereo)));
    // Widening from mono to stereo is accepted, but folding stereo down to mono is not.
    EXPECT_FALSE (instance->checkBusesLayoutSupported (layoutOf (stereo, mono)));

    expectParameters (*instance, false);
}

TEST_F (HostedKestrane, LegacyParametersSwitchPutsHqLast)
{
    // The settings file the settings window writes, with the switch on.
    const auto file = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
                          .getChildFile ("Sonderik/Settings/Kestrane.sks");
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    // The four characters are packed with the first in the highest byte, and the tag holds the
    // result in decimal: 1265857650.
    constexpr juce::uint32 code = ('K' << 24) | ('s' << 16) | ('t' << 8) | 'r';
    juce::XmlElement root ("SNKPLG_" + juce::String (code) + "_Plugin_Settings");
    root.setAttribute ("pluginName", "Kestrane");
    root.setAttribute ("settingsVersion", 3);
    root.setAttribute ("usingLegacyParameters", "1");
    // The file has to be in place before load(), because the parameter order is checked on the
    // instance as it comes up.
    ASSERT_TRUE (root.writeTo (file));

    {
        // The inner block destroys the instance before the file is deleted.
        auto instance = load();
        ASSERT_NE (instance, nullptr);
        expectParameters (*instance, true);
        EXPECT_EQ (instance->getParameters()[0]->getName (64), "Input");
        EXPECT_EQ (instance->getParameters()[73]->getName (64), "HQ");
    }

    // Left in place, the file would give later tests the legacy order, and their index-based
    // checks would fail.
    ASSERT_TRUE (file.deleteFile());
}

TEST_F (HostedKestrane, PlaysAtSeveralRatesAndBlockSizes)
{
    expectPlaysAtSeveralRates (fillSignal, 10, false);
}

TEST_F (HostedKestrane, HqReportsTheOversamplerLatencyAndZeroWhenOff)
{
    expectHqReportsTheOversamplerLatency (fillSignal);
}

TEST_F (HostedKestrane, StateRestoresIntoASecondInstance)
{
    // Each value differs from its default in the table, so a parameter that was not restored
    // cannot pass by chance. Both mode parameters show "Ms" by default, which is why their texts
    // can tell a restored mode from a fresh one.
    const Change changes[] = {
        { "Wet", 0.7f }, { "Echo Mode", 1.0f / 3.0f }, { "Echo", 0.8f }, { "Diff 3 Mute", 0.0f },
        { "EQ Mid Gain", 0.8f }, { "Sample Rate", 4.5f / 9.0f }, { "Swell", 0.3f }, { "HQ", 1.0f },
        { "LFO Rate Mode", 1.0f },
    };

    const auto second = expectStateRestoresIntoASecondInstance (changes, 74);
    ASSERT_NE (second, nullptr);

    // The restored modes show in the texts.
    EXPECT_EQ (parameterNamed (*second, "Echo Mode")->getText (0.0f, 64), "Sync");
    EXPECT_EQ (parameterNamed (*second, "LFO Rate Mode")->getText (0.0f, 64), "Sync");
}

TEST_F (HostedKestrane, MonoLayouts)
{
    for (const bool widened : { false, true })
    {
        SCOPED_TRACE (widened ? "mono to stereo" : "mono to mono");
        auto instance = load (44100.0, 256);
        ASSERT_NE (instance, nullptr);

        // The layout is chosen before playback starts, so the preparation already sees the final
        // channel counts.
        ASSERT_TRUE (instance->setBusesLayout (layoutOf (juce::AudioChannelSet::mono(),
                                                         widened ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::mono())));
        startPlaying (*instance, 44100.0, 256);

        // The buffer serves as input and output and has the output's channel count. The separate
        // input keeps an untouched copy to compare with.
        juce::AudioBuffer<float> buffer (widened ? 2 : 1, 256), input (1, 256);
        juce::MidiBuffer midi;
        double difference = 0.0;

        for (int b = 0; b < 50; ++b)
        {
            fillSignal (input, 44100.0, b * 256);
            buffer.clear();
            buffer.copyFrom (0, 0, input, 0, 0, 256);
            instance->processBlock (buffer, midi);

            for (int i = 0; i < 256; ++i)
            {
                ASSERT_TRUE (std::isfinite (buffer.getSample (0, i)));
                // The sum runs over 50 blocks of 256, 12800 frames of channel 0. Expecting exactly
                // 0 for mono to mono therefore demands that each sample comes through unchanged.
                difference += std::abs (buffer.getSample (0, i) - input.getSample (0, i));
            }
        }

        // Mono to mono passes the input; widened mono runs the engine.
        if (widened)
            EXPECT_GT (difference, 1.0);
        else
            EXPECT_EQ (difference, 0.0);
    }
}

// "ER34" and "ER2S" share a text hash: with hashed VST3 IDs one host ID named
// both, and a host's "ER 3-4" moved "ER 2 Time". Each host parameter now
// reaches its own parameter only, and comes back from state as itself.
TEST_F (HostedKestrane, EveryHostParameterReachesItsOwnParameter)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    startPlaying (*instance, 48000.0, 512);

    const auto& parameters = instance->getParameters();
    // 37 is half of 74, so the remainder is 0 for an even index and 37 for an odd one, giving 0.1
    // and 0.5 in turn. Neighbours therefore differ, and so do "ER 3-4" (index 8, 0.1) and "ER 2
    // Time" (index 23, 0.5).
    const auto valueFor = [] (int i) { return 0.1f + 0.8f * (float) ((i * 37) % 74) / 74.0f; };

    // Starting at 1 leaves HQ at its default, and stopping before 74 leaves out the wrapper's
    // bypass.
    for (int i = 1; i < 74; ++i)
        parameters[i]->setValueNotifyingHost (valueFor (i));

    // Reading starts only after the last write. Checking each value right after setting it would
    // miss a later write that moved it.
    for (int i = 1; i < 74; ++i)
        EXPECT_NEAR (parameters[i]->getValue(), valueFor (i), 1.0e-6f) << parameters[i]->getName (64);

    juce::MemoryBlock state;
    auto second = loadWithStateOf (*instance, state);
    ASSERT_NE (second, nullptr);

    // The names come from the first instance, so a failure is reported under the parameter that
    // was meant.
    for (int i = 1; i < 74; ++i)
        EXPECT_NEAR (second->getParameters()[i]->getValue(), valueFor (i), 1.0e-6f) << parameters[i]->getName (64);
}
