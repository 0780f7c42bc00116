/*
 * Sets up the shared part of a float parameter: it hands ID, name, unit and fixed host attributes
 * to the JUCE base and keeps the plain-valued default and range.
 */
#include "SK_FloatParameterBase.h"

// The default is kept in plain units, and getDefaultValue() maps it to 0..1 on request. The
// current value is not set from it: it starts at normalised 0 until storeValue() is called.
SK_FloatParameterBase::SK_FloatParameterBase (const juce::String& parameterID,
                                              const juce::String& parameterName,
                                              juce::NormalisableRange<float> valueRange,
                                              float defaultPlainValue,
                                              const juce::String& unitLabel)
    : juce::AudioProcessorParameterWithID (juce::ParameterID { parameterID, 1 },
                                           parameterName,
                                           juce::AudioProcessorParameterWithIDAttributes()
                                               .withLabel (unitLabel)
                                               .withCategory (juce::AudioProcessorParameter::genericParameter)
                                               .withMeta (false)
                                               .withAutomatable (true)
                                               .withInverted (false)),
      defaultValue (defaultPlainValue),
      range (valueRange)
{
}

// Hosts pass short limits; the whole name is returned on purpose.
juce::String SK_FloatParameterBase::getName (int) const
{
    return name;
}
