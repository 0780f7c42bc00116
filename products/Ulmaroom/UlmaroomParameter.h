#pragma once

#include "SK_ClapParameterCapabilities.h"
#include "SK_NewFloatParameter.h"
#include "UlmaroomParameters.h"

#include <atomic>

class UlmaroomAudioProcessor;

// The Ulmaroom form of the parameter. Param 1 and Param 2 change range, skew
// and label with the algorithm: their plain values and texts come from the
// constant layout rows chosen by the processor's atomic layout index, so no
// range or text is ever assigned while hosts read them.
class UlmaroomParameter : public SK_NewFloatParameter,
                          public clap_juce_extensions::clap_juce_parameter_capabilities
{
public:
    UlmaroomParameter (UlmaroomAudioProcessor& ownerProcessor, int tableIndex);

    // Stores the value (Type at most algorithm 10) and flags the change.
    void setValue (float newValue) override;
    juce::String getText (float normalisedValue, int maximumLength) const override;
    float getValueForText (const juce::String& text) const override;

    // The plain value of a normalised one under the range in force.
    float toPlain (float normalised) const noexcept;
    float getPlainValue() const noexcept            { return toPlain (getValue()); }
    int getPlainIntValue() const noexcept           { return juce::roundToInt (getPlainValue()); }
    float toNormalised (float plain) const noexcept;

    float getValueInTimeRange() const noexcept      { return timeRange.convertFrom0to1 (getValue()); }
    float getValueInGlassTimeRange() const noexcept { return glassTimeRange.convertFrom0to1 (getValue()); }
    float getValueInShiftRange() const noexcept     { return shiftRange.convertFrom0to1 (getValue()); }

    bool supportsMonophonicModulation() override    { return true; }
    void applyMonophonicModulation (double amount) override;
    bool isModulationPending() const noexcept       { return modulationPending.load(); }
    float getModulationAmount() const noexcept      { return modulationAmount.load(); }

    const int index;
    const juce::NormalisableRange<float> timeRange { 0.1f, 20000.0f, 0.0f, 0.25f };
    const juce::NormalisableRange<float> glassTimeRange { 0.1f, 20000.0f, 0.0f, 0.4f };
    const juce::NormalisableRange<float> shiftRange { 0.0f, 5000.0f, 0.0f, 1.0f };
    float maxNormalisedValue = 1.0f;
    bool clampToMax = false;

private:
    // The layout row of Param 1 / Param 2 in force, nullptr for the others.
    const UlmaroomParameters::Layout* layout() const noexcept;
    const char* unitLabel() const noexcept;

    UlmaroomAudioProcessor& processor;
    std::atomic<bool> modulationPending { false };
    std::atomic<float> modulationAmount { 0.0f };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UlmaroomParameter)
};
