// The application's main window around the Dravik Morrel processor: the
// product editor is its content and the window follows the editor's limits.
#include "MessagePump.h"
#include "MorrelAudioProcessorEditor.h"
#include "SK_StandaloneDialogs.h"
#include "SK_StandaloneFilterWindow.h"

#include <gtest/gtest.h>

#include <cstdlib>

using sonderik::SK_StandaloneFilterWindow;

namespace
{
    // The window gets its own settings file and replaced dialogs, and every test reaches the
    // product editor through the window's content, as nothing here keeps a pointer to it.
    struct MorrelApplicationWindow : ::testing::Test
    {
        void SetUp() override
        {
            // No audio device here: the holder reports it and runs on.
            setenv ("JACK_DEFAULT_SERVER", "sk-no-such-server", 1);
            // The dialog handlers are shared by the whole program. These open no box, and a
            // question's callback is never called, so no test stops at a dialog.
            auto& dialogs = sonderik::SK_StandaloneDialogs::defaults();
            dialogs.showWarning = [] (const juce::String&, const juce::String&) {};
            dialogs.askOkCancel = [] (const juce::String&, const juce::String&, std::function<void (bool)>) {};

            juce::PropertiesFile::Options options;
            options.applicationName = "MorrelApplicationWindowTest";
            options.filenameSuffix = ".settings";
            options.folderName = "MorrelApplicationWindowTest";
            options.osxLibrarySubFolder = "Application Support";
            props = std::make_unique<juce::PropertiesFile> (options);

            window = std::make_unique<SK_StandaloneFilterWindow> ("Dravik Morrel", juce::Colours::black, props.get(), false);
            window->setVisible (true);
            sktest::pumpFor (100);
        }

        void TearDown() override
        {
            // Deleting a dialog takes it off the desktop and shifts the later indices, so the loop
            // runs from the end. The audio settings test leaves its dialog open for this.
            for (int i = juce::Desktop::getInstance().getNumComponents(); --i >= 0;)
                if (auto* dw = dynamic_cast<juce::DialogWindow*> (juce::Desktop::getInstance().getComponent (i)))
                    delete dw;

            // The window was given a plain pointer to props, so it goes before the settings file
            // is deleted.
            window = nullptr;
            props->getFile().deleteFile();
            sonderik::SK_StandaloneDialogs::defaults() = {};
            unsetenv ("JACK_DEFAULT_SERVER");
        }

        // Null when the content is missing or empty or its first child is another type, so callers
        // assert before use.
        SK_PluginEditor* editor()
        {
            auto* content = window->getContentComponent();
            return content != nullptr && content->getNumChildComponents() > 0
                       ? dynamic_cast<SK_PluginEditor*> (content->getChildComponent (0)) : nullptr;
        }

        std::unique_ptr<juce::PropertiesFile> props;
        std::unique_ptr<SK_StandaloneFilterWindow> window;
    };
}

TEST_F (MorrelApplicationWindow, ShowsTheProductEditorAsItsContent)
{
    auto* e = editor();
    ASSERT_NE (e, nullptr);
    EXPECT_EQ (e->getAudioProcessor(), window->getAudioProcessor());
    EXPECT_EQ (e->getWidth(), 700);
    EXPECT_EQ (e->getHeight(), 615);
    EXPECT_EQ (window->getContentComponent()->getWidth(), 700);

    // In the application the window shows its audio-settings button.
    auto* w = e->getWindow();
    ASSERT_NE (w->audioSettingsButton, nullptr);
    EXPECT_TRUE (w->audioSettingsButton->isVisible());
}

TEST_F (MorrelApplicationWindow, FollowsTheEditorsConstrainer)
{
    auto* e = editor();
    ASSERT_NE (e, nullptr);
    // The frame around the editor, measured at the opening size; the last case adds it to ask for
    // exactly the largest editor.
    const int extraW = window->getWidth() - e->getWidth();
    const int extraH = window->getHeight() - e->getHeight();

    struct Case { int w, h; int expectedW, expectedH; };
    // The limits are 1.5 and 2/3 times 700 x 615, fractions dropped: 922.5 gives 922 and 466.67
    // gives 466.
    const Case cases[] = {
        { 5000, 5000, 1050, 922 },
        { 100, 100, 466, 410 },
        { 1050 + extraW, 922 + extraH, 1050, 922 },
    };

    for (const auto& c : cases)
    {
        // This call goes through the window's constrainer, which a plain setBounds would pass by.
        window->setBoundsConstrained ({ window->getX(), window->getY(), c.w, c.h });
        sktest::pumpFor (50);
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h));
        EXPECT_NEAR (e->getWidth(), c.expectedW, 1);
        EXPECT_NEAR (e->getHeight(), c.expectedH, 1);
        EXPECT_NEAR ((double) e->getWidth() / e->getHeight(), 700.0 / 615.0, 0.005);
        // The window inside is laid out 1400 wide, so an editor width of 1050 means a scale of
        // 0.75.
        EXPECT_FLOAT_EQ (e->getWindow()->getTransform().mat00, (float) e->getWidth() / 1400.0f);
    }
}

TEST_F (MorrelApplicationWindow, AudioSettingsButtonOpensTheHoldersDialog)
{
    auto* e = editor();
    ASSERT_NE (e, nullptr);
    // The click is posted as a message, so the dialog can appear only once messages are pumped.
    e->getWindow()->audioSettingsButton->triggerClick();
    sktest::pumpFor (200);

    bool found = false;

    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        if (auto* dw = dynamic_cast<juce::DialogWindow*> (juce::Desktop::getInstance().getComponent (i)))
            found = found || dw->getName() == "Audio/MIDI Settings";

    EXPECT_TRUE (found);
}
