/*
 * Sets up a processor, a preset folder and, on request, a window for the tests. The window's
 * dialog hooks store what was asked and keep the callback, and answer or choose later runs it as
 * the user's reply. Tests call writePreset before openWindow, because the window reads the folder
 * in its constructor.
 */
#pragma once

#include "SK_WindowHelpers.h"
#include "WindowTestControls.h"
#include "WidgetTestHelpers.h"

#include <gtest/gtest.h>

// A processor and its window inside a stand-in editor, with the window's
// dialogs replaced by recorders.
struct WindowFixture : ::testing::Test
{
    void SetUp() override
    {
        // Taken from the processor's settings, so the tests write to the same folder that the
        // window scans.
        presets = juce::File (processor.getSettings().getPresetsPath());
        presets.createDirectory();
    }

    void TearDown() override
    {
        window.reset();
        presets.deleteRecursively();
    }

    juce::File writePreset (const juce::String& name, float drive = 0.5f)
    {
        // Only Drive is written, so a preset made here says nothing about the other parameters.
        auto element = SK_StateXml::createElement (name);
        element->setAttribute ("Drive", drive);
        auto file = presets.getChildFile (name + ".skp");
        SK_StateXml::writeToFile (*element, file);
        return file;
    }

    void openWindow()
    {
        window = std::make_unique<SK_Plugin_Window> (processor);
        // The hooks are set once the constructor has returned, so nothing it does is recorded.
        window->openWebPage   = [this] (const juce::URL& u) { openedPages.add (u.toString (false)); };
        window->showMessage   = [this] (const juce::String& t, const juce::String& m) { messages.add (t + ": " + m); };
        window->confirm       = [this] (const juce::String& t, const juce::String& m, std::function<void (bool)> answer)
        {
            questions.add (t + "|" + m);
            pendingAnswer = std::move (answer);
        };
        window->chooseSaveFile = [this] (const juce::File& start, std::function<void (const juce::File&)> done)
        {
            saveStarts.add (start.getFullPathName());
            pendingChoice = std::move (done);
        };
        editor.addAndMakeVisible (*window);
        editor.setBounds (10, 20, 960, 540);
        window->setBounds (0, 0, 1920, 1080);
        widget_tests::pumpMessages (30);
    }

    // The callback is moved out before it runs, so a question asked from inside it can store a new
    // one without destroying the one in progress.
    void answer (bool ok)                        { auto a = std::move (pendingAnswer); a (ok); widget_tests::pumpMessages (30); }
    void choose (const juce::File& file)         { auto c = std::move (pendingChoice); c (file); widget_tests::pumpMessages (30); }

    // Members are destroyed in reverse order, so the processor and the editor outlive the window
    // that refers to them.
    WindowTestProcessor processor;
    juce::Component editor;
    std::unique_ptr<SK_Plugin_Window> window;
    juce::File presets;
    juce::StringArray openedPages, messages, questions, saveStarts;
    std::function<void (bool)> pendingAnswer;
    std::function<void (const juce::File&)> pendingChoice;
};
