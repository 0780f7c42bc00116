// How Brontel Z9300's parameters behave, keyed by the parameter table.
#include "Z9300ParameterAttributes.h"
#include "Z9300AudioProcessor.h"
#include "Z9300Parameters.h"

namespace
{
    // The table row of a parameter. Its index is the fast path (no string work
    // on the audio thread); before the parameter is added the ID decides.
    const Z9300Parameters::Row* rowOf (const SK_NewFloatParameter& parameter)
    {
        const auto index = parameter.getParameterIndex();

        if (juce::isPositiveAndBelow (index, Z9300Parameters::count)
            && parameter.paramID == Z9300Parameters::table[(size_t) index].id)
            return &Z9300Parameters::table[(size_t) index];

        const auto found = Z9300Parameters::indexOf (parameter.paramID.toRawUTF8());
        return found >= 0 ? &Z9300Parameters::table[(size_t) found] : nullptr;
    }

    // A change marks the section preset the parameter belongs to as modified.
    void markSection (SK_NewFloatParameter& parameter)
    {
        if (parameter.owner == nullptr)
            return;

        const auto index = parameter.getParameterIndex();

        if (! juce::isPositiveAndBelow (index, Z9300Parameters::count))
            return;

        auto* z9300 = static_cast<Z9300AudioProcessor*> (parameter.owner);

        switch (Z9300Parameters::table[(size_t) index].section)
        {
            case Z9300Parameters::Section::eqTen:  z9300->eqTenSection.modified = true;  break;
            case Z9300Parameters::Section::eqFive: z9300->eqFiveSection.modified = true; break;
            case Z9300Parameters::Section::none:   break;
        }
    }

    juce::String textOf (const SK_NewFloatParameter& parameter, float n)
    {
        const auto* row = rowOf (parameter);

        if (row == nullptr)
            return parameter.formatWithLabel (n);

        const auto v = parameter.range.convertFrom0to1 (n);

        if (row->onText != nullptr)
            return n >= 0.5f ? row->onText : row->offText;

        if (row->kind == Z9300Parameters::Kind::choice)
            return parameter.choiceNames[(int) v];

        if (parameter.paramID == "ODATK")
            return "A" + juce::String ((int) v + 1);

        if (parameter.paramID == "CBLEND")
            return "A " + juce::String ((1.0f - n) * 100.0f, 1) + "% | B " + juce::String (n * 100.0f, 1) + "%";

        return parameter.formatWithLabel (n);
    }
}

SK_ParameterAttributes z9300ParameterAttributes (const Z9300Parameters::Row& row)
{
    constexpr const char* choices = "Hiss|Mid|Full";
    auto attributes = SK_ParameterAttributes().withChoices (choices).withText (textOf).withOnChange (markSection);

    // Toggles and choices step for hosts; on/off switches stay continuous.
    if (row.kind == Z9300Parameters::Kind::toggle)
        return attributes.withSteps (2, true);

    if (row.kind == Z9300Parameters::Kind::choice)
        return attributes.withSteps (juce::StringArray::fromTokens (choices, "|", {}).size(), true);

    return attributes;
}
