/*
 * Converts an equaliser section to and from the attributes of one XML element, one attribute per
 * parameter under the name SK_StateXml gives it, so writer and reader must keep using the same
 * naming call.
 */
#include "Z9300SectionPresets.h"

#include "SK_StateXml.h"

namespace Z9300SectionPresets
{

bool isParameterLocked (const SK_NewFloatParameter& parameter)
{
    return parameter.locked;
}

void writePresetXml (const SK_EffectsPresetSection& section, juce::XmlElement& element)
{
    element.setAttribute ("presetName", section.currentPresetName);
    element.setAttribute ("majorVersion", 1);
    element.setAttribute ("minorVersion", 0);
    element.setAttribute ("revisionVersion", 0);

    for (auto* parameter : section.parameters)
        element.setAttribute (SK_StateXml::attributeNameFor (*parameter), juce::var ((double) parameter->getValue()).toString());
}

bool readPresetXml (SK_EffectsPresetSection& section, const juce::XmlElement& element, const LockQuery& isLocked)
{
    // The tag comparison ignores case, and it comes before any write so that a refused element
    // leaves the section untouched.
    if (! element.getTagName().equalsIgnoreCase (section.presetTag))
        return false;

    // Missing attributes give an empty name and version 0.
    section.currentPresetName = element.getStringAttribute ("presetName");
    section.majorVersion = element.getIntAttribute ("majorVersion");
    section.minorVersion = element.getIntAttribute ("minorVersion");
    section.revisionVersion = element.getIntAttribute ("revisionVersion");

    for (auto* parameter : section.parameters)
    {
        // Loading a preset never moves a locked parameter.
        if (isLocked && isLocked (*parameter))
            continue;

        const auto value = SK_StateXml::readNormalised (element, SK_StateXml::attributeNameFor (*parameter))
                               .value_or (parameter->getDefaultValue());
        // setValue alone tells no listener, so the message is sent separately, once the new value
        // is in place.
        parameter->setValue (value);
        parameter->sendValueChangedMessageToListeners (value);
    }

    return true;
}

} // namespace Z9300SectionPresets
