#pragma once

#include "SK_FloatParameterBase.h"

class SK_PluginProcessor;

// The concrete parameter of every product. setValue, getText, getNumSteps and
// isDiscrete are compiled per product (the product's parameter-bodies source
// defines them with its own IDs); the generic rules below are shared helpers
// those bodies may forward to. A product whose SK_ProductConfig.h defines
// SK_PRODUCT_PARAMETER_TEXT_BODIES also defines getValueForText and
// isMetaParameter; the others get the library's.
class SK_NewFloatParameter : public SK_FloatParameterBase
{
public:
    SK_NewFloatParameter (SK_PluginProcessor* ownerProcessor,
                          const juce::String& parameterID,
                          const juce::String& parameterName,
                          juce::NormalisableRange<float> valueRange,
                          float defaultPlainValue,
                          const juce::String& unitLabel);

    // Per-product bodies.
    void setValue (float newValue) override;
    int getNumSteps() const override;
    bool isDiscrete() const override;
    juce::String getText (float normalisedValue, int maximumLength) const override;

    // Library bodies, unless the product defines its own.
    float getValueForText (const juce::String& text) const override;
    bool isMetaParameter() const override;

    // Shared rules for the per-product bodies.
    void storeAndFlagChange (float newValue) noexcept;          // the setValue contract
    juce::String formatWithLabel (float normalisedValue) const; // "12.5 dB"
    float genericValueForText (const juce::String& text) const; // leading number, clamped to the range
    bool genericIsDiscrete() const                  { return paramID == "HQ"; }
    int genericNumSteps() const                     { return paramID == "HQ" ? 2 : AudioProcessorParameter::getNumSteps(); }

    SK_PluginProcessor* const owner;
    juce::StringArray choiceNames;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SK_NewFloatParameter)
};
