/*
 * Adds settings, preset file access and counters to the test processor, so tests can see how often
 * the window loads or writes.
 */
#pragma once

#include "../../support/testproduct/TestProcessor.h"
#include "SK_PluginSettings.h"

#include <array>

// The test processor with the members the shared window bodies use.
class WindowTestProcessor : public TestProcessor
{
public:
    WindowTestProcessor()
    {
        // Done on construction, so the fixture can ask for the presets path straight away.
        settings.initialise();
    }

    void writePresetXml (juce::XmlElement& element) const
    {
        element.setAttribute ("presetName", getCurrentPresetName());
        SK_StateXml::writeParameters (element, *this);
        // The counter is mutable because writing a preset is a const operation.
        ++writeCount;
    }

    void loadPresetFile (const juce::File& file)
    {
        // Counts attempts: it goes up before parsing, so a broken file is included.
        ++loadCount;

        // A file that does not parse gives null and leaves the processor as it was.
        if (auto xml = juce::parseXML (file))
            readPresetXml (*xml, false);
    }

    SK_PluginSettings& getSettings() noexcept       { return settings; }
    bool isNewsfeedEnabled() const noexcept         { return newsfeedEnabled; }

    float currentPresetIndex = 0.0f;
    bool savingPresetFile = false;
    bool newsfeedEnabled = false;
    std::array<bool, 100> parameterLocks {};
    int loadCount = 0;
    mutable int writeCount = 0;
    SK_PluginSettings settings;
};
