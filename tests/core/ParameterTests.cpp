/*
 * Checks how a float parameter turns typed text, host values and plain values into what it stores
 * and shows. Values passed to setValue and getText are normalised, while getRawValue and
 * getRawIntValue answer in the parameter's own range. Behaviour that differs between products is
 * handed in through SK_ParameterAttributes as plain functions, and what those leave out falls back
 * to shared defaults. The processor is declared before the parameters built on it, so it outlives
 * them.
 */
#include <gtest/gtest.h>

#include "TestProcessor.h"

#include <cmath>
#include <limits>

namespace
{
    // A product's own reading of typed text: every text reads as the start.
    float alwaysStart (const SK_NewFloatParameter&, const juce::String&)    { return 0.0f; }

    // The expected value is normalised: "5" in a range of 0 to 10 reads as 0.5, and "2.5 dB" as
    // 0.25.
    struct TextCase { const char* id; float start, end; const char* text; float expected; bool ownReading; };

    // By the default reading the two MODS texts would give 0.7 and 1.0, so 0.0 there shows that
    // the product's own function was asked.
    constexpr TextCase textCases[] = {
        { "DRIVE",  0.0f, 10.0f, "abc",     0.0f,  false },   // no leading number
        { "DRIVE",  0.0f, 10.0f, "15",      1.0f,  false },   // clamped to the end
        { "DRIVE",  0.0f, 10.0f, "5",       0.5f,  false },
        { "DRIVE",  0.0f, 10.0f, "-3",      0.0f,  false },   // clamped to the start
        { "DRIVE",  0.0f, 10.0f, "2.5 dB",  0.25f, false },   // leading number only
        { "MODS",   0.0f, 10.0f, "7",       0.0f,  true },    // the attributes' reading wins
        { "MODS",   0.0f, 10.0f, "10",      0.0f,  true },
    };
}

TEST (Parameter, ValueForTextRules)
{
    TestProcessor owner;

    for (const auto& c : textCases)
    {
        SK_NewFloatParameter p (&owner, c.id, "P", { c.start, c.end }, 0.0f, "",
                                c.ownReading ? SK_ParameterAttributes().withValueFromText (alwaysStart)
                                             : SK_ParameterAttributes());
        EXPECT_FLOAT_EQ (p.getValueForText (c.text), c.expected) << c.id << " '" << c.text << "'";
    }
}

TEST (Parameter, NameLabelAndDefault)
{
    TestProcessor owner;
    SK_NewFloatParameter gate (&owner, "NGATE", "Noise Gate", { -24.0f, 24.0f }, 0.0f, "dB");

    // The name comes back whole although a maximum length of 4 is asked for.
    EXPECT_EQ (gate.getName (4), "Noise Gate");
    // The unit belongs to getText, so the label stays empty; a host that joins text and label
    // would otherwise show it twice.
    EXPECT_TRUE (gate.getLabel().isEmpty());
    EXPECT_TRUE (gate.getText (0.75f, 100).endsWith (" dB"));
    // The plain value is -24 + 0.75 * 48 = 12.
    EXPECT_EQ (gate.getText (0.75f, 100), "12.0 dB");
    // The default was given as plain 0.0, which lies halfway between -24 and 24.
    EXPECT_FLOAT_EQ (gate.getDefaultValue(), 0.5f);
    EXPECT_FALSE (gate.locked);
    EXPECT_TRUE (gate.randomisable);
    EXPECT_FALSE (gate.isMetaParameter());
    EXPECT_TRUE (gate.isAutomatable());
}

TEST (Parameter, SetValueStoresUnclampedAndRaisesChangeFlag)
{
    TestProcessor owner;
    // Cleared here so that the flag seen at the end can only come from the setValue below.
    owner.parametersChanged = false;

    owner.drive->setValue (1.2f);

    // The stored value keeps its excess; the limit shows only in the conversion to the plain
    // range, which stops at 10.
    EXPECT_FLOAT_EQ (owner.drive->getValue(), 1.2f);
    EXPECT_FLOAT_EQ (owner.drive->getRawValue(), 10.0f);
    EXPECT_TRUE (owner.parametersChanged.load());
}

TEST (Parameter, RawIntValueRoundsHalvesToEven)
{
    TestProcessor owner;
    SK_NewFloatParameter p (&owner, "X", "X", { 0.0f, 10.0f }, 0.0f, "");

    // The two ties tell the rule apart from others: rounding halves up would turn 2.5 into 3, and
    // truncating would turn 3.5 into 3.
    const std::pair<float, int> cases[] = { { 2.5f, 2 }, { 3.5f, 4 }, { 2.4f, 2 }, { 2.6f, 3 }, { 0.0f, 0 } };

    for (auto [plain, expected] : cases)
    {
        p.setValue (p.range.convertTo0to1 (plain));
        EXPECT_EQ (p.getRawIntValue(), expected) << plain;
    }
}

