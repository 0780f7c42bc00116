#pragma once

#include "SK_EffectsPresetSection.h"
#include "SK_NewFloatParameter.h"

#include <juce_core/juce_core.h>

#include <functional>

// The section preset file of an equaliser section (root "EQTen_Preset" or
// "EQFive_Preset"): name, version 1.0.0 and the section's normalised values.
namespace Z9300SectionPresets
{
    using LockQuery = std::function<bool (const SK_NewFloatParameter&)>;

    // Whether a parameter is locked, as its context menu shows it.
    bool isParameterLocked (const SK_NewFloatParameter& parameter);

    void writePresetXml (const SK_EffectsPresetSection& section, juce::XmlElement& element);

    // Applies an element of the section's tag: name, version, and every
    // unlocked parameter (a missing or unusable value gives its default).
    // Returns false, changing nothing, for any other tag.
    bool readPresetXml (SK_EffectsPresetSection& section, const juce::XmlElement& element,
                        const LockQuery& isLocked = isParameterLocked);
}
