/*
 * Holds one parameter whose behaviour is put together from optional functions, with a default
 * wherever one is left out. An incoming value goes through setValue(): the value rule may change
 * or reject it, storeAndFlagChange() stores it and flags the owner, and onChange runs last.
 */
#include "SK_NewFloatParameter.h"
#include "SK_PluginProcessor.h"

#include <cmath>

// choiceNames is split from the attributes member, not the moved-from argument, so attributes must
// stay declared before it.
SK_NewFloatParameter::SK_NewFloatParameter (SK_PluginProcessor* ownerProcessor,
                                            const juce::String& parameterID,
                                            const juce::String& parameterName,
                                            juce::NormalisableRange<float> valueRange,
                                            float defaultPlainValue,
                                            const juce::String& unitLabel,
                                            SK_ParameterAttributes parameterAttributes)
    : SK_FloatParameterBase (parameterID, parameterName, valueRange, defaultPlainValue, unitLabel),
      owner (ownerProcessor),
      attributes (std::move (parameterAttributes)),
      choiceNames (juce::StringArray::fromTokens (attributes.choiceNames, "|", {}))
{
}

void SK_NewFloatParameter::setValue (float newValue)
{
    if (attributes.valueRule != nullptr)
    {
        newValue = attributes.valueRule (*this, newValue);

        // A NaN or infinity from the rule drops the change whole: nothing is stored or flagged,
        // and onChange does not run.
        if (! std::isfinite (newValue))
            return;
    }

    storeAndFlagChange (newValue);

    if (attributes.onChange != nullptr)
        attributes.onChange (*this);
}

int SK_NewFloatParameter::getNumSteps() const
{
    return attributes.numSteps > 0 ? attributes.numSteps : AudioProcessorParameter::getNumSteps();
}

bool SK_NewFloatParameter::isDiscrete() const
{
    return attributes.discrete;
}

juce::String SK_NewFloatParameter::getText (float normalisedValue, int) const
{
    return attributes.text != nullptr ? attributes.text (*this, normalisedValue) : formatWithLabel (normalisedValue);
}

float SK_NewFloatParameter::getValueForText (const juce::String& text) const
{
    return attributes.valueFromText != nullptr ? attributes.valueFromText (*this, text) : genericValueForText (text);
}

bool SK_NewFloatParameter::isMetaParameter() const
{
    return attributes.isMeta != nullptr && attributes.isMeta (*this);
}

float SK_NewFloatParameter::genericValueForText (const juce::String& text) const
{
    auto plain = (float) text.getDoubleValue();
    // Clamps in plain units before normalising. In a range of 0 to 10, "25 dB" reads as 25,
    // becomes 10 and returns 1. Text without a number reads as 0 and is clamped too.
    plain = plain < range.start ? range.start : juce::jmin (plain, range.end);
    return range.convertTo0to1 (plain);
}

void SK_NewFloatParameter::storeAndFlagChange (float newValue) noexcept
{
    storeValue (newValue);

    // Flagged after the store with release order, so a thread that acquires the flag also sees the
    // value. A parameter without an owner just stores.
    if (owner != nullptr)
        owner->parametersChanged.store (true, std::memory_order_release);
}

juce::String SK_NewFloatParameter::formatWithLabel (float normalisedValue) const
{
    return juce::String (range.convertFrom0to1 (normalisedValue), 1) + " " + label;
}
