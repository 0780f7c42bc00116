#include <gtest/gtest.h>

#include "TestProcessor.h"

namespace
{
    struct TextCase { const char* id; float start, end; const char* text; float expected; };

    constexpr TextCase textCases[] = {
        { "DRIVE",  0.0f, 10.0f, "abc",     0.0f },   // no leading number
        { "DRIVE",  0.0f, 10.0f, "15",      1.0f },   // clamped to the end
        { "DRIVE",  0.0f, 10.0f, "5",       0.5f },
        { "DRIVE",  0.0f, 10.0f, "-3",      0.0f },   // clamped to the start
        { "DRIVE",  0.0f, 10.0f, "2.5 dB",  0.25f },  // leading number only
        { "MODS",   0.0f, 10.0f, "7",       0.0f },   // always 0
        { "MODS",   0.0f, 10.0f, "10",      0.0f },
    };
}

TEST (Parameter, ValueForTextRules)
{
    TestProcessor owner;

    for (const auto& c : textCases)
    {
        SK_NewFloatParameter p (&owner, c.id, "P", { c.start, c.end }, 0.0f, "");
        EXPECT_FLOAT_EQ (p.getValueForText (c.text), c.expected) << c.id << " '" << c.text << "'";
    }
}

TEST (Parameter, NameLabelAndDefault)
{
    TestProcessor owner;
    SK_NewFloatParameter gate (&owner, "NGATE", "Noise Gate", { -24.0f, 24.0f }, 0.0f, "dB");

    EXPECT_EQ (gate.getName (4), "Noise Gate");
    EXPECT_TRUE (gate.getLabel().isEmpty());
    EXPECT_TRUE (gate.getText (0.75f, 100).endsWith (" dB"));
    EXPECT_EQ (gate.getText (0.75f, 100), "12.0 dB");
    EXPECT_FLOAT_EQ (gate.getDefaultValue(), 0.5f);
    EXPECT_FALSE (gate.locked);
    EXPECT_TRUE (gate.randomisable);
    EXPECT_FALSE (gate.isMetaParameter());
    EXPECT_TRUE (gate.isAutomatable());
}

TEST (Parameter, SetValueStoresUnclampedAndRaisesChangeFlag)
{
    TestProcessor owner;
    owner.parametersChanged = false;

    owner.drive->setValue (1.2f);

    EXPECT_FLOAT_EQ (owner.drive->getValue(), 1.2f);
    EXPECT_FLOAT_EQ (owner.drive->getRawValue(), 10.0f);
    EXPECT_TRUE (owner.parametersChanged.load());
}

TEST (Parameter, RawIntValueRoundsHalvesToEven)
{
    TestProcessor owner;
    SK_NewFloatParameter p (&owner, "X", "X", { 0.0f, 10.0f }, 0.0f, "");

    const std::pair<float, int> cases[] = { { 2.5f, 2 }, { 3.5f, 4 }, { 2.4f, 2 }, { 2.6f, 3 }, { 0.0f, 0 } };

    for (auto [plain, expected] : cases)
    {
        p.setValue (p.range.convertTo0to1 (plain));
        EXPECT_EQ (p.getRawIntValue(), expected) << plain;
    }
}

TEST (Parameter, GenericStepsOnlyForHQ)
{
    TestProcessor owner;

    EXPECT_TRUE (owner.hq->isDiscrete());
    EXPECT_EQ (owner.hq->getNumSteps(), 2);
    EXPECT_FALSE (owner.drive->isDiscrete());
    EXPECT_EQ (owner.drive->getNumSteps(), juce::AudioProcessor::getDefaultNumParameterSteps());
}

TEST (Parameter, ChoiceNamesComeFromProductList)
{
    TestProcessor owner;
    EXPECT_EQ (owner.drive->choiceNames, juce::StringArray ({ "Hiss", "Mid", "Full" }));
}

TEST (Parameter, JuceIdentity)
{
    TestProcessor owner;
    EXPECT_EQ (owner.gain->paramID, "IGAIN");
    EXPECT_EQ (owner.gain->getParameterID(), "IGAIN");
    EXPECT_EQ (owner.gain->getVersionHint(), 1);
}
