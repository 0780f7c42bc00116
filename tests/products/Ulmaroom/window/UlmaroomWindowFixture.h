/*
 * Prepares a processor and its preset folder for each window test, and leaves opening the editor
 * to the test so that state can be changed first. openEditor replaces the window's hooks with
 * lambdas that append to string arrays, and a question's callback is parked in pendingAnswer until
 * answer runs it. Those lambdas capture the fixture and the editor refers to the processor, so the
 * editor has to be destroyed first. The gesture counter works on its own, registered with one
 * parameter for as long as it lives.
 */
#pragma once

#include "SK_Ulmaroom_Window.h"
#include "UlmaroomAudioProcessor.h"
#include "UlmaroomAudioProcessorEditor.h"
#include "WidgetTestHelpers.h"

#include <gtest/gtest.h>

// An Ulmaroom processor with two presets on disk and its editor; the
// window's dialogs and web pages are replaced by recorders.
struct UlmaroomWindowFixture : ::testing::Test
{
    void SetUp() override
    {
        juce::File folder (processor->getSettings().getPresetsPath());
        folder.createDirectory();
        processor->setCurrentPresetName ("00 - INIT");
        processor->savePresetFile (folder.getChildFile ("00 - INIT.skp"));
        processor->getParameterAt (UlmaroomParameters::MIX)->setValue (0.8f);
        processor->setCurrentPresetName ("Big Hall");
        processor->savePresetFile (folder.getChildFile ("Big Hall.skp"));
        // The live mix now differs from the 0.8 stored in "Big Hall", so a test can see whether
        // that preset was loaded.
        processor->getParameterAt (UlmaroomParameters::MIX)->setValue (0.5f);
        processor->setCurrentPresetName ({});
        // With -1 no parameter counts as last changed, so the value line starts empty.
        processor->lastChangedParameterIndex.store (-1);
    }

    void TearDown() override
    {
        editor.reset();
        // The settings path comes from the processor, so this must precede its reset; the preset
        // folder's path was copied earlier.
        processor->getSettings().getSettingsFile().deleteFile();
        processor.reset();
        juce::File (presetsPath).deleteRecursively();
    }

    void openEditor (bool layoutEditAllowed = false)
    {
        editor = std::make_unique<UlmaroomAudioProcessorEditor> (*processor);
        auto& w = window();
        w.openWebPage = [this] (const juce::URL& url) { pages.add (url.toString (false)); };
        w.showMessage = [this] (const juce::String& t, const juce::String& m) { messages.add (t + ": " + m); };
        w.confirm = [this] (const juce::String& t, const juce::String& m, std::function<void (bool)> answer)
        {
            questions.add (t + "|" + m);
            pendingAnswer = std::move (answer);
        };

        if (layoutEditAllowed)
        {
            w.layoutEditAllowed = true;
            w.populateLogoMenu();
        }

        widget_tests::pumpMessages (30);
    }

    void answer (bool ok)
    {
        // Taken out before the call, so a callback that asks another question can park a new
        // answer.
        auto a = std::move (pendingAnswer);
        ASSERT_TRUE (a != nullptr);
        a (ok);
        widget_tests::pumpMessages (30);
    }

    sonderik::SK_Ulmaroom_Window& window()      { return *editor->getWindow(); }
    UlmaroomParameter& param (int index)        { return *processor->getParameterAt (index); }
    // setValue does not notify listeners, so tests call refresh to let the window catch up.
    void setAlgorithm (int a)                   { param (UlmaroomParameters::ALGO).setValue (param (UlmaroomParameters::ALGO).toNormalised ((float) a)); }
    void refresh()                              { window().refreshFromProcessor(); }

    std::unique_ptr<UlmaroomAudioProcessor> processor = std::make_unique<UlmaroomAudioProcessor>();
    // Initialised from the processor, so it must stay declared after it.
    juce::String presetsPath = processor->getSettings().getPresetsPath();
    std::unique_ptr<UlmaroomAudioProcessorEditor> editor;
    juce::StringArray messages, questions, pages;
    std::function<void (bool)> pendingAnswer;
};

// Counts host gestures and notifications of one parameter.
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    explicit GestureCounter (juce::AudioProcessorParameter& p) : parameter (p)  { parameter.addListener (this); }
    ~GestureCounter() override                                                  { parameter.removeListener (this); }

    void parameterValueChanged (int, float) override            { ++changes; }
    void parameterGestureChanged (int, bool starting) override  { ++(starting ? begins : ends); }

    juce::AudioProcessorParameter& parameter;
    int changes = 0, begins = 0, ends = 0;
};
