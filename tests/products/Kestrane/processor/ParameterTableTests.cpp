// The 74 parameters as the host sees them, in both orders.
#include "KestraneTestSupport.h"
#include "SK_Product.h"

using namespace kestranetest;

namespace
{
    // One row as the host should report it: minimum, maximum and defaultValue are in the
    // parameter's own units, not normalised, so expectTable has to scale the default itself.
    struct Expected
    {
        juce::String id, name;
        float minimum, maximum, defaultValue;
    };

    // The table written out independently of the product's own rows.
    std::vector<Expected> expectedTable()
    {
        // Row order is part of the expectation, as expectTable pairs rows with parameters by
        // index. These 22 rows come first, then 8 reflection times, 32 diffuser rows and 12 tail
        // rows, which makes 74.
        std::vector<Expected> rows {
            { "HQ", "HQ", 0, 1, 0 },            { "INPUT", "Input", 0, 100, 50 },
            { "LFCUT", "LF Cut", -10, 0, 0 },   { "HFCUT", "HF Cut", -10, 0, 0 },
            { "PREDLY", "Pre Delay", 0, 255, 0 }, { "DRY", "Dry", 0, 100, 100 },
            { "WET", "Wet", 0, 100, 25 },       { "ER12", "ER 1-2", 0, 100, 50 },
            { "ER34", "ER 3-4", 0, 100, 50 },   { "ER56", "ER 5-6", 0, 100, 50 },
            { "ER78", "ER 7-8", 0, 100, 50 },   { "ERMIX", "ER Mix", 0, 100, 100 },
            { "DIFF", "Diffusion", 0, 100, 50 }, { "EMODE", "Echo Mode", 0, 3, 0 },
            { "ECHO", "Echo", 0, 1, 0.4f },     { "EFBK", "Feedback", 0, 100, 50 },
            { "SMOOTH", "Smooth", 0.1f, 100, 30 }, { "LFOW", "LFO Wave", 0, 2, 0 },
            { "LFOR", "LFO Rate Mode", 0, 1, 0 }, { "MODR", "Mod Rate", 0, 1, 0.3f },
            { "MODAMT", "Mod Amount", 0, 100, 0 }, { "MODBOOST", "Mod Boost", 0, 1, 0 },
        };

        // Default times for taps 1 to 8, looked up with n - 1 because the IDs count from 1: ER3S
        // gets 137.
        const float erTimes[] = { 60, 77, 137, 112, 175, 160, 190, 212 };
        for (int n = 1; n <= 8; ++n)
            rows.push_back ({ "ER" + juce::String (n) + "S", "ER " + juce::String (n) + " Time", 0, 255, erTimes[n - 1] });

        const float diffTimes[] = { 47, 120, 134, 146, 158, 169, 180, 190, 200, 209, 217, 225, 233, 240, 244, 247 };
        // Time and mute alternate for each diffuser, so two neighbouring diffusers lie two rows
        // apart. Diffuser 1 takes rows 30 and 31, diffuser 2 takes rows 32 and 33.
        for (int n = 1; n <= 16; ++n)
        {
            rows.push_back ({ "DIFF" + juce::String (n) + "S", "Diff " + juce::String (n) + " Time", 0, 255, diffTimes[n - 1] });
            rows.push_back ({ "DIFF" + juce::String (n) + "M", "Diff " + juce::String (n) + " Mute", 0, 1, 1 });
        }

        const std::vector<Expected> tail {
            { "DLOWF", "EQ Low Freq", 31.5f, 1000, 515 }, { "DLOWG", "EQ Low Gain", -24, 24, 0 },
            { "DMIDF", "EQ Mid Freq", 80, 8000, 4040 },   { "DMIDQ", "EQ Mid Q", 0.1f, 4, 1 },
            { "DMIDG", "EQ Mid Gain", -24, 24, 0 },       { "DHIF", "EQ High Freq", 1000, 16000, 8500 },
            { "DHIG", "EQ High Gain", -24, 24, 0 },       { "DEQG", "EQ Gain", -24, 24, 0 },
            { "DECIM", "Sample Rate", 0, 9, 0 },          { "SHIMMER", "Shimmer", 0, 100, 0 },
            { "WIDTH", "Width", 0, 100, 0 },              { "SWELL", "Swell", 0, 100, 0 },
        };
        rows.insert (rows.end(), tail.begin(), tail.end());
        return rows;
    }

