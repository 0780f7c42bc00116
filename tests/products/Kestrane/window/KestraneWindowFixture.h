#pragma once

#include "KestraneAudioProcessor.h"
#include "KestraneAudioProcessorEditor.h"
#include "KestraneWindowControls.h"
#include "SK_Product.h"
#include "WidgetTestHelpers.h"

#include <gtest/gtest.h>

// A Kestrane processor and its editor; the window's dialogs are replaced by
// recorders.
struct KestraneWindowFixture : ::testing::Test
{
    void TearDown() override
    {
        editor.reset();

        // The next test's processor must not read this one's settings.
        processor->getSettings().getSettingsFile().deleteFile();
        processor.reset();
        juce::File (presetsPath).deleteRecursively();
    }

    void openEditor()
    {
        editor = std::make_unique<KestraneAudioProcessorEditor> (*processor);
        auto& w = window();
        w.openWebPage = [] (const juce::URL&) {};
        w.showMessage = [this] (const juce::String& t, const juce::String& m) { messages.add (t + ": " + m); };
        w.confirm = [this] (const juce::String& t, const juce::String& m, std::function<void (bool)> answer)
        {
            questions.add (t + "|" + m);
            pendingAnswer = std::move (answer);
        };
    }

    void answer (bool ok)
    {
        auto a = std::move (pendingAnswer);
        ASSERT_TRUE (a != nullptr);
        a (ok);
        widget_tests::pumpMessages (30);
    }

    SK_Plugin_Window& window()  { return *editor->getWindow(); }
    SK_ProductWindowControls& controls()  { return *window().productControls; }

    juce::Component* find (const juce::String& name)
    {
        for (auto* child : window().getChildren())
            if (child->getName() == name)
                return child;

        return nullptr;
    }

    template <typename Type>
    Type* findAs (const juce::String& name)    { return dynamic_cast<Type*> (find (name)); }

    SK_NewFloatParameter& param (int index)    { return *processor->getParameterAt (index); }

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

    std::unique_ptr<KestraneAudioProcessor> processor = std::make_unique<KestraneAudioProcessor>();
    juce::String presetsPath = processor->getSettings().getPresetsPath();
    std::unique_ptr<KestraneAudioProcessorEditor> editor;
    juce::StringArray messages, questions;
    std::function<void (bool)> pendingAnswer;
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
