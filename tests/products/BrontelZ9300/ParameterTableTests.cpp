// The 69 parameters as the host sees them, checked against the product's
// published table (written out here independently of the product's own table).
#include <gtest/gtest.h>

#include "Z9300AudioProcessor.h"

namespace
{
    // How a parameter presents itself to the host. Both sw and choice are discrete, with 2 and 3
    // steps. An onoff also runs from 0 to 1 but reports itself as continuous with the host's
    // default step count, just like cont.
    enum Kind { cont, onoff, sw, choice };

    // One row of the table, with its limits and default in plain units, not normalised.
    struct Expected
    {
        const char* id;
        const char* name;
        float minimum, maximum, defaultValue;
        const char* label;
        Kind kind;
        // Exponent of the range's mapping to 0..1; 1 is linear. At 0.3, a delay of 1 ms out of 20
        // already sits at 0.05^0.3, about 0.41, which gives short delays more of the travel. Rows
        // that leave it out are linear.
        float skew = 1.0f;
    };

    // The position in this list is the parameter index the host uses, so the order is checked as
    // well as the content. A parameter inserted in the middle would shift the index of those after
    // it.
    const Expected expectedTable[] = {
        { "HQ", "HQ", 0, 1, 0, "", sw },
        { "NGATEPOW", "Noise Gate Power", 0, 1, 0, "", onoff },
        { "NGATE", "Noise Gate", 0, 10, 0, "", cont },
        { "NGBAND", "Noise Band", 0, 2, 1, "", choice },
        { "TEQPOW", "Input Boost Power", 0, 1, 0, "", onoff },
        { "TEQ1", "Input EQ Band 1", -12, 12, 0, "dB", cont },
        { "TEQ2", "Input EQ Band 2", -12, 12, 0, "dB", cont },
        { "TEQ3", "Input EQ Band 3", -12, 12, 0, "dB", cont },
        { "TEQ4", "Input EQ Band 4", -12, 12, 0, "dB", cont },
        { "TEQ5", "Input EQ Band 5", -12, 12, 0, "dB", cont },
        { "TEQ6", "Input EQ Band 6", -12, 12, 0, "dB", cont },
        { "TEQ7", "Input EQ Band 7", -12, 12, 0, "dB", cont },
        { "TEQ8", "Input EQ Band 8", -12, 12, 0, "dB", cont },
        { "TEQ9", "Input EQ Band 9", -12, 12, 0, "dB", cont },
        { "TEQ10", "Input EQ Band 10", -12, 12, 0, "dB", cont },
        { "TEQBST", "Input EQ Boost", 0, 10, 0, "", cont },
        { "GAIN_N", "Gain CH1", 0, 10, 0, "", cont },
        { "CRUNCH", "Crunch CH1", 0, 1, 0, "", sw },
        { "TREBLE_N", "Treble CH1", 0, 10, 5, "", cont },
        { "MID_N", "Mid CH1", 0, 10, 5, "", cont },
        { "BASS_N", "Bass CH1", 0, 10, 5, "", cont },
        { "CH", "Channel", 0, 1, 0, "", sw },
        { "GAIN_B", "Gain CH2", 0, 10, 0, "", cont },
        { "OD", "Overdrive CH2", 0, 1, 0, "", sw },
        { "TREBLE_B", "Treble CH2", 0, 10, 5, "", cont },
        { "MID_B", "Mid CH2", 0, 10, 5, "", cont },
        { "BASS_B", "Bass CH2", 0, 10, 5, "", cont },
        { "CONTOUR", "Contour CH2", 0, 10, 5, "", cont },
        { "VOL_B", "Volume CH2", 0, 10, 5, "", cont },
        { "REVERB", "Reverb", 0, 10, 0, "", cont },
        { "VOL_M", "Master Vol", 0, 10, 10, "", cont },
        { "CAB", "Cab Sim", 0, 1, 0, "", sw },
        { "POWER", "Power", 0, 1, 1, "", onoff },
        { "EQFPOW", "Out EQ Power", 0, 1, 0, "", onoff },
        { "EQF1", "Out EQ Band 1", -12, 12, 0, "dB", cont },
        { "EQF2", "Out EQ Band 2", -12, 12, 0, "dB", cont },
        { "EQF3", "Out EQ Band 3", -12, 12, 0, "dB", cont },
        { "EQF4", "Out EQ Band 4", -12, 12, 0, "dB", cont },
        { "EQF5", "Out EQ Band 5", -12, 12, 0, "dB", cont },
        { "EQFIN", "Out EQ Input", -12, 12, 0, "dB", cont },
        { "EQFOUT", "Out EQ Out", -12, 12, 0, "dB", cont },
        { "CAB1", "Cab Power A", 0, 1, 1, "", onoff },
        { "CAIRF", "Cab Air Freq", 2.5f, 16, 5, "kHz", cont },
        { "CAIRA", "Cab Air Amount", 0, 10, 0, "", cont },
        { "CRESF", "Cab Res Freq", 30, 300, 75, "Hz", cont },
        { "CRESA", "Cab Res Amount", 0, 10, 0, "", cont },
        { "CHPF1", "Cab HP Freq A", 10, 500, 10, "Hz", cont },
        { "CLPF1", "Cab LP Freq A", 6000, 19000, 19000, "Hz", cont },
        { "CDEL1", "Cab Delay A", 0, 20, 0, "ms", cont, 0.3f },
        { "CPAN1", "Cab Pan A", -100, 100, 0, "", cont },
        { "CVOL1", "Cab Volume A", -20, 20, 0, "dB", cont },
        { "CAB2", "Cab Power B", 0, 1, 1, "", onoff },
        { "CAIRF2", "Cab Air Freq B", 2.5f, 16, 5, "kHz", cont },
        { "CAIRA2", "Cab Air Amount B", 0, 10, 0, "", cont },
        { "CRESF2", "Cab Res Freq B", 30, 300, 75, "Hz", cont },
        { "CRESA2", "Cab Res Amount B", 0, 10, 0, "", cont },
        { "CHPF2", "Cab HP Freq B", 10, 500, 10, "Hz", cont },
        { "CLPF2", "Cab LP Freq B", 6000, 19000, 19000, "Hz", cont },
        { "CDEL2", "Cab Delay B", 0, 20, 0, "ms", cont, 0.3f },
        { "CPAN2", "Cab Pan B", -100, 100, 0, "", cont },
        { "CVOL2", "Cab Volume B", -20, 20, 0, "dB", cont },
        { "CBLEND", "Cab Blend", 0, 100, 0, "", cont },
        { "IGAIN", "Input Gain", -24, 24, 0, "dB", cont },
        { "OGAIN", "Output Gain", -24, 24, 0, "dB", cont },
        { "ODPOW", "OD Power", 0, 1, 0, "", sw },
        { "ODATK", "OD Attack", 0, 7, 0, "", cont },
        { "ODDRV", "OD Drive", 0, 100, 0, "%", cont },
        { "ODTONE", "OD Bright", 0, 100, 50, "%", cont },
        { "ODLEV", "OD Level", 0, 100, 50, "%", cont },
    };
}

