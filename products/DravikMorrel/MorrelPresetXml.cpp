// The state element Morrel_Preset: host state chunk and preset files.
#include "MorrelAudioProcessor.h"
#include "SK_Product.h"
#include "SK_StateXml.h"

using namespace MorrelParameters;

void MorrelAudioProcessor::writePresetXml (juce::XmlElement& element) const
{
    // The version triple of this element format, whatever the product version.
    element.setAttribute ("presetName", getCurrentPresetName());
    element.setAttribute ("majorVersion", 1);
    element.setAttribute ("minorVersion", 1);
    element.setAttribute ("revisionVersion", 0);

    for (auto* parameter : params)
    {
        if (parameter->getName (256) == "HQ")
            continue;

        element.setAttribute (SK_StateXml::attributeNameFor (*parameter), (double) parameter->getValue());
    }

    // Window size and HQ belong to the host's project, never to a preset.
    if (! savingPresetFile)
    {
        element.setAttribute ("CurrentWidth", currentWidth);
        element.setAttribute ("CurrentHeight", currentHeight);
        element.setAttribute ("isHQ", (double) params[HQ]->getValue());
    }
}

bool MorrelAudioProcessor::readPresetXml (const juce::XmlElement& element, bool fromHostState)
{
    if (! SK_StateXml::hasStateTag (element))
        return false;

    setCurrentPresetName (element.getStringAttribute ("presetName"));

    // Only a host state carries size and HQ; a preset file never applies them,
    // however soon after a state restore it is loaded.
    if (fromHostState)
    {
        SK_StateXml::readWindowSize (element, currentWidth, currentHeight);

        if (element.hasAttribute ("isHQ"))
        {
            if (const auto hq = SK_StateXml::readNormalised (element, "isHQ"))
                setParameterValue (*params[HQ], *hq);
        }
        else
        {
            setParameterValue (*params[HQ], 0.0f);
        }
    }

    for (size_t i = 0; i < params.size(); ++i)
    {
        auto* parameter = params[i];

        if (lockFlags[i] || i == (size_t) HQ)
            continue;

        // An unreadable value (not a number, infinite) is ignored.
        if (const auto value = SK_StateXml::readStoredValue (element, *parameter))
            setParameterValue (*parameter, *value);
    }

    return true;
}

//==============================================================================
void MorrelAudioProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    juce::XmlElement element (SK_Product::stateTag());
    writePresetXml (element);
    copyXmlToBinary (element, destination);
}

bool MorrelAudioProcessor::savePresetFile (const juce::File& file)
{
    return writePresetFile (file, [this] (juce::XmlElement& element)
    {
        const juce::ScopedValueSetter<bool> saving (savingPresetFile, true);
        writePresetXml (element);
    });
}

bool MorrelAudioProcessor::loadPresetFile (const juce::File& file)
{
    return readPresetFile (file);
}
