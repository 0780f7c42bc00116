#pragma once

#include "MorrelAudioProcessor.h"
#include "MorrelAudioProcessorEditor.h"
#include "MorrelWindowControls.h"
#include "SK_Product.h"
#include "WidgetTestHelpers.h"

#include <gtest/gtest.h>

// A Dravik Morrel processor and its editor; the window's dialogs are replaced
// by recorders and the tests run the refresh themselves.
struct MorrelWindowFixture : ::testing::Test
{
    // Host gestures and changes per parameter index.
    struct HostRecorder : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override  { changes.add (index); }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override       {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { begins.add (index); }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override   { ends.add (index); }
        juce::Array<int> changes, begins, ends;
    };

    void SetUp() override
    {
        openEditor();
    }

    void TearDown() override
    {
        processor->removeListener (&host);
        editor.reset();
        processor->getSettings().getSettingsFile().deleteFile();
        processor.reset();
        juce::File (presetsPath).deleteRecursively();
    }

    void openEditor()
    {
        processor->removeListener (&host);
        editor = std::make_unique<MorrelAudioProcessorEditor> (*processor);
        editor->stopTimer();
        auto& w = window();
        w.openWebPage = [this] (const juce::URL& url) { openedPages.add (url.toString (false)); };
        w.showMessage = [this] (const juce::String& t, const juce::String& m) { messages.add (t + ": " + m); };
        w.confirm = [this] (const juce::String& t, const juce::String& m, std::function<void (bool)> answer)
        {
            questions.add (t + "|" + m);
            pendingAnswer = std::move (answer);
        };
        processor->addListener (&host);
    }

    void reopenAs (juce::AudioProcessor::WrapperType type)
    {
        processor->removeListener (&host);
        editor.reset();
        processor.reset();
        juce::PluginHostType::jucePlugInClientCurrentWrapperType = type;
        juce::AudioProcessor::setTypeOfNextNewPlugin (type);
        processor = std::make_unique<MorrelAudioProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Undefined;
        openEditor();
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
    bool modified()                            { return processor->getSettings().presetModified; }

    void click (const juce::String& name)
    {
        auto* button = findAs<juce::Button> (name);
        ASSERT_NE (button, nullptr) << name;
        button->triggerClick();
        widget_tests::pumpMessages (20);
    }

    void clearRecords()
    {
        host.changes.clear();
        host.begins.clear();
        host.ends.clear();
        processor->getSettings().presetModified = false;
        window().presetMenu->setModified (false);
    }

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
            element.setAttribute (juce::String (MorrelParameters::table[(size_t) index].name).removeCharacters (" "), value);

        auto file = folder.getChildFile (name + ".skp");
        element.writeTo (file);
        return file;
    }

    std::unique_ptr<MorrelAudioProcessor> processor = std::make_unique<MorrelAudioProcessor>();
    juce::String presetsPath = processor->getSettings().getPresetsPath();
    std::unique_ptr<MorrelAudioProcessorEditor> editor;
    HostRecorder host;
    juce::StringArray messages, questions, openedPages;
    std::function<void (bool)> pendingAnswer;
};
