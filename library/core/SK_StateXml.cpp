#include "SK_StateXml.h"
#include "SK_PluginProcessor.h"
#include "SK_Product.h"

#include <cmath>

namespace SK_StateXml
{
    juce::String attributeNameFor (const juce::AudioProcessorParameter& parameter)
    {
        return parameter.getName (256).removeCharacters (" ");
    }

    std::unique_ptr<juce::XmlElement> createElement (const juce::String& presetName)
    {
        auto element = std::make_unique<juce::XmlElement> (SK_Product::stateTag());
        element->setAttribute ("presetName", presetName);
        element->setAttribute ("majorVersion", SK_PluginProcessor::getPluginVersionPart (0));
        element->setAttribute ("minorVersion", SK_PluginProcessor::getPluginVersionPart (1));
        element->setAttribute ("revisionVersion", SK_PluginProcessor::getPluginVersionPart (2));
        return element;
    }

    void writeParameters (juce::XmlElement& element, const juce::AudioProcessor& processor,
                          const juce::StringArray& skipIDs)
    {
        for (auto* parameter : processor.getParameters())
        {
            if (auto* withID = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
                if (skipIDs.contains (withID->paramID))
                    continue;

            element.setAttribute (attributeNameFor (*parameter), juce::var ((double) parameter->getValue()).toString());
        }
    }

    std::optional<float> readNormalised (const juce::XmlElement& element, const juce::String& attributeName)
    {
        if (! element.hasAttribute (attributeName))
            return std::nullopt;

        const auto text = element.getStringAttribute (attributeName).trim();
        const auto value = text.getDoubleValue();

        if (! std::isfinite (value) || text.containsIgnoreCase ("nan") || text.containsIgnoreCase ("inf"))
            return std::nullopt;

        return (float) juce::jlimit (0.0, 1.0, value);
    }

    bool hasStateTag (const juce::XmlElement& element)
    {
        return element.getTagName().equalsIgnoreCase (SK_Product::stateTag());
    }

    bool writeToFile (const juce::XmlElement& element, const juce::File& file)
    {
        return element.writeTo (file);
    }
}
