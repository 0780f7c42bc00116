// How Dravik Morrel's parameters behave, keyed by the parameter table. Every
// write raises the change flag, also for an unchanged value, and switches stay
// continuous to hosts (readers threshold them): the family's defaults.
#include "MorrelParameterAttributes.h"
#include "MorrelParameters.h"

namespace
{
    // The table row of a parameter: its index is the fast path, the ID decides
    // before the parameter is added.
    const MorrelParameters::Row* rowOf (const SK_NewFloatParameter& parameter)
    {
        const auto index = parameter.getParameterIndex();

        if (juce::isPositiveAndBelow (index, MorrelParameters::count)
            && parameter.paramID == MorrelParameters::table[(size_t) index].id)
            return &MorrelParameters::table[(size_t) index];

        const auto found = MorrelParameters::indexOf (parameter.paramID.toRawUTF8());
        return found >= 0 ? &MorrelParameters::table[(size_t) found] : nullptr;
    }

    juce::String textOf (const SK_NewFloatParameter& parameter, float n)
    {
        const auto plain = parameter.range.convertFrom0to1 (n);
        const auto number = [&] { return juce::String (plain, 1) + parameter.label; };
        const auto* row = rowOf (parameter);

        if (row == nullptr)
            return number();

        switch (row->text)
        {
            case MorrelParameters::Text::onOff:   return n >= 0.5f ? "On" : "Off";
            case MorrelParameters::Text::phase:   return n == 0.0f ? "Inv" : "Pos";
            case MorrelParameters::Text::csMode:  return n == 0.0f ? "Bright" : "Dark";
            case MorrelParameters::Text::cabinet: return "Cab " + juce::String ((int) plain + 1);
            case MorrelParameters::Text::number:  break;
        }

        return number();
    }
}

SK_ParameterAttributes morrelParameterAttributes()
{
    return SK_ParameterAttributes().withText (textOf);
}
