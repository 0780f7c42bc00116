// Dravik Morrel's bodies of the parameter class, keyed by the parameter table.
#include "SK_NewFloatParameter.h"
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
}

// Every host, window or preset write raises the flag, also for an unchanged value.
void SK_NewFloatParameter::setValue (float newValue)
{
    storeAndFlagChange (newValue);
}

// Continuous to hosts, switches included: readers threshold them.
bool SK_NewFloatParameter::isDiscrete() const   { return false; }
int SK_NewFloatParameter::getNumSteps() const   { return AudioProcessorParameter::getNumSteps(); }

juce::String SK_NewFloatParameter::getText (float n, int) const
{
    const auto plain = range.convertFrom0to1 (n);
    const auto number = [&] { return juce::String (plain, 1) + label; };
    const auto* row = rowOf (*this);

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
