// Brontel Z9300's bodies of the parameter class, keyed by the parameter table.
#include "SK_NewFloatParameter.h"
#include "Z9300AudioProcessor.h"
#include "Z9300Parameters.h"

namespace
{
    // The table row of a parameter. Its index is the fast path (no string work
    // on the audio thread); before the parameter is added the ID decides.
    const Z9300Parameters::Row* rowOf (const SK_NewFloatParameter& parameter)
    {
        const auto index = parameter.getParameterIndex();

        // Comparing the ID as well keeps an index that does not match the table from selecting
        // another parameter's row.
        if (juce::isPositiveAndBelow (index, Z9300Parameters::count)
            && parameter.paramID == Z9300Parameters::table[(size_t) index].id)
            return &Z9300Parameters::table[(size_t) index];

        const auto found = Z9300Parameters::indexOf (parameter.paramID.toRawUTF8());
        return found >= 0 ? &Z9300Parameters::table[(size_t) found] : nullptr;
    }
}

// Marks the section even when the new value equals the old one, so code applying a section preset
// through here must clear the flag afterwards.
void SK_NewFloatParameter::setValue (float newValue)
{
    storeAndFlagChange (newValue);

    if (owner == nullptr)
        return;

    const auto index = getParameterIndex();

    // The index is -1 until the parameter has been added to a processor.
    if (! juce::isPositiveAndBelow (index, Z9300Parameters::count))
        return;

    // The cast is unchecked: it relies on the owner being a Z9300AudioProcessor, as
    // createParameters passes.
    auto* z9300 = static_cast<Z9300AudioProcessor*> (owner);

    switch (Z9300Parameters::table[(size_t) index].section)
    {
        case Z9300Parameters::Section::eqTen:  z9300->eqTenSection.modified = true;  break;
        case Z9300Parameters::Section::eqFive: z9300->eqFiveSection.modified = true; break;
        case Z9300Parameters::Section::none:   break;
    }
}

bool SK_NewFloatParameter::isDiscrete() const
{
    const auto* row = rowOf (*this);
    return row != nullptr && (row->kind == Z9300Parameters::Kind::toggle || row->kind == Z9300Parameters::Kind::choice);
}

int SK_NewFloatParameter::getNumSteps() const
{
    if (const auto* row = rowOf (*this))
    {
        if (row->kind == Z9300Parameters::Kind::toggle)  return 2;
        if (row->kind == Z9300Parameters::Kind::choice)  return choiceNames.size();
    }

    // Continuous parameters and those without a row get JUCE's default step count.
    return AudioProcessorParameter::getNumSteps();
}

// Expects a normalised n; the maximum length is ignored.
juce::String SK_NewFloatParameter::getText (float n, int) const
{
    const auto* row = rowOf (*this);

    if (row == nullptr)
        return formatWithLabel (n);

    const auto v = range.convertFrom0to1 (n);

    // Tested before the kind, so a row with its own on and off texts uses them whatever its kind.
    if (row->onText != nullptr)
        return n >= 0.5f ? row->onText : row->offText;

    if (row->kind == Z9300Parameters::Kind::choice)
        return choiceNames[(int) v];

    // The plain value is truncated and counted from one: 2.7 gives "A3".
    if (paramID == "ODATK")
        return "A" + juce::String ((int) v + 1);

    // For example, 0.25 reads "A 75.0% | B 25.0%".
    if (paramID == "CBLEND")
        return "A " + juce::String ((1.0f - n) * 100.0f, 1) + "% | B " + juce::String (n * 100.0f, 1) + "%";

    return formatWithLabel (n);
}