// Walks the processor's parameters and the table side by side, by index.
TEST (Z9300ParameterTable, EveryParameterMatchesTheTable)
{
    Z9300AudioProcessor processor;
    const auto& parameters = processor.getParameters();
    // Stops the test on a mismatch, because the loop below uses the same index for both lists.
    ASSERT_EQ (parameters.size(), (int) std::size (expectedTable));

    // The step count JUCE gives for a parameter that does not name one of its own.
    const auto hostDefaultSteps = juce::AudioProcessor::getDefaultNumParameterSteps();

    for (int i = 0; i < parameters.size(); ++i)
    {
        const auto& e = expectedTable[i];
        SCOPED_TRACE (e.id);

        // The fields checked below belong to the product's own parameter class, so the JUCE base
        // pointer is cast first; a parameter of another class ends the test here.
        auto* p = dynamic_cast<SK_NewFloatParameter*> (parameters[i]);
        ASSERT_NE (p, nullptr);

        EXPECT_EQ (p->paramID, e.id);
        EXPECT_EQ (p->getName (4), e.name);           // the whole name, whatever the limit
        EXPECT_EQ (p->label, e.label);
        // The unit is already part of the value's text, such as "0.0 dB", so the host-facing label
        // is empty and a host that appends it does not show the unit twice.
        EXPECT_EQ (p->getLabel(), "");
        EXPECT_EQ (p->range.start, e.minimum);
        EXPECT_EQ (p->range.end, e.maximum);
        EXPECT_EQ (p->range.interval, 0.0f);
        EXPECT_FLOAT_EQ (p->range.skew, e.skew);
        EXPECT_FALSE (p->range.symmetricSkew);
        EXPECT_EQ (p->defaultValue, e.defaultValue);
        // The plain value has been through 0..1 in float, so the tolerance grows with the range:
        // 1.3 Hz on the 13000 Hz span of the low-pass frequency, 0.001 on a knob from 0 to 10.
        EXPECT_NEAR (p->getRawValue(), e.defaultValue, 1.0e-4f * (e.maximum - e.minimum));
        // The host's default is the normalised one: 75 Hz between 30 and 300 is 45 / 270, about
        // 0.167.
        EXPECT_NEAR (p->getDefaultValue(), p->range.convertTo0to1 (e.defaultValue), 1.0e-7f);
        EXPECT_EQ (p->getParameterIndex(), i);

        const bool discrete = e.kind == sw || e.kind == choice;
        // Switches of kind onoff are expected to be neither discrete nor boolean.
        EXPECT_EQ (p->isDiscrete(), discrete);
        EXPECT_FALSE (p->isBoolean());
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_FALSE (p->isMetaParameter());
        EXPECT_EQ (p->getNumSteps(), e.kind == sw ? 2 : e.kind == choice ? 3 : hostDefaultSteps);
    }
}