    // Call this on a processor whose parameters have not been moved, because current values are
    // compared with the defaults too. A failed ASSERT leaves only this helper, and the calling
    // test runs on.
    void expectTable (KestraneAudioProcessor& p, bool legacy)
    {
        const auto expected = expectedTable();
        ASSERT_EQ (expected.size(), 74u);
        const auto& all = p.getParameters();
        // Both sizes are settled before the loop, which indexes the two lists up to 73 without
        // further checks.
        ASSERT_EQ (all.size(), 74);

        // In the legacy order slot 0 meets row 1 (INPUT), slot 72 meets row 73 (SWELL), and slot
        // 73 wraps round to row 0 (HQ).
        for (int i = 0; i < 74; ++i)
        {
            // With the legacy order "HQ" is last, every other row one earlier.
            const auto& row = expected[(size_t) (legacy ? (i + 1) % 74 : i)];
            auto* parameter = dynamic_cast<SK_NewFloatParameter*> (all[i]);
            // Has to stop here on a parameter of another type, as the checks below dereference the
            // pointer.
            ASSERT_NE (parameter, nullptr);
            SCOPED_TRACE (row.name);

            EXPECT_EQ (parameter->paramID, row.id);
            // The argument is the length the host asks for. Longer names must still come back
            // whole: "LFO Rate Mode" has 13 characters.
            EXPECT_EQ (parameter->getName (8), row.name);
            EXPECT_FLOAT_EQ (parameter->range.start, row.minimum);
            EXPECT_FLOAT_EQ (parameter->range.end, row.maximum);
            EXPECT_FLOAT_EQ (parameter->defaultValue, row.defaultValue);
            // The host's default is normalised and the range must be linear: EQ Mid Freq gives
            // (4040 - 80) / (8000 - 80) = 0.5. LF Cut, with its default at the top of -10 to 0,
            // gives 1.
            EXPECT_NEAR (parameter->getDefaultValue(), (row.defaultValue - row.minimum) / (row.maximum - row.minimum), 1.0e-6f);
            EXPECT_NEAR (parameter->getValue(), parameter->getDefaultValue(), 1.0e-6f);
            EXPECT_TRUE (parameter->getLabel().isEmpty());
            // Rows that act as switches or lists, such as HQ or Echo Mode, are also presented to
            // the host as continuous, with JUCE's default step count.
            EXPECT_FALSE (parameter->isDiscrete());
            EXPECT_FALSE (parameter->isBoolean());
            EXPECT_EQ (parameter->getNumSteps(), juce::AudioProcessor::getDefaultNumParameterSteps());
            EXPECT_TRUE (parameter->isAutomatable());
        }
    }
}

TEST (KestraneParameterTable, SeventyFourParametersInTableOrder)
{
    KestraneAudioProcessor p;
    EXPECT_FALSE (p.isUsingLegacyOrder());
    expectTable (p, false);
}

TEST (KestraneParameterTable, LegacySwitchPutsHqLast)
{
    {
        // The switch is written to the settings file and this object is gone before the processor
        // below is built, so the processor can only learn of it from the file.
        SK_PluginSettings settings;
        settings.initialise();
        settings.usingLegacyParameters = true;
        ASSERT_TRUE (settings.saveSettings());
    }

    {
        KestraneAudioProcessor p;
        EXPECT_TRUE (p.isUsingLegacyOrder());
        expectTable (p, true);

        // The rows still find their parameters: HQ is read from the last slot.
        EXPECT_EQ (&param (p, hq), p.getParameters().getLast());
        // Wet sits one slot earlier in this order, so an index that ignored the shift would set a
        // neighbour and leave the engine's wet level alone.
        param (p, wet).setValue (0.6f);
        EXPECT_FLOAT_EQ (KestraneProcessorTestAccess (p).engine().wetLevel.load(), 0.6f);
    }

    // The file outlasts this test, and processors built later would come up in the legacy order if
    // it stayed. The last processor shows that without the file the table order returns.
    ASSERT_TRUE (settingsFile().deleteFile());
    KestraneAudioProcessor p;
    EXPECT_FALSE (p.isUsingLegacyOrder());
}

TEST (KestraneParameterTable, AaxIdentifiersByBusLayout)
{
    const auto mono = juce::AudioChannelSet::mono(), stereo = juce::AudioChannelSet::stereo();
    // Base codes for the two families: jcaa for the real-time plug-in, jyaa for AudioSuite, which
    // the last argument of the call selects. Layouts are told apart by an offset from the base.
    constexpr auto jcaa = SK_Product::codeAsNumber ("jcaa");
    constexpr auto jyaa = SK_Product::codeAsNumber ("jyaa");

    KestraneAudioProcessor p;
    EXPECT_EQ ((juce::uint32) p.getAAXPluginIDForMainBusConfig (stereo, stereo, false), SK_Product::codeAsNumber ("jcac"));
    EXPECT_EQ ((juce::uint32) p.getAAXPluginIDForMainBusConfig (mono, stereo, false), jcaa + 1);
    EXPECT_EQ ((juce::uint32) p.getAAXPluginIDForMainBusConfig (mono, mono, false), jcaa);
    // Stereo to mono shares the base identifier with mono to mono.
    EXPECT_EQ ((juce::uint32) p.getAAXPluginIDForMainBusConfig (stereo, mono, false), jcaa);
    EXPECT_EQ ((juce::uint32) p.getAAXPluginIDForMainBusConfig (stereo, stereo, true), jyaa + 2);
    EXPECT_EQ ((juce::uint32) p.getAAXPluginIDForMainBusConfig (mono, stereo, true), jyaa + 1);
    EXPECT_EQ ((juce::uint32) p.getAAXPluginIDForMainBusConfig (mono, mono, true), jyaa);
}

TEST (KestraneParameterTable, EchoModeIsMetaExceptUnderAax)
{
    KestraneAudioProcessor p;

    // A meta parameter tells the host that moving it may change other parameters. The row index
    // equals echoMode for exactly one row, so every other row must answer false.
    for (int r = 0; r < count; ++r)
        EXPECT_EQ (param (p, r).isMetaParameter(), r == echoMode) << table[(size_t) r].name;

    // As the AAX wrapper creates it.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_AAX);
    KestraneAudioProcessor aax;
    // JUCE reads the type while a processor is being constructed. Resetting it straight afterwards
    // leaves aax as it is and keeps later processors from being built as AAX.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    ASSERT_EQ (aax.wrapperType, juce::AudioProcessor::wrapperType_AAX);

    for (int r = 0; r < count; ++r)
        EXPECT_FALSE (param (aax, r).isMetaParameter()) << table[(size_t) r].name;
}
