/*
 * Turns a processor's parameters into attributes of one XML element and reads them back with
 * checks. createElement makes the head, writeParameters adds the values, and readStoredValue
 * fetches one again through readNormalised. Both directions take their key from attributeNameFor,
 * so a stored value is found only while its parameter keeps its name.
 */
#include "SK_StateXml.h"
#include "SK_PluginProcessor.h"
#include "SK_Product.h"

#include <cmath>

namespace SK_StateXml
{
    juce::String attributeNameFor (const juce::AudioProcessorParameter& parameter)
    {
        // Names that differ only in spaces share a key: "Dry Wet" and "DryWet" both give DryWet,
        // and the later value written replaces the earlier.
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
            // A parameter without an ID cannot be matched against skipIDs, so it is written.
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

        // JUCE reads "abc" or "0x7fc00000" as 0: a damaged value would
        // silence a level instead of being ignored.
        if (! isDecimalNumber (text))
            return std::nullopt;

        const auto value = text.getDoubleValue();

        // Text such as "1e999" passes the syntax check but can overflow to infinity, which the
        // clamp below would turn into full scale.
        if (! std::isfinite (value))
            return std::nullopt;

        return (float) juce::jlimit (0.0, 1.0, value);
    }

    bool isDecimalNumber (const juce::String& textIn)
    {
        const auto text = textIn.trim();
        auto p = text.getCharPointer();

        const auto skipDigits = [&p]
        {
            int n = 0;

            for (; *p >= '0' && *p <= '9'; ++p)
                ++n;

            return n;
        };

        if (*p == '+' || *p == '-')
            ++p;

        auto digits = skipDigits();

        if (*p == '.')
        {
            ++p;
            digits += skipDigits();
        }

        // Digits on both sides of the point are counted together, so "5." and ".5" pass while "."
        // or a lone sign fails.
        if (digits == 0)
            return false;

        if (*p == 'e' || *p == 'E')
        {
            ++p;

            if (*p == '+' || *p == '-')
                ++p;

            // An exponent mark needs digits of its own: "1e" and "1e+" fail.
            if (skipDigits() == 0)
                return false;
        }

        // Leftover text fails the whole: "0x10" stops at the x after one digit.
        return p.isEmpty();
    }

    std::optional<float> readStoredValue (const juce::XmlElement& element, const juce::AudioProcessorParameter& parameter)
    {
        const auto key = attributeNameFor (parameter);

        // Tested here because readNormalised gives nothing for absent and damaged values alike,
        // and only an absent one may take the default.
        if (! element.hasAttribute (key))
            return parameter.getDefaultValue();

        return readNormalised (element, key);
    }

    void readWindowSize (const juce::XmlElement& element, int& width, int& height,
                         const juce::String& widthKey, const juce::String& heightKey)
    {
        // An absent width reads as 0, so it fails the same test as a stored zero or negative one.
        if (const auto w = element.getIntAttribute (widthKey, 0); w > 0)
            width = w;

        if (const auto h = element.getIntAttribute (heightKey, 0); h > 0)
            height = h;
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
