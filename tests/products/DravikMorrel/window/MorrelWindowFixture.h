/*
 * Opens a processor with its editor and gives the window tests the means to drive and observe
 * them. Opening stops the editor's timer, so parameter changes reach the controls when a test
 * refreshes the window, and registers the recorder last, so what happens during opening is not
 * recorded. Reopening builds a new processor under a given wrapper type and then goes through the
 * same opening.
 */
#pragma once

#include "MorrelAudioProcessor.h"
#include "MorrelAudioProcessorEditor.h"
#include "MorrelWindowControls.h"
#include "ProductWindowFixture.h"

// A Dravik Morrel processor and its editor; the window's dialogs are replaced
// by recorders and the tests run the refresh themselves.
struct MorrelWindowFixture : ProductWindowFixture<MorrelAudioProcessor, MorrelAudioProcessorEditor>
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

    // host is destroyed before the base's processor, so it has to leave the listener list first.
    void TearDown() override
    {
        processor->removeListener (&host);
        ProductWindowFixture::TearDown();
    }

    void openEditor()
    {
        // Also runs for a second editor on the same processor, where host is still registered.
        processor->removeListener (&host);
        ProductWindowFixture::openEditor();
        editor->stopTimer();
        window().openWebPage = [this] (const juce::URL& url) { openedPages.add (url.toString (false)); };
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
        // Both types are put back before the editor opens, so later processors are unaffected and
        // the editor has to learn the type from its processor.
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Undefined;
        openEditor();
    }

    bool modified()                            { return processor->getSettings().presetModified; }

    void click (const juce::String& name)
    {
        auto* button = findAs<juce::Button> (name);
        // A failed assertion leaves this helper, not the calling test.
        ASSERT_NE (button, nullptr) << name;
        button->triggerClick();
        widget_tests::pumpMessages (20);
    }

    void clearRecords()
    {
        host.changes.clear();
        host.begins.clear();
        host.ends.clear();
        // The flag and the menu's mark are separate, so both are cleared.
        processor->getSettings().presetModified = false;
        window().presetMenu->setModified (false);
    }

    juce::File writePreset (const juce::String& name, std::initializer_list<std::pair<int, float>> values)
    {
        return writePresetXml (name, values, MorrelParameters::table);
    }

    HostRecorder host;
    juce::StringArray openedPages;
};
