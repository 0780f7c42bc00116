#include "SK_NewFloatParameter.h"
#include "SK_PluginProcessor.h"
#include "SK_Product.h"

SK_NewFloatParameter::SK_NewFloatParameter (SK_PluginProcessor* ownerProcessor,
                                            const juce::String& parameterID,
                                            const juce::String& parameterName,
                                            juce::NormalisableRange<float> valueRange,
                                            float defaultPlainValue,
                                            const juce::String& unitLabel)
    : SK_FloatParameterBase (parameterID, parameterName, valueRange, defaultPlainValue, unitLabel),
      owner (ownerProcessor)
{
    choiceNames.addTokens (SK_Product::choiceNames(), "|", {});
}

float SK_NewFloatParameter::genericValueForText (const juce::String& text) const
{
    auto plain = (float) text.getDoubleValue();
    plain = plain < range.start ? range.start : juce::jmin (plain, range.end);
    return range.convertTo0to1 (plain);
}

#if ! SK_PRODUCT_PARAMETER_TEXT_BODIES
float SK_NewFloatParameter::getValueForText (const juce::String& text) const
{
    if (paramID == "MODS")
        return 0.0f;

    return genericValueForText (text);
}

bool SK_NewFloatParameter::isMetaParameter() const
{
    return false;
}
#endif

void SK_NewFloatParameter::storeAndFlagChange (float newValue) noexcept
{
    storeValue (newValue);

    if (owner != nullptr)
        owner->parametersChanged.store (true, std::memory_order_release);
}

juce::String SK_NewFloatParameter::formatWithLabel (float normalisedValue) const
{
    return juce::String (range.convertFrom0to1 (normalisedValue), 1) + " " + label;
}
