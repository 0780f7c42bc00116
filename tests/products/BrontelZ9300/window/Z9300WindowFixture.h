#pragma once

#include "ProductWindowFixture.h"
#include "Z9300AudioProcessor.h"
#include "Z9300AudioProcessorEditor.h"
#include "Z9300WindowControls.h"

// A Brontel Z9300 processor and its editor; the window's dialogs are
// replaced by recorders.
struct Z9300WindowFixture : ProductWindowFixture<Z9300AudioProcessor, Z9300AudioProcessorEditor>
{
    juce::File writePreset (const juce::String& name, std::initializer_list<std::pair<int, float>> values)
    {
        return writePresetXml (name, values, Z9300Parameters::table);
    }
};
