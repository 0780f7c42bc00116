#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

class SK_NewFloatParameter;

// One equaliser section preset of the processor: which section preset is in
// use and whether the section's parameters have moved since it was applied.
struct SK_EffectsPresetSection
{
    void setPresetTag (const juce::String& tag)         { presetTag = tag; }
    void addParameter (SK_NewFloatParameter* parameter) { parameters.add (parameter); }

    juce::String presetTag;
    juce::String currentPresetName { "00 - INIT" };
    int majorVersion = 0, minorVersion = 0, revisionVersion = 0;
    int presetIndex = 0;
    std::atomic<bool> modified { false };   // set from any thread by parameter changes
    bool reloadPending = false;
    juce::Array<SK_NewFloatParameter*> parameters;
};
