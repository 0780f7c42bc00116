#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

// The parameter every widget of the library binds to. The normalised value is a
// relaxed atomic: host threads write it, the audio thread reads it once a block.
// The display name and unit label are the JUCE base's `name` and `label`.
class SK_FloatParameterBase : public juce::AudioProcessorParameterWithID
{
public:
    SK_FloatParameterBase (const juce::String& parameterID,
                           const juce::String& parameterName,
                           juce::NormalisableRange<float> valueRange,
                           float defaultPlainValue,
                           const juce::String& unitLabel);

    float getValue() const override                 { return value.load (std::memory_order_relaxed); }
    void setValue (float newValue) override = 0;
    float getDefaultValue() const override          { return range.convertTo0to1 (defaultValue); }
    juce::String getName (int maximumLength) const override;
    juce::String getLabel() const override          { return {}; }
    float getValueForText (const juce::String& text) const override = 0;

    // Plain value of the current normalised value (the range clamps it to 0..1).
    float getRawValue() const noexcept              { return range.convertFrom0to1 (getValue()); }
    int getRawIntValue() const noexcept             { return juce::roundToInt (getRawValue()); }

    const float defaultValue;
    const juce::NormalisableRange<float> range;
    bool locked = false;
    bool randomisable = true;

protected:
    void storeValue (float newValue) noexcept       { value.store (newValue, std::memory_order_relaxed); }

private:
    std::atomic<float> value { 0.0f };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SK_FloatParameterBase)
};
