#pragma once

#include "SK_ClapParameterCapabilities.h"
#include "SK_NewFloatParameter.h"

#include <atomic>

class SifteronAudioProcessor;

// The Ombrelle form of the parameter: a row of the parameter table with an
// optional upper limit, the texts of its choice lists and the door through
// which a value reaches the processor and its engine (applyToEngine). The
// row is found once by the trimmed name, so nothing compares text later.
class OmbrelleParameter : public SK_NewFloatParameter,
                          public clap_juce_extensions::clap_juce_parameter_capabilities
{
public:
    OmbrelleParameter (SifteronAudioProcessor& owner,
                       const juce::String& parameterID,
                       const juce::String& parameterName,
                       juce::NormalisableRange<float> valueRange,
                       float defaultPlainValue,
                       const juce::String& unitLabel);

    // value (normalised) plus offset, clamped, converted and written where the
    // processor or its engine keeps it. Legacy truncates the four choices whose
    // conversion changed in 2.4. Runs on the caller's thread, allocates nothing.
    void applyToEngine (float normalisedValue, float offset, bool legacy) noexcept;

    // Stores a normalised value (limited, clamped, finite) without applying it.
    void storeLimited (float normalised) noexcept;

    // Plain value through the owner's value rule: an edit unless the owner is
    // setting values quietly.
    void setRawValueNotifyingHost (float plain);

    // The host still sees the whole range; setValue stores at most `plain`.
    void setMaximumRawValue (float plain) noexcept;

    float getRangeStart() const noexcept        { return range.start; }
    float getRangeEnd() const noexcept          { return range.end; }
    float getDefaultRawValue() const noexcept   { return defaultValue; }
    void setLocked (bool shouldBeLocked) noexcept { locked = shouldBeLocked; }
    bool isLocked() const noexcept              { return locked; }
    bool hasLimit() const noexcept              { return limitEnabled; }
    float getMaximumValue() const noexcept      { return maximumValue; }

    // A finite value is stored (limited), applied to the engine and flagged.
    void setValue (float newValue) override;
    // The value's text by the parameter's row: names of choices and modes,
    // rates, notes, or the whole plain value with its label.
    juce::String getText (float normalisedValue, int maximumLength) const override;

    // Typed text: the leading number as a plain value, clamped; choice
    // parameters also take the names their value text shows.
    float getValueForText (const juce::String& text) const override;
    bool isMetaParameter() const override;

    // Host monophonic modulation: stored here, applied by the processor's
    // per-block update when it runs as a CLAP plug-in.
    bool supportsMonophonicModulation() override    { return true; }
    void applyMonophonicModulation (double offset) override;
    bool takePendingModulation (float& offset) noexcept;

    SifteronAudioProcessor& getOwner() const noexcept;

    const juce::String key;
    const int row;                  // index into OmbrelleParameters::table, -1 for none
    const juce::NormalisableRange<float> skewedAmountRange;
    const float normalisedDefault;

    const juce::StringArray stereoModeNames, chordTypeNames, chordNoteNames, filterTypeNames, modDestinationNames;

    // True while the value in force came through the legacy conversion.
    std::atomic<bool> appliedAsLegacy { false };

private:
    float maximumValue = 1.0f;
    bool limitEnabled = false;
    std::atomic<bool> modulationPending { false };
    std::atomic<float> modulationOffset { 0.0f };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OmbrelleParameter)
};
