#pragma once

#include "ProductWindowFixture.h"
#include "SifteronAudioProcessor.h"
#include "SifteronAudioProcessorEditor.h"

// An Ombrelle processor and its editor; the window's dialogs are replaced by
// recorders.
struct OmbrelleWindowFixture : ProductWindowFixture<SifteronAudioProcessor, SifteronAudioProcessorEditor>
{
    using Window = sonderik::SK_Ombrelle_Window;

    // The Ombrelle window finds controls inside its strips too.
    juce::Component* find (const juce::String& name)    { return window().findChild (name); }

    template <typename Type>
    Type* findAs (const juce::String& name)     { return dynamic_cast<Type*> (find (name)); }

    void setPlain (int index, float plain)      { param (index).setValue (param (index).range.convertTo0to1 (plain)); }

    // A preset file in the presets folder holding the current values with some replaced.
    juce::File writePreset (const juce::String& name, std::initializer_list<std::pair<int, float>> plainValues = {})
    {
        juce::File folder (presetsPath);
        folder.getChildFile ("Factory").createDirectory();
        std::vector<float> before;

        for (auto& [index, value] : plainValues)
        {
            before.push_back (param (index).getValue());
            setPlain (index, value);
        }

        const auto previous = processor->getCurrentPresetName();
        processor->setCurrentPresetName (name);
        auto file = folder.getChildFile ("Factory").getChildFile (name + ".skp");
        EXPECT_TRUE (processor->savePresetFile (file));
        processor->setCurrentPresetName (previous);

        size_t i = 0;
        for (auto& [index, value] : plainValues)
            param (index).setValue (before[i++]);

        return file;
    }

    bool presetShownModified()      { return window().presetMenu.getText().endsWith ("*"); }
};

// Counts what a parameter tells its listeners (gestures and values).
struct ParameterCalls : juce::AudioProcessorParameter::Listener
{
    explicit ParameterCalls (juce::AudioProcessorParameter& p) : parameter (p)  { parameter.addListener (this); }
    ~ParameterCalls() override                                                  { parameter.removeListener (this); }

    void parameterValueChanged (int, float) override    { ++values; }
    void parameterGestureChanged (int, bool starting) override  { ++(starting ? begins : ends); }

    juce::AudioProcessorParameter& parameter;
    int values = 0, begins = 0, ends = 0;
};

// Counts what the processor reports to a host.
struct HostCalls : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override   { ++changes; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override    {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestures; }
    int changes = 0, gestures = 0;
};
