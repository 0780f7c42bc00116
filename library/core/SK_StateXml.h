#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

// The general state element every product writes to host state and preset
// files: tag <Root>_Preset, presetName, the version triple, then one normalised
// value per parameter under its name without blanks.
namespace SK_StateXml
{
    juce::String attributeNameFor (const juce::AudioProcessorParameter& parameter);

    // Tag, presetName and version attributes, in that order.
    std::unique_ptr<juce::XmlElement> createElement (const juce::String& presetName);

    // One attribute per parameter in index order (optionally skipping some IDs).
    void writeParameters (juce::XmlElement& element, const juce::AudioProcessor& processor,
                          const juce::StringArray& skipIDs = {});

    // A normalised value read from outside input: clamped to 0..1; absent,
    // empty or not wholly a finite decimal number ("abc", "0x7fc00000",
    // "1.5x", "nan") gives nothing.
    std::optional<float> readNormalised (const juce::XmlElement& element, const juce::String& attributeName);

    // The value an element stores for a parameter: its default when the
    // attribute is absent, nothing when it is unreadable (as readNormalised).
    std::optional<float> readStoredValue (const juce::XmlElement& element, const juce::AudioProcessorParameter& parameter);

    // A window size from host state: each side that is stored and positive
    // replaces the one given, any other is kept.
    void readWindowSize (const juce::XmlElement& element, int& width, int& height,
                         const juce::String& widthKey = "CurrentWidth", const juce::String& heightKey = "CurrentHeight");

    // True when the whole text (blanks around it aside) is one decimal number:
    // optional sign, digits with at most one point, optional exponent.
    bool isDecimalNumber (const juce::String& text);

    bool hasStateTag (const juce::XmlElement& element);

    // JUCE's default text form, as preset files are written.
    bool writeToFile (const juce::XmlElement& element, const juce::File& file);
}
