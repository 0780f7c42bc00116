#pragma once

#include "KestraneAudioProcessor.h"
#include "KestraneAudioProcessorEditor.h"
#include "KestraneWindowControls.h"
#include "ProductWindowFixture.h"

// A Kestrane processor and its editor; the window's dialogs are replaced by
// recorders.
struct KestraneWindowFixture : ProductWindowFixture<KestraneAudioProcessor, KestraneAudioProcessorEditor>
{
    SK_ProductWindowControls& controls()  { return *window().productControls; }

    void click (juce::Button& b)              { b.triggerClick(); widget_tests::pumpMessages (20); }

    // A preset file in the presets folder with the current values.
    juce::File writePreset (const juce::String& name)
    {
        juce::File folder (juce::File (processor->getSettings().getPresetsPath()).getChildFile ("User"));
        folder.createDirectory();
        auto file = folder.getChildFile (name + ".skp");
        EXPECT_TRUE (processor->savePresetFile (file));
        return file;
    }
};

// Counts everything that would reach a host.
struct HostRecorder : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override     { ++changes; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override    {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++begins; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override   { ++ends; }
    int changes = 0, begins = 0, ends = 0;
};