// Checks the text for a given plain value without changing the parameter itself.
TEST (Z9300ParameterTable, Texts)
{
    Z9300AudioProcessor processor;

    struct TextCase { const char* id; float plain; const char* text; };
    // Pins the edges between texts. Choices step up only on reaching the next whole number: a
    // noise band of 1.9 is still "Mid", and an attack of 6.9 is "A7". Two-way switches with names
    // turn over at 0.5, so 0.49 is still "Clean". Numbers have one decimal, then a space and the
    // unit; without a unit the trailing space remains, as in "10.0 ". HQ, POWER and ODPOW show
    // numbers although they are switches.
    const TextCase cases[] = {
        { "NGBAND", 0.0f, "Hiss" }, { "NGBAND", 1.0f, "Mid" }, { "NGBAND", 1.9f, "Mid" }, { "NGBAND", 2.0f, "Full" },
        { "ODATK", 0.0f, "A1" }, { "ODATK", 6.9f, "A7" }, { "ODATK", 7.0f, "A8" },
        { "VOL_M", 10.0f, "10.0 " }, { "IGAIN", 0.0f, "0.0 dB" }, { "IGAIN", -24.0f, "-24.0 dB" },
        { "CAIRF", 5.0f, "5.0 kHz" }, { "ODDRV", 50.0f, "50.0 %" }, { "CDEL1", 20.0f, "20.0 ms" },
        { "HQ", 0.0f, "0.0 " }, { "HQ", 1.0f, "1.0 " }, { "POWER", 1.0f, "1.0 " }, { "ODPOW", 1.0f, "1.0 " },
        { "CRUNCH", 0.0f, "Clean" }, { "CRUNCH", 0.5f, "Crunch" }, { "CRUNCH", 0.49f, "Clean" },
        { "CH", 0.0f, "Normal" }, { "CH", 1.0f, "Boost" },
        { "OD", 0.0f, "OD1" }, { "OD", 1.0f, "OD2" },
        { "CAB", 0.0f, "Off" }, { "CAB", 1.0f, "On" },
        { "CBLEND", 0.0f, "A 100.0% | B 0.0%" }, { "CBLEND", 25.0f, "A 75.0% | B 25.0%" },
    };

    for (const auto& c : cases)
    {
        const auto index = Z9300Parameters::indexOf (c.id);
        // An id that is not found must not go on to be used as an index.
        ASSERT_GE (index, 0) << c.id;
        auto* p = processor.getParameterAt (index);
        // getText takes the normalised value, so the plain one goes through the range first. The
        // blend text splits 100 between the cabinets: 25 reads as 75 for A and 25 for B.
        EXPECT_EQ (p->getText (p->range.convertTo0to1 (c.plain), 64), c.text) << c.id << " at " << c.plain;
    }

    // The fresh instance shows the blend as all A.
    EXPECT_EQ (processor.getParameterAt (Z9300Parameters::CBLEND)->getCurrentValueAsText(), "A 100.0% | B 0.0%");
}