TEST (Parameter, StepsComeFromTheAttributes)
{
    TestProcessor owner;

    EXPECT_TRUE (owner.hq->isDiscrete());
    EXPECT_EQ (owner.hq->getNumSteps(), 2);
    EXPECT_FALSE (owner.drive->isDiscrete());
    EXPECT_EQ (owner.drive->getNumSteps(), juce::AudioProcessor::getDefaultNumParameterSteps());

    // An ID alone decides nothing: a parameter named HQ without steps is continuous.
    SK_NewFloatParameter plainHq (&owner, "HQ", "HQ", { 0.0f, 1.0f, 1.0f }, 0.0f, "");
    // The range's interval of 1.0 does not make it discrete either.
    EXPECT_FALSE (plainHq.isDiscrete());
    EXPECT_EQ (plainHq.getNumSteps(), juce::AudioProcessor::getDefaultNumParameterSteps());
}

TEST (Parameter, ChoiceNamesComeFromTheAttributes)
{
    TestProcessor owner;
    EXPECT_EQ (owner.drive->choiceNames, juce::StringArray ({ "Hiss", "Mid", "Full" }));

    SK_NewFloatParameter none (&owner, "X", "X", { 0.0f, 1.0f }, 0.0f, "");
    EXPECT_TRUE (none.choiceNames.isEmpty());
}

namespace
{
    // Rules a product might give: 0..1 only, non-numbers refused; a change counter.
    float limited (const SK_NewFloatParameter&, float v)
    {
        // NaN is the rule's way to refuse a value. Finiteness is tested first because jlimit alone
        // would turn infinity into 1.0, which would then be stored.
        return std::isfinite (v) ? juce::jlimit (0.0f, 1.0f, v) : std::numeric_limits<float>::quiet_NaN();
    }

    int changes = 0;
    void countChange (SK_NewFloatParameter&)    { ++changes; }

    juce::String percent (const SK_NewFloatParameter&, float n)  { return juce::String (juce::roundToInt (n * 100.0f)) + "%"; }
    bool alwaysMeta (const SK_NewFloatParameter&)                { return true; }
}

TEST (Parameter, ValueRuleDecidesWhatIsStoredAndChangesFollowTheStore)
{
    struct Case { float incoming; float stored; bool changed; };
    const Case cases[] = {
        { 0.25f,                                     0.25f, true },
        { 1.5f,                                      1.0f,  true },
        { -2.0f,                                     0.0f,  true },
        { std::numeric_limits<float>::quiet_NaN(),   0.4f,  false },   // ignored: the value stays
        { std::numeric_limits<float>::infinity(),    0.4f,  false },
    };

    TestProcessor owner;

    for (const auto& c : cases)
    {
        SK_NewFloatParameter p (&owner, "X", "X", { 0.0f, 10.0f }, 4.0f, "",
                                SK_ParameterAttributes().withValueRule (limited).withOnChange (countChange));
        // This call passes through the rule and the change callback as well, so the counter and
        // the flag are reset after it, not before.
        p.setValue (0.4f);
        changes = 0;
        owner.parametersChanged = false;

        p.setValue (c.incoming);

        EXPECT_FLOAT_EQ (p.getValue(), c.stored) << c.incoming;
        EXPECT_EQ (changes, c.changed ? 1 : 0) << c.incoming;
        EXPECT_EQ (owner.parametersChanged.load(), c.changed) << c.incoming;
    }
}

TEST (Parameter, TextAndMetaComeFromTheAttributes)
{
    TestProcessor owner;
    SK_NewFloatParameter p (&owner, "X", "X", { 0.0f, 10.0f }, 0.0f, "dB",
                            SK_ParameterAttributes().withText (percent).withMeta (alwaysMeta));

    // The text function is given the normalised 0.5; the plain value 5.0 would have come out as
    // 500%.
    EXPECT_EQ (p.getText (0.5f, 100), "50%");
    EXPECT_TRUE (p.isMetaParameter());
    // What the attributes leave out is the family's default.
    EXPECT_FLOAT_EQ (p.getValueForText ("5"), 0.5f);
    EXPECT_FALSE (p.isDiscrete());
}

TEST (Parameter, JuceIdentity)
{
    TestProcessor owner;
    EXPECT_EQ (owner.gain->paramID, "IGAIN");
    EXPECT_EQ (owner.gain->getParameterID(), "IGAIN");
    EXPECT_EQ (owner.gain->getVersionHint(), 1);
}
