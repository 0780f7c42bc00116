/*
 * Pins down what a host sees of the processor's parameters: their order, identity, ranges,
 * defaults and texts. The first test walks the live parameter list against a fixed table, the
 * second converts values to text and back, and the third follows the flag that setValue raises and
 * updateParameters leaves cleared.
 */
#include "MorrelTestSupport.h"

using namespace morreltest;

namespace
{
    // One parameter as the host should see it. The range and default are plain values, such as dB
    // or percent, not the normalised 0..1 that getValue returns.
    struct Expected
    {
        const char* id;
        const char* name;
        float start, end, defaultPlain;
        const char* label;
    };

    // The host's view of every parameter, in host order.
    constexpr Expected expectedTable[] = {
        { "HQ", "HQ", 0, 1, 0, "" },                          { "NGATEBPOW", "Boost Power", 0, 1, 0, "" },
        { "NGATEPOW", "Gate Power", 0, 1, 0, "" },            { "NGATE", "Noise Gate", 0, 100, 0, "%" },
        { "NGATEB", "Noise Gate Boost", 0, 100, 0, "%" },     { "POWER", "Power", 0, 1, 1, "" },
        { "MRFX", "FX Loop", 0, 1, 0, "" },                   { "TSBYP", "Boost Bypass", 0, 1, 0, "" },
        { "BOOST", "Boost", 0, 100, 50, "%" },                { "GAIN", "Gain", 0, 100, 50, "%" },
        { "BASS", "Bass", 0, 100, 50, "%" },                  { "TREB", "Treble", 0, 100, 50, "%" },
        { "MCUT", "Midcut", 0, 100, 50, "%" },                { "GRIND", "Grind", 0, 100, 50, "%" },
        { "HMHI", "High", 0, 100, 50, "%" },                  { "HMWARM", "CS Mode", 0, 1, 0, "" },
        { "MRMIX", "MR Mix", 0, 100, 50, "%" },               { "MRMST", "MR Master", 0, 100, 50, "%" },
        { "MRPH", "MR Phase", 0, 1, 1, "" },                  { "EQFPOW", "Post EQ Power", 0, 1, 0, "" },
        { "EQF1", "Dozer", 0, 100, 0, "%" },                  { "EQF2", "Cleansing", 0, 100, 0, "%" },
        { "EQF3", "Scoop", 0, 100, 0, "%" },                  { "EQF4", "Chainsaw", 0, 100, 0, "%" },
        { "EQF5", "Blade", 0, 100, 0, "%" },                  { "EQFIN", "Post EQ Input", -10, 10, 0, "dB" },
        { "EQFOUT", "Post EQ Out", -10, 10, 0, "dB" },        { "CABPOW", "Cab Power", 0, 1, 1, "" },
        { "CABSEL", "Cab Selector", 0, 6, 0, "" },            { "IGAIN", "Input Gain", -24, 24, 0, "dB" },
        { "OGAIN", "Output Gain", -24, 24, 0, "dB" },
    };
}

TEST (MorrelParameters, TheHostSeesThirtyOneContinuousParametersWithTheirIdsNamesRangesDefaultsAndLabels)
{
    MorrelAudioProcessor p;
    const auto& parameters = p.getParameters();
    // Asserted rather than expected, because the loop indexes expectedTable by the live parameter
    // count.
    ASSERT_EQ (parameters.size(), (int) std::size (expectedTable));

    for (int i = 0; i < parameters.size(); ++i)
    {
        const auto& e = expectedTable[i];
        SCOPED_TRACE (e.id);
        auto* parameter = dynamic_cast<SK_NewFloatParameter*> (parameters[i]);
        ASSERT_NE (parameter, nullptr);

        EXPECT_EQ (parameter->paramID, e.id);
        EXPECT_EQ (parameter->getVersionHint(), 1);
        EXPECT_EQ (parameter->getName (8), e.name);   // whole, whatever the limit
        EXPECT_EQ (parameter->range.start, e.start);
        EXPECT_EQ (parameter->range.end, e.end);
        // No interval and a skew of 1 make the range linear and unstepped, even for switches and
        // the cabinet selector.
        EXPECT_EQ (parameter->range.interval, 0.0f);
        EXPECT_EQ (parameter->range.skew, 1.0f);
        EXPECT_EQ (parameter->defaultValue, e.defaultPlain);
        EXPECT_EQ (parameter->label, e.label);
        // Compares normalised values: Input Gain's default of 0 dB in -24..24 is 0.5 here.
        EXPECT_FLOAT_EQ (parameter->getValue(), parameter->getDefaultValue());
        // On/off parameters such as HQ must also report as continuous, so the same expectations
        // hold for each entry.
        EXPECT_FALSE (parameter->isDiscrete());
        EXPECT_FALSE (parameter->isBoolean());
        EXPECT_EQ (parameter->getNumSteps(), juce::AudioProcessor::getDefaultNumParameterSteps());
        EXPECT_TRUE (parameter->isAutomatable());
        EXPECT_FALSE (parameter->isMetaParameter());
    }
}