// Two kinds of flag are at work: parametersChanged is raised by a change to any of the parameters
// tried here, while each equaliser section has a modified flag for its own bands.
TEST (Z9300ParameterTable, ChangesMarkOnlyTheirOwnEqualiserSection)
{
    Z9300AudioProcessor processor;
    // Cleared by hand, so the checks start from a known state whatever construction has set.
    processor.eqTenSection.modified = false;
    processor.eqFiveSection.modified = false;

    processor.parametersChanged = false;
    // The boost shares its prefix with the ten input bands but is not one of them, so it must not
    // mark their section.
    processor.getParameterAt (Z9300Parameters::TEQBST)->setValue (0.3f);
    EXPECT_TRUE (processor.parametersChanged.load());
    EXPECT_FALSE (processor.eqTenSection.modified.load());
    EXPECT_FALSE (processor.eqFiveSection.modified.load());

    processor.getParameterAt (Z9300Parameters::TEQ3)->setValue (0.7f);
    EXPECT_TRUE (processor.eqTenSection.modified.load());
    EXPECT_FALSE (processor.eqFiveSection.modified.load());

    // Cleared again, since TEQ3 has just set it; otherwise the check after EQF5 could not tell
    // whether EQF5 touched this section.
    processor.eqTenSection.modified = false;
    processor.getParameterAt (Z9300Parameters::EQF5)->setValue (0.2f);
    EXPECT_TRUE (processor.eqFiveSection.modified.load());
    EXPECT_FALSE (processor.eqTenSection.modified.load());

    // Every setValue raises the change flag, also without a change of value.
    processor.parametersChanged = false;
    // Writes back the value it already has. Code that skips equal values would leave the flag
    // down.
    processor.getParameterAt (Z9300Parameters::EQFIN)->setValue (processor.getParameterAt (Z9300Parameters::EQFIN)->getValue());
    EXPECT_TRUE (processor.parametersChanged.load());

    // The section records hold their bands in order.
    ASSERT_EQ (processor.eqTenSection.parameters.size(), 10);
    // The sizes are asserted before the bands are read by index, up to 9 and 4.
    ASSERT_EQ (processor.eqFiveSection.parameters.size(), 5);
    EXPECT_EQ (processor.eqTenSection.parameters[0]->paramID, "TEQ1");
    EXPECT_EQ (processor.eqTenSection.parameters[9]->paramID, "TEQ10");
    EXPECT_EQ (processor.eqFiveSection.parameters[4]->paramID, "EQF5");
    // Each section has a preset tag of its own, different from the other's.
    EXPECT_EQ (processor.eqTenSection.presetTag, "EQTen_Preset");
    EXPECT_EQ (processor.eqFiveSection.presetTag, "EQFive_Preset");
}
