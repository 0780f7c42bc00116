#pragma once

#include "SK_Product.h"
#include "WidgetTestHelpers.h"
#include "Z9300AudioProcessor.h"
#include "Z9300AudioProcessorEditor.h"
#include "Z9300WindowControls.h"

#include <gtest/gtest.h>

// A Brontel Z9300 processor and its editor; the window's dialogs are
// replaced by recorders.
struct Z9300WindowFixture : ::testing::Test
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
        editor = std::make_unique<Z9300AudioProcessorEditor> (*processor);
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

    juce::File writePreset (const juce::String& name, std::initializer_list<std::pair<int, float>> values)
    {
        juce::File folder (processor->getSettings().getPresetsPath());
        folder.createDirectory();
        juce::XmlElement element (SK_Product::stateTag());
        processor->savingPresetFile = true;
        processor->writePresetXml (element);
        processor->savingPresetFile = false;
        element.setAttribute ("presetName", name);

        for (auto& [index, value] : values)
            element.setAttribute (juce::String (Z9300Parameters::table[(size_t) index].name).removeCharacters (" "), value);

        auto file = folder.getChildFile (name + ".skp");
        element.writeTo (file);
        return file;
    }

    std::unique_ptr<Z9300AudioProcessor> processor = std::make_unique<Z9300AudioProcessor>();
    juce::String presetsPath = processor->getSettings().getPresetsPath();
    std::unique_ptr<Z9300AudioProcessorEditor> editor;
    juce::StringArray messages, questions;
    std::function<void (bool)> pendingAnswer;
};