TEST (MorrelParameters, ValueTexts)
{
    MorrelAudioProcessor p;

    struct Row { int index; float normalised; const char* text; };
    // The rows sit near the switching points. On/off texts change at 0.5, while MR Phase and CS
    // Mode have already left their zero text at 0.3. The selector truncates: 2.9 / 6 is plain 2.9,
    // index 2, so "Cab 3", where rounding would give "Cab 4". Post EQ Input at 0.325 is -10 +
    // 0.325 * 20 = -3.5 dB.
    const Row rows[] = {
        { HQ, 0.5f, "On" },             { HQ, 0.49f, "Off" },          { POWER, 1.0f, "On" },
        { TSBYP, 0.5f, "On" },          { CABPOW, 0.0f, "Off" },       { MRFX, 0.7f, "On" },
        { MRPH, 0.0f, "Inv" },          { MRPH, 0.3f, "Pos" },         { MRPH, 1.0f, "Pos" },
        { HMWARM, 0.0f, "Bright" },     { HMWARM, 0.3f, "Dark" },
        { CABSEL, 0.0f, "Cab 1" },      { CABSEL, 2.9f / 6.0f, "Cab 3" }, { CABSEL, 1.0f, "Cab 7" },
        { BOOST, 0.5f, "50.0%" },       { NGATE, 0.0f, "0.0%" },       { EQFIN, 0.325f, "-3.5dB" },
        { IGAIN, 1.0f, "24.0dB" },      { OGAIN, 0.0f, "-24.0dB" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (table[(size_t) row.index].id) + " at " + juce::String (row.normalised));
        // The length limit of 3 is passed on purpose below the longer texts: "-24.0dB" must still
        // come back whole.
        EXPECT_EQ (param (p, row.index)->getText (row.normalised, 3), row.text);
    }

    // Typed text is read as a number and clamped to the range.
    EXPECT_FLOAT_EQ (param (p, IGAIN)->getValueForText ("12"), 0.75f);
    // In range, 12 dB gave (12 + 24) / 48 = 0.75. Here 99 lies above the 24 dB top and becomes 1,
    // and -5 lies below Boost's 0 and becomes 0.
    EXPECT_FLOAT_EQ (param (p, IGAIN)->getValueForText ("99"), 1.0f);
    EXPECT_FLOAT_EQ (param (p, BOOST)->getValueForText ("-5"), 0.0f);
}

TEST (MorrelParameters, EverySetRaisesTheChangeFlagEvenForAnUnchangedValue)
{
    MorrelAudioProcessor p;
    p.prepareToPlay (48000.0, 256);
    MorrelProcessorTestAccess access (p);
    // Consumes whatever preparing left pending; without this the flag could already be up and the
    // final check would prove nothing.
    access.updateParameters();
    ASSERT_FALSE (p.parametersChanged.load());

    // Writes back the value just read, so a setter that skipped equal values would leave the flag
    // down.
    param (p, GAIN)->setValue (param (p, GAIN)->getValue());
    EXPECT_TRUE (p.parametersChanged.load());
}
