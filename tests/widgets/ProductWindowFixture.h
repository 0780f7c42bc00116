// A product's processor and its editor, with the window's dialogs replaced
// by recorders; each product's window fixture builds on it.
#pragma once

#include "SK_Product.h"
#include "WidgetTestHelpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <utility>

// Processor must be default-constructible and offer getSettings(), writePresetXml() and
// savingPresetFile; Editor is built from a processor reference and offers getWindow(). The
// processor exists as soon as the fixture does, the editor only after openEditor(), so window(),
// find() and findAs() must not be used before that call.
template <typename Processor, typename Editor>
struct ProductWindowFixture : ::testing::Test
{
    void TearDown() override
    {
        // The editor was built on a reference to the processor and must go first.
        editor.reset();

        // The next test's processor must not read this one's settings.
        processor->getSettings().getSettingsFile().deleteFile();
        processor.reset();
        juce::File (presetsPath).deleteRecursively();
    }

    void openEditor()
    {
        editor = std::make_unique<Editor> (*processor);
        auto& w = window();
        w.openWebPage = [] (const juce::URL&) {};
        w.showMessage = [this] (const juce::String& t, const juce::String& m) { messages.add (t + ": " + m); };
        // Nothing is answered here: the callback waits in pendingAnswer until the test calls
        // answer(), so a test can check the state while the question is still open.
        w.confirm = [this] (const juce::String& t, const juce::String& m, std::function<void (bool)> answer)
        {
            questions.add (t + "|" + m);
            pendingAnswer = std::move (answer);
        };
    }

    void answer (bool ok)
    {
        // Moved to a local first, so that the callback may ask a further question and store a new
        // pendingAnswer while it runs.
        auto a = std::move (pendingAnswer);
        ASSERT_TRUE (a != nullptr);
        a (ok);
        widget_tests::pumpMessages (30);
    }

    auto& window()    { return *editor->getWindow(); }

    // Searches direct children only and returns the first match, or null.
    juce::Component* find (const juce::String& name)
    {
        for (auto* child : window().getChildren())
            if (child->getName() == name)
                return child;

        return nullptr;
    }

    template <typename Type>
    Type* findAs (const juce::String& name)    { return dynamic_cast<Type*> (find (name)); }

    auto& param (int index)                    { return *processor->getParameterAt (index); }

    // A preset file in the presets folder holding the current values with
    // some replaced, named as the product's parameter table names them.
    template <typename Table>
    juce::File writePresetXml (const juce::String& name, std::initializer_list<std::pair<int, float>> values, const Table& table)
    {
        juce::File folder (processor->getSettings().getPresetsPath());
        folder.createDirectory();
        juce::XmlElement element (SK_Product::stateTag());
        processor->savingPresetFile = true;
        processor->writePresetXml (element);
        processor->savingPresetFile = false;
        element.setAttribute ("presetName", name);

        // Runs after writePresetXml, because setting an existing attribute overwrites it. Spaces
        // are dropped from the table's name, so "Input Gain" would become "InputGain".
        for (auto& [index, value] : values)
            element.setAttribute (juce::String (table[(size_t) index].name).removeCharacters (" "), value);

        auto file = folder.getChildFile (name + ".skp");
        element.writeTo (file);
        return file;
    }

    std::unique_ptr<Processor> processor = std::make_unique<Processor>();
    // Read from the processor, which must therefore be declared above. The copy lets TearDown
    // delete the folder after the processor is gone.
    juce::String presetsPath = processor->getSettings().getPresetsPath();
    std::unique_ptr<Editor> editor;
    juce::StringArray messages, questions;
    std::function<void (bool)> pendingAnswer;
};
