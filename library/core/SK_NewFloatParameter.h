#pragma once

#include "SK_FloatParameterBase.h"

#include <functional>

class SK_PluginProcessor;
class SK_NewFloatParameter;

// How one parameter behaves beyond its range: its text both ways, its steps,
// and what happens to a value on its way in. Like JUCE's parameter attributes,
// every part is optional; what a product leaves out is the family's default.
// The functions run wherever JUCE calls the parameter (setValue also on the
// audio thread), so they must not allocate or lock there.
struct SK_ParameterAttributes
{
    using TextFunction      = std::function<juce::String (const SK_NewFloatParameter&, float normalised)>;
    using ValueFromText     = std::function<float (const SK_NewFloatParameter&, const juce::String&)>;
    using ValueRule         = std::function<float (const SK_NewFloatParameter&, float incoming)>;
    using ChangeFunction    = std::function<void (SK_NewFloatParameter&)>;
    using FlagFunction      = std::function<bool (const SK_NewFloatParameter&)>;

    TextFunction text;              // default: "<plain value, one decimal> <label>"
    ValueFromText valueFromText;    // default: the leading number, clamped to the range
    ValueRule valueRule;            // incoming normalised -> stored; a non-finite result is ignored
    ChangeFunction onChange;        // after a value is stored and the owner flagged
    FlagFunction isMeta;            // default: not a meta parameter
    int numSteps = 0;               // 0: continuous to hosts
    bool discrete = false;
    juce::String choiceNames;       // "A|B|C", read by the product's text and step rules

    SK_ParameterAttributes withText (TextFunction f) const             { auto a = *this; a.text = std::move (f); return a; }
    SK_ParameterAttributes withValueFromText (ValueFromText f) const   { auto a = *this; a.valueFromText = std::move (f); return a; }
    SK_ParameterAttributes withValueRule (ValueRule f) const           { auto a = *this; a.valueRule = std::move (f); return a; }
    SK_ParameterAttributes withOnChange (ChangeFunction f) const       { auto a = *this; a.onChange = std::move (f); return a; }
    SK_ParameterAttributes withMeta (FlagFunction f) const             { auto a = *this; a.isMeta = std::move (f); return a; }
    SK_ParameterAttributes withSteps (int steps, bool isDiscrete) const { auto a = *this; a.numSteps = steps; a.discrete = isDiscrete; return a; }
    SK_ParameterAttributes withChoices (juce::String names) const      { auto a = *this; a.choiceNames = std::move (names); return a; }
};

// The concrete parameter of every product: its behaviour comes from the
// attributes it is made with. A product whose parameters need members of
// their own derives from it and overrides what it must.
class SK_NewFloatParameter : public SK_FloatParameterBase
{
public:
    SK_NewFloatParameter (SK_PluginProcessor* ownerProcessor,
                          const juce::String& parameterID,
                          const juce::String& parameterName,
                          juce::NormalisableRange<float> valueRange,
                          float defaultPlainValue,
                          const juce::String& unitLabel,
                          SK_ParameterAttributes attributes = {});

    void setValue (float newValue) override;
    int getNumSteps() const override;
    bool isDiscrete() const override;
    juce::String getText (float normalisedValue, int maximumLength) const override;
    float getValueForText (const juce::String& text) const override;
    bool isMetaParameter() const override;

    // Shared rules the defaults and the products' functions build on.
    void storeAndFlagChange (float newValue) noexcept;          // the setValue contract
    juce::String formatWithLabel (float normalisedValue) const; // "12.5 dB"
    float genericValueForText (const juce::String& text) const; // leading number, clamped to the range

    SK_PluginProcessor* const owner;
    const SK_ParameterAttributes attributes;
    const juce::StringArray choiceNames;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SK_NewFloatParameter)
};
