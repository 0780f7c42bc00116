// The state element Ulmaroom_Preset: host state chunk and preset files.
#include "UlmaroomAudioProcessor.h"
#include "SK_GuardedReader.h"
#include "SK_Product.h"
#include "SK_StateXml.h"

using namespace UlmaroomParameters;

namespace
{
    // The algorithm an element stores: the index itself since 1.3, a value
    // normalised over ten (1.0, 1.1) or eleven (1.2) algorithms before.
    std::optional<int> readAlgorithm (const juce::XmlElement& element, int major, int minor)
    {
        const bool legacy = major == 1 && minor <= 2;

        if (! element.hasAttribute ("Type"))
            return 0;

        if (legacy)
        {
            const auto v = SK_StateXml::readNormalised (element, "Type");

            if (! v)
                return {};

            return (int) (float) ((double) *v * (minor < 2 ? 9.0 : 10.0));
        }

        const auto text = element.getStringAttribute ("Type");

        if (! SK_StateXml::isDecimalNumber (text))
            return {};

        const auto value = text.getDoubleValue();

        if (! std::isfinite (value))
            return {};

        return juce::roundToInt (juce::jlimit (0.0, (double) (numAlgorithms - 1), value));
    }
}

void UlmaroomAudioProcessor::writePresetXml (juce::XmlElement& element) const
{
    element.setAttribute ("presetName", getCurrentPresetName());
    element.setAttribute ("majorVersion", getPluginVersionPart (0));
    element.setAttribute ("minorVersion", getPluginVersionPart (1));
    element.setAttribute ("revisionVersion", getPluginVersionPart (2));

    for (auto* parameter : params)
    {
        // HQ belongs to the host's project, never to a preset file.
        if (parameter->index == HQ && savingPresetFile)
            continue;

        if (parameter->index == ALGO)
            element.setAttribute ("Type", getAlgorithmIndex());
        else
            element.setAttribute (SK_StateXml::attributeNameFor (*parameter), (double) parameter->getValue());
    }

    // The editor size lives in host state only, also when that state was
    // applied before the first prepareToPlay.
    if (! savingPresetFile)
    {
        element.setAttribute ("newCurrentWidth", currentWidth);
        element.setAttribute ("newCurrentHeight", currentHeight);
    }
}

bool UlmaroomAudioProcessor::readPresetXml (const juce::XmlElement& element, bool fromHostState)
{
    if (! SK_StateXml::hasStateTag (element))
        return false;

    setCurrentPresetName (element.getStringAttribute ("presetName"));

    loadedVersion = { element.getIntAttribute ("majorVersion", 0),
                      element.getIntAttribute ("minorVersion", 0),
                      element.getIntAttribute ("revisionVersion", 0) };

    // Only a host state carries the editor size and HQ.
    if (fromHostState && ! savingPresetFile)
    {
        if (const auto width = element.getIntAttribute ("newCurrentWidth", 0); width > 0)
            currentWidth = juce::jlimit (433, 975, width);

        if (const auto height = element.getIntAttribute ("newCurrentHeight", 0); height > 0)
            currentHeight = juce::jlimit (298, 672, height);
    }

    for (auto* parameter : params)
    {
        const auto i = parameter->index;

        if (i == ALGO)
        {
            // Never skipped: the algorithm of a preset always loads.
            if (const auto algorithm = readAlgorithm (element, loadedVersion[0], loadedVersion[1]))
                setParameterValue (*parameter, parameter->range.convertTo0to1 ((float) *algorithm));

            continue;
        }

        if (i == HQ && ! fromHostState)
            continue;

        // A new algorithm starts unfrozen (a new instance has none yet). Set
        // here, with the rest of the element, rather than by the next block,
        // so a host reading the values after a state sees what plays.
        if (i == FREEZE && getAlgorithmIndex() != getLayoutAlgorithm())
        {
            if (parameter->getValue() != 0.0f)
                setParameterValue (*parameter, 0.0f);

            continue;
        }

        if (lockFlags[(size_t) i])
            continue;

        const auto key = SK_StateXml::attributeNameFor (*parameter);
        float value = parameter->getDefaultValue();

        if (element.hasAttribute (key))
        {
            // An unreadable value (not a number, infinite) is ignored.
            if (const auto read = SK_StateXml::readNormalised (element, key))
                value = *read;
            else
                continue;
        }

        setParameterValue (*parameter, value);
    }

    return true;
}

//==============================================================================
void UlmaroomAudioProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    juce::XmlElement element (SK_Product::stateTag());
    writePresetXml (element);
    copyXmlToBinary (element, destination);
}

bool UlmaroomAudioProcessor::savePresetFile (const juce::File& file)
{
    savingPresetFile = true;
    juce::XmlElement element (SK_Product::stateTag());
    writePresetXml (element);
    savingPresetFile = false;

    return SK_StateXml::writeToFile (element, file);
}

bool UlmaroomAudioProcessor::loadPresetFile (const juce::File& file)
{
    if (auto xml = SK_GuardedReader::parseXmlFile (file))
        if (SK_StateXml::hasStateTag (*xml))
            return readPresetXml (*xml, false);

    return false;
}
