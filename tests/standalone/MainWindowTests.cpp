// The main window and holder on a JACK dummy server: the device really runs
// the test product; dialogs are reached through the holder's seams.
#include "AudioDeviceSettingsPanel.h"
#include "HostileInput.h"
#include "SK_Product.h"
#include "SK_StandaloneServices.h"
#include "StandaloneTestSupport.h"

#include <gtest/gtest.h>

using namespace standalone_tests;
using sonderik::SK_StandaloneFilterWindow;
using sonderik::SK_StandalonePluginHolder;

namespace
{
// Holds a question or a warning that a seam caught. The answer is kept uncalled, so a test decides
// when to give it, even after the window has gone; warnings leave it empty.
struct Question { juce::String title, message; std::function<void (bool)> answer; };

// Dialogs are looked up among the desktop's windows by name, as no test is handed a pointer to
// one. With several open the first in desktop order is returned, with none a null pointer.
juce::DialogWindow* findSettingsDialog()
{
    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* dw = dynamic_cast<juce::DialogWindow*> (desktop.getComponent (i)))
            if (dw->getName() == "Audio/MIDI Settings")
                return dw;

    return nullptr;
}

// Deleting a window takes it off the desktop, so each pass finds the next one and the loop ends
// when none is left.
void closeSettingsDialogs()
{
    while (auto* dw = findSettingsDialog())
        delete dw;
}

// Files of one test run: the test HOME is fresh for every run of the program.
juce::File testFolder()
{
    auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("state-files");
    folder.createDirectory();
    return folder;
}

// Writes an audio setup that asks for JACK, as a user's earlier choice would.
void chooseJack (juce::PropertySet& props)
{
    props.setValue ("audioSetup", "<DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"system\" audioInputDeviceName=\"system\"/>");
}

struct MainWindowOnJack : public ::testing::Test
{
    // The JACK setup and the seams must both be in place before openWindow: the holder reads its
    // settings while it is built, and the feedback question can come up during that same call.
    void SetUp() override
    {
        ASSERT_TRUE (server.isReady());
        props = makeTestProperties ("MainWindow" + juce::String (++counter));
        chooseJack (*props);
        installSeams (sonderik::SK_StandaloneDialogs::defaults());
    }

    // The seams go first because their lambdas capture this fixture. The window goes before the
    // settings file is deleted, since it was given a plain pointer to props and writes to it on
    // closing.
    void TearDown() override
    {
        sonderik::SK_StandaloneDialogs::defaults() = {};
        closeSettingsDialogs();
        window = nullptr;
        props->getFile().deleteFile();
    }

    void openWindow()
    {
        // props stays owned by the fixture, so tests can read what the window stored after it has
        // been destroyed and open a second window on the same settings.
        window = std::make_unique<SK_StandaloneFilterWindow> ("Test Window", juce::Colours::darkgrey, props.get(), false);
    }

    // Replaces the real dialogs with recorders. Questions wait for the test to answer them, while
    // a file request is answered at once with nextChosenFile, so a save or load has finished when
    // the holder's call returns.
    void installSeams (sonderik::SK_StandaloneDialogs& dialogs)
    {
        dialogs.askOkCancel = [this] (const juce::String& t, const juce::String& m, std::function<void (bool)> a)
        {
            questions.push_back ({ t, m, std::move (a) });
        };
        dialogs.showWarning = [this] (const juce::String& t, const juce::String& m)
        {
            warnings.push_back ({ t, m, {} });
        };
        dialogs.chooseFile = [this] (const sonderik::SK_StandaloneDialogs::FileRequest& r,
                                            sonderik::SK_StandaloneDialogs::FileResult result)
        {
            fileRequests.push_back (r);
            result (nextChosenFile);
        };
    }

    // Looked up anew on each call because resetToDefaultState replaces the processor. It needs an
    // open window.
    ProbeProcessor& probe() { return *dynamic_cast<ProbeProcessor*> (window->getAudioProcessor()); }

    // Waits for further blocks, counted from the number at the call: with 37 already processed and
    // a count of 10 it waits for 47. It returns false on timeout, so callers check the result.
    bool waitForBlocks (int count, int timeoutMs = 5000)
    {
        const auto start = probe().numBlocks.load();
        return pumpUntil ([&] { return probe().numBlocks.load() >= start + count; }, timeoutMs);
    }

    // Static, because GoogleTest builds a new fixture object for each test; the number keeps the
    // tests' settings files apart.
    static inline int counter = 0;
    // Declared ahead of the window, so the server is up before a window can open and is destroyed
    // after it.
    JackDummyServer server;
    std::unique_ptr<juce::PropertiesFile> props;
    std::unique_ptr<SK_StandaloneFilterWindow> window;
    std::vector<Question> questions, warnings;
    std::vector<sonderik::SK_StandaloneDialogs::FileRequest> fileRequests;
    // Left at its default, an empty juce::File, it acts as a cancelled chooser, so tests set it
    // before asking for a file.
    juce::File nextChosenFile;
};
} // namespace

TEST_F (MainWindowOnJack, OpensTheJackDeviceAndRunsTheProcessor)
{
    openWindow();

    auto* device = window->getDeviceManager().getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->getTypeName(), "JACK");
    // Counting blocks shows that the server is really driving the processor, which an open device
    // alone would not.
    EXPECT_TRUE (waitForBlocks (10));
    EXPECT_EQ (probe().preparedBlock.load(), 512);
    EXPECT_DOUBLE_EQ (probe().preparedRate.load(), 48000.0);
    EXPECT_EQ (probe().getBlockSizes().front(), 512);
}

// A stored rate the device cannot run, or a stored setup that names no
// device (a damaged or hand-written file), opens the device at its own rate,
// as a device that has gone does, and the audio runs.
TEST_F (MainWindowOnJack, AStoredRateTheDeviceCannotRunFallsBackToTheDevicesOwnRate)
{
    // Shared by the rows whose device can be found, so that in those the rate and buffer size are
    // all that differs.
    const juce::String named ("deviceType=\"JACK\" audioOutputDeviceName=\"system\" audioInputDeviceName=\"system\" ");
    // The dummy server runs at 48000, so even the ordinary rate of 44100 has to give way. The row
    // with 48000 is the plain match, and the last four lack a device name, name another type, name
    // no type, or name a device that is not there.
    const juce::String setups[] = {
        named + "audioDeviceRate=\"1\"",
        named + "audioDeviceRate=\"0\"",
        named + "audioDeviceRate=\"-48000\"",
        named + "audioDeviceRate=\"1e12\"",
        named + "audioDeviceRate=\"nan\"",
        named + "audioDeviceRate=\"44100\"",
        named + "audioDeviceRate=\"1\" audioDeviceBufferSize=\"1\"",
        named + "audioDeviceRate=\"48000\"",
        "deviceType=\"JACK\" audioDeviceRate=\"1\"",
        "deviceType=\"ALSA\" audioDeviceRate=\"1\"",
        "audioDeviceRate=\"1\"",
        "deviceType=\"JACK\" audioOutputDeviceName=\"gone\" audioDeviceRate=\"1\"",
    };

    for (const auto& setup : setups)
    {
        SCOPED_TRACE (setup);
        // Set anew for each row, over whatever the previous window wrote there on closing.
        props->setValue ("audioSetup", "<DEVICESETUP " + setup + "/>");
        openWindow();

        auto* device = window->getDeviceManager().getCurrentAudioDevice();
        ASSERT_NE (device, nullptr);
        EXPECT_EQ (device->getTypeName(), "JACK");
        EXPECT_TRUE (device->isPlaying());
        EXPECT_DOUBLE_EQ (device->getCurrentSampleRate(), 48000.0);
        EXPECT_TRUE (waitForBlocks (10));
        EXPECT_DOUBLE_EQ (probe().preparedRate.load(), 48000.0);

        // Each row needs a fresh window, as the stored setup is read when the holder is built.
        window = nullptr;
        closeSettingsDialogs();
    }
}

TEST_F (MainWindowOnJack, JackInputReachesTheProcessorOnlyOnceUnmuted)
{
    openWindow();
    JackProbeClient jackClient;
    ASSERT_TRUE (jackClient.isOpen());

    auto appInputs = jackClient.portsOf ("JUCEJack", true);
    auto appOutputs = jackClient.portsOf ("JUCEJack", false);
    ASSERT_EQ (appInputs.size(), 2u);
    ASSERT_EQ (appOutputs.size(), 2u);

    // Makes a loop for both channels: the client's sine goes into the program, and the program's
    // output comes back to the client to be measured.
    for (int i = 0; i < 2; ++i)
    {
        ASSERT_TRUE (jackClient.connectOutputTo (i, appInputs[(size_t) i]));
        ASSERT_TRUE (jackClient.connectInputFrom (i, appOutputs[(size_t) i]));
    }

    // Lets the new connections settle before both sides are reset, so the silence is measured on a
    // loop that is already running.
    ASSERT_TRUE (waitForBlocks (10));
    probe().resetCounters();
    jackClient.resetMeasurement();
    ASSERT_TRUE (waitForBlocks (20));
    EXPECT_EQ (probe().blocksWithInput.load(), 0) << "muted by default";
    EXPECT_LT (jackClient.peak.load(), 1.0e-6f);

    window->getPluginHolder()->getMuteInputValue() = false;
    // Setting the value does not mute or unmute the audio thread at once; the change arrives
    // through the message loop, so the flag is awaited before blocks are counted.
    ASSERT_TRUE (pumpUntil ([&] { return ! window->getPluginHolder()->isInputMutedOnAudioThread(); }, 2000));
    ASSERT_TRUE (waitForBlocks (20));
    // The muted stretch added nothing to this counter, so the count comes from after the unmuting.
    // Asking for more than 10 of at least 20 blocks leaves room for a few without input.
    EXPECT_GT (probe().blocksWithInput.load(), 10);
    // Measured afresh and then timed by the client's own blocks, because it is the client that has
    // to receive the returned signal.
    jackClient.resetMeasurement();
    ASSERT_TRUE (pumpUntil ([&] { return jackClient.blocks.load() > 20; }, 5000));
    EXPECT_NEAR (jackClient.peak.load(), 0.5f, 0.01f) << "the pass-through product returns the sine";
}

TEST_F (MainWindowOnJack, FeedbackQuestionIsAskedAtAMutedStartAndOkOpensTheSettingsDialog)
{
    openWindow();
    ASSERT_EQ (questions.size(), 1u);
    EXPECT_EQ (questions[0].title, "Feedback Loop Prevention");
    EXPECT_EQ (questions[0].message, "Audio input is muted to avoid feedback loop.\nDo you want to change your Audio Settings?");

    // Cancel: asked again the next time the mute goes on.
    questions[0].answer (false);
    auto& mute = window->getPluginHolder()->getMuteInputValue();
    mute = false;
    // Pumping lets the off change be delivered by itself. Value listeners are told later and read
    // the current value, so off and on in one go would look like no change.
    pumpFor (50);
    EXPECT_EQ (questions.size(), 1u);
    mute = true;
    pumpUntil ([&] { return questions.size() == 2; }, 2000);
    ASSERT_EQ (questions.size(), 2u);

    // OK: the settings dialog opens, and the question is not asked again.
    EXPECT_EQ (findSettingsDialog(), nullptr);
    questions[1].answer (true);
    // The dialog opens through the message loop after the answer, so the test waits for it instead
    // of looking at once.
    ASSERT_TRUE (pumpUntil ([] { return findSettingsDialog() != nullptr; }, 2000));

    // This is the same off and on that brought a second question after Cancel; after OK it must
    // bring none.
    mute = false;
    pumpFor (50);
    mute = true;
    pumpFor (100);
    EXPECT_EQ (questions.size(), 2u);
}

TEST_F (MainWindowOnJack, NoFeedbackQuestionWhenTheStoredMuteIsOff)
{
    // Stored before the window opens, since the holder takes its starting mute from the settings.
    props->setValue ("shouldMuteInput", false);
    openWindow();
    pumpFor (100);
    EXPECT_TRUE (questions.empty());
    EXPECT_FALSE (window->getPluginHolder()->isInputMutedOnAudioThread());
}

TEST_F (MainWindowOnJack, AnswerArrivingAfterTheWindowHasGoneIsDropped)
{
    openWindow();
    ASSERT_EQ (questions.size(), 1u);
    // The answer function now outlives the holder it was made for. It has to notice that its
    // target has gone, and neither touch it nor open a dialog.
    window = nullptr;
    questions[0].answer (true);
    pumpFor (50);
    EXPECT_EQ (findSettingsDialog(), nullptr);
}

TEST_F (MainWindowOnJack, AudioSettingsDialogHoldsTheSelectorAndTheMuteToggle)
{
    openWindow();
    auto* holder = window->getPluginHolder();

    holder->showAudioSettingsDialog();
    auto* dialog = findSettingsDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_TRUE (dialog->isVisible());
    EXPECT_TRUE (dialog->isUsingNativeTitleBar());
    EXPECT_FALSE (dialog->isResizable());

    auto* content = dynamic_cast<SK_StandalonePluginHolder::SettingsComponent*> (dialog->getContentComponent());
    ASSERT_NE (content, nullptr);
    EXPECT_EQ (content->getWidth(), 500);
    // The height is tied to the selector's own height, 36 pixels more, and not to a fixed number.
    EXPECT_EQ (content->getHeight(), content->getDeviceSelector().getHeight() + 24 + 12);

    auto& toggle = content->getMuteButton();
    EXPECT_EQ (toggle.getButtonText(), "Mute audio input");
    EXPECT_TRUE (toggle.isVisible());
    EXPECT_TRUE (toggle.getToggleState());

    // The toggle and the holder's value are the same setting.
    toggle.setToggleState (false, juce::sendNotificationSync);
    EXPECT_FALSE ((bool) holder->getMuteInputValue().getValue());

    auto* panel = content->getDeviceSelector().getSettingsPanel();
    ASSERT_NE (panel, nullptr);
    ASSERT_NE (panel->getBufferSizeBox(), nullptr);
    // The time is worked out from the running rate: 512 samples at 48000 Hz last 10.67 ms, shown
    // as 10.7.
    EXPECT_EQ (panel->getBufferSizeBox()->getText(), "512 samples (10.7 ms)");

    // Each call opens a further dialog.
    holder->showAudioSettingsDialog();
    int dialogs = 0;
    auto& desktop = juce::Desktop::getInstance();

    // Counts the windows itself, because findSettingsDialog stops at the first match and could not
    // tell one dialog from two.
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (desktop.getComponent (i)->getName() == "Audio/MIDI Settings")
            ++dialogs;

    EXPECT_EQ (dialogs, 2);
}

TEST_F (MainWindowOnJack, ProductWindowButtonReachesTheSettingsDialogThroughTheLibrary)
{
    openWindow();
    window->setVisible (true);
    EXPECT_EQ (SK_StandalonePluginHolder::getInstance(), window->getPluginHolder());

    EXPECT_EQ (findSettingsDialog(), nullptr);
    // No holder is passed in, so the service has to find the running one by itself. The dialog is
    // expected as soon as the call returns.
    EXPECT_TRUE (SK_StandaloneServices::showAudioSettings());
    EXPECT_NE (findSettingsDialog(), nullptr);
}

TEST_F (MainWindowOnJack, OptionsButtonHasAClickablePlaceAboveTheEditor)
{
    openWindow();
    window->setVisible (true);
    pumpFor (50);

    ASSERT_TRUE (window->isUsingNativeTitleBar());
    auto& button = window->optionsButton;
    EXPECT_EQ (button.getButtonText(), "Options");
    EXPECT_TRUE (button.isShowing());
    EXPECT_GE (button.getHeight(), 16);
    EXPECT_GE (button.getWidth(), 60);

    auto* content = window->getContentComponent();
    ASSERT_NE (content, nullptr);
    EXPECT_FALSE (button.getBounds().intersects (content->getBounds()));
    // A hit test at the button's centre also catches a component lying over it, which comparing
    // the two bounds would miss.
    EXPECT_EQ (window->getComponentAt (button.getBounds().getCentre()), &button);

    // The window is the editor plus the strip.
    EXPECT_EQ (window->getHeight(), content->getHeight() + SK_StandaloneFilterWindow::optionsBarHeight);

    // Pressing it opens the menu (a modal popup), which the test then dismisses.
    const auto modalBefore = juce::ModalComponentManager::getInstance()->getNumModalComponents();
    // triggerClick posts the click to the message loop, so the menu can appear only once messages
    // are pumped.
    button.triggerClick();
    EXPECT_TRUE (pumpUntil ([&] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() > modalBefore; }, 2000));
    juce::PopupMenu::dismissAllActiveMenus();
    // Gives the dismissed menu time to finish closing before TearDown destroys the window it came
    // from.
    pumpFor (50);
}

TEST_F (MainWindowOnJack, OptionsMenuChoicesReachTheHolder)
{
    openWindow();
    auto* holder = window->getPluginHolder();

    nextChosenFile = testFolder().getChildFile ("menu-state.bin");
    // Feeds the menu's result numbers straight in: 2 saves, 3 loads and 1 opens the audio
    // settings.
    window->handleMenuResult (2);
    ASSERT_EQ (fileRequests.size(), 1u);
    EXPECT_TRUE (fileRequests[0].saving);
    EXPECT_EQ (fileRequests[0].title, "Save current state");
    EXPECT_EQ (fileRequests[0].pattern, juce::String());
    EXPECT_TRUE (nextChosenFile.existsAsFile());

    window->handleMenuResult (3);
    ASSERT_EQ (fileRequests.size(), 2u);
    EXPECT_FALSE (fileRequests[1].saving);
    EXPECT_EQ (fileRequests[1].title, "Load a saved state");
    // A successful save becomes the last file, and the load chooser starts from it.
    EXPECT_EQ (fileRequests[1].initialFile, nextChosenFile);

    window->handleMenuResult (1);
    EXPECT_NE (findSettingsDialog(), nullptr);

    EXPECT_TRUE (warnings.empty());
    nextChosenFile.deleteFile();
    (void) holder;
}

TEST_F (MainWindowOnJack, StateFilesSaveAndLoadTheProcessorState)
{
    openWindow();
    auto* holder = window->getPluginHolder();
    auto& p = probe();

    // The settings are new and hold no last file, so the documents folder is the fallback.
    EXPECT_EQ (holder->getLastFile(), juce::File::getSpecialLocation (juce::File::userDocumentsDirectory));

    const auto file = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("state.snk");
    file.getParentDirectory().createDirectory();

    // setValueNotifyingHost takes a value from 0 to 1, so 7.5 in the parameter's own units is
    // converted first.
    p.drive->setValueNotifyingHost (p.drive->range.convertTo0to1 (7.5f));
    p.setCurrentPresetName ("Saved");
    nextChosenFile = file;
    holder->askUserToSaveState();
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (props->getValue ("lastStateFile"), file.getFullPathName());

    // The file holds exactly the processor's state chunk.
    juce::MemoryBlock chunk;
    p.getStateInformation (chunk);
    juce::MemoryBlock onDisk;
    file.loadFileAsData (onDisk);
    EXPECT_EQ (onDisk, chunk);

    // Moves the drive away from the saved 7.5, so that finding 7.5 again can only come from the
    // load.
    p.drive->setValueNotifyingHost (p.drive->range.convertTo0to1 (1.0f));
    holder->askUserToLoadState (".snk");
    EXPECT_EQ (fileRequests.back().pattern, "*.snk");
    EXPECT_NEAR (p.drive->getRawValue(), 7.5f, 1.0e-4f);
    EXPECT_EQ (p.getCurrentPresetName(), "Saved");
    EXPECT_TRUE (warnings.empty());

    // Cancelling a chooser changes nothing, not even the last file.
    nextChosenFile = juce::File();
    // The suffix is given without its dot here and with it in the load above; both become the
    // pattern *.snk.
    holder->askUserToSaveState ("snk");
    EXPECT_EQ (fileRequests.back().pattern, "*.snk");
    EXPECT_EQ (props->getValue ("lastStateFile"), file.getFullPathName());
    EXPECT_TRUE (warnings.empty());
}

TEST_F (MainWindowOnJack, StateFileErrorsAreReportedAndLeaveTheProcessorAlone)
{
    openWindow();
    auto* holder = window->getPluginHolder();
    auto& p = probe();

    // A path below a plain file cannot be written, even by root.
    const auto blocker = testFolder().getChildFile ("sk-blocker");
    blocker.replaceWithText ("x");

    nextChosenFile = blocker.getChildFile ("state.snk");
    holder->askUserToSaveState();
    ASSERT_EQ (warnings.size(), 1u);
    EXPECT_EQ (warnings[0].title, "Error whilst saving");
    EXPECT_EQ (warnings[0].message, "Couldn't write to the specified file!");

    p.drive->setValueNotifyingHost (p.drive->range.convertTo0to1 (2.0f));
    // Must hold to the end of the test. The garbage and empty files are loaded before it is
    // compared again, so they may not raise the count either.
    const auto readsBefore = p.readCount;
    nextChosenFile = blocker.getSiblingFile ("sk-no-such-state.snk");
    holder->askUserToLoadState();
    ASSERT_EQ (warnings.size(), 2u);
    EXPECT_EQ (warnings[1].title, "Error whilst loading");
    EXPECT_EQ (warnings[1].message, "Couldn't read from the specified file!");
    EXPECT_NEAR (p.drive->getRawValue(), 2.0f, 1.0e-4f);
    EXPECT_EQ (p.readCount, readsBefore);

    // A garbage file reaches the processor's own checks and changes nothing.
    const auto garbage = blocker.getSiblingFile ("sk-garbage.snk");
    garbage.replaceWithText ("not a state");
    nextChosenFile = garbage;
    holder->askUserToLoadState();
    EXPECT_EQ (warnings.size(), 2u);
    EXPECT_NEAR (p.drive->getRawValue(), 2.0f, 1.0e-4f);

    // An empty file is read and handed over as 0 bytes, which the processor
    // ignores; it is not an error.
    const auto empty = blocker.getSiblingFile ("sk-empty.snk");
    // Removes any earlier file first, because create leaves an existing one as it is and the file
    // has to be 0 bytes long.
    empty.deleteFile();
    ASSERT_TRUE (empty.create());
    nextChosenFile = empty;
    holder->askUserToLoadState();
    EXPECT_EQ (warnings.size(), 2u);
    EXPECT_NEAR (p.drive->getRawValue(), 2.0f, 1.0e-4f);
    // The last file is updated although the state was ignored, because what counts here is that
    // the file could be read.
    EXPECT_EQ (props->getValue ("lastStateFile"), empty.getFullPathName());

    // Hostile state files: a deep or wide one reaches the processor's checks
    // and is refused there as garbage is; one too large to be a state, or a
    // device that never ends, is reported as unreadable. Nothing changes.
    const auto hostileFile = blocker.getSiblingFile ("sk-hostile.snk");

    for (const auto& row : hostile::kinds)
    {
        SCOPED_TRACE (row.name);
        // The chunk carries the product's real state tag and a drive of 1, so if one were accepted
        // the drive would visibly leave 2.
        const auto chunk = hostile::stateChunk (hostile::xmlText (row.kind, SK_Product::stateTag(),
                                                                  "presetName=\"Hostile\" Drive=\"1\""));
        ASSERT_TRUE (hostileFile.replaceWithData (chunk.getData(), chunk.getSize()));
        const auto warningsBefore = warnings.size();

        nextChosenFile = hostileFile;
        holder->askUserToLoadState();

        // Just the huge kind is turned away while the file is being read, with a warning; the
        // others are read in full and refused by the processor without one.
        EXPECT_EQ (warnings.size(), warningsBefore + (row.kind == hostile::Kind::huge ? 1u : 0u));
        EXPECT_NEAR (p.drive->getRawValue(), 2.0f, 1.0e-4f);
        EXPECT_EQ (p.readCount, readsBefore);
    }

    // Asking for the file's size does not help here: the device reports 0 bytes, like the empty
    // file accepted above, so the amount actually read has to be limited.
    nextChosenFile = juce::File ("/dev/zero");
    holder->askUserToLoadState();
    EXPECT_EQ (warnings.back().message, "Couldn't read from the specified file!");
    EXPECT_EQ (p.readCount, readsBefore);

    blocker.deleteFile();
    garbage.deleteFile();
    empty.deleteFile();
    hostileFile.deleteFile();
}

TEST_F (MainWindowOnJack, ResetToDefaultStateRebuildsProcessorAndEditorWhileAudioRuns)
{
    openWindow();
    ASSERT_TRUE (waitForBlocks (5));

    auto* oldProbe = &probe();
    oldProbe->drive->setValueNotifyingHost (oldProbe->drive->range.convertTo0to1 (9.0f));
    // Stores a state with the drive at 9, so there is something for the reset to remove and a
    // value clearly different from the default of 5.
    window->getPluginHolder()->savePluginState();
    ASSERT_TRUE (props->containsKey ("filterState"));

    auto* oldEditor = dynamic_cast<juce::AudioProcessorEditor*> (window->getContentComponent()->getChildComponent (0));
    ASSERT_NE (oldEditor, nullptr);
    EXPECT_EQ (oldEditor->getAudioProcessor(), oldProbe);
    auto* device = window->getDeviceManager().getCurrentAudioDevice();
    // The number created is compared, since a new processor could be given the freed address of
    // the old one. After the reset neither oldProbe nor oldEditor may be used.
    const auto created = ProbeProcessor::numCreated.load();

    window->resetToDefaultState();

    EXPECT_FALSE (props->containsKey ("filterState"));
    EXPECT_EQ (ProbeProcessor::numCreated.load(), created + 1);
    EXPECT_NEAR (probe().drive->getRawValue(), 5.0f, 1.0e-4f);
    ASSERT_NE (window->getContentComponent(), nullptr);
    auto* newEditor = dynamic_cast<juce::AudioProcessorEditor*> (window->getContentComponent()->getChildComponent (0));
    ASSERT_NE (newEditor, nullptr);
    EXPECT_EQ (newEditor->getAudioProcessor(), &probe());

    // Same device, still running, now feeding the new processor.
    EXPECT_EQ (window->getDeviceManager().getCurrentAudioDevice(), device);
    EXPECT_TRUE (device->isPlaying());
    EXPECT_TRUE (waitForBlocks (5));
    // The device did not restart from the test's view, yet the new processor must have been
    // prepared with its block size before it was fed.
    EXPECT_EQ (probe().preparedBlock.load(), 512);
}

TEST_F (MainWindowOnJack, ClosingWritesTheSettingsAndTheNextStartRestoresThem)
{
    openWindow();
    ASSERT_TRUE (waitForBlocks (3));

    probe().drive->setValueNotifyingHost (probe().drive->range.convertTo0to1 (8.0f));
    window->getPluginHolder()->getMuteInputValue() = false;
    pumpFor (20);
    window->setTopLeftPosition (40, 30);
    // The state is read from the live processor, so it has to be saved before the window goes.
    window->getPluginHolder()->savePluginState();
    window = nullptr;

    EXPECT_TRUE (props->getValue ("filterState").isNotEmpty());
    EXPECT_TRUE (props->getValue ("audioSetup").startsWith ("<DEVICESETUP deviceType=\"JACK\""));
    EXPECT_FALSE (props->getValue ("audioSetup").contains ("\n"));
    EXPECT_EQ (props->getValue ("shouldMuteInput"), "0");
    // The default of -100 tells a missing entry apart from the stored 40. It is also the value
    // that placeWindow takes as a request to centre.
    EXPECT_EQ (props->getIntValue ("windowX", -100), 40);
    EXPECT_EQ (props->getIntValue ("windowY", -100), 30);

    openWindow();
    EXPECT_NEAR (probe().drive->getRawValue(), 8.0f, 1.0e-4f);
    EXPECT_FALSE ((bool) window->getPluginHolder()->getMuteInputValue().getValue());
    EXPECT_EQ (window->getDeviceManager().getCurrentAudioDeviceType(), "JACK");
    EXPECT_EQ (window->getPosition(), juce::Point<int> (40, 30));
    EXPECT_TRUE (waitForBlocks (3));
}

TEST_F (MainWindowOnJack, AnAudioDeviceThatCannotBeOpenedIsShownOnceAndTheProgramRunsOn)
{
    struct Row { const char* name; const char* deviceName; bool opens; };
    const Row rows[] = {
        { "the JACK server's own device", "system",         true },
        { "a device that is not there",   "No Such Device", false },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        warnings.clear();
        // Removes any stored setup, so that the one passed to the constructor decides which device
        // is asked for.
        props->removeValue ("audioSetup");

        juce::AudioDeviceManager::AudioDeviceSetup setup;
        setup.outputDeviceName = setup.inputDeviceName = row.deviceName;
        window = std::make_unique<SK_StandaloneFilterWindow> ("Test Window", juce::Colours::darkgrey, props.get(), false,
                                                              juce::String(), &setup);

        EXPECT_EQ (window->getDeviceManager().getCurrentAudioDevice() != nullptr, row.opens)
            << window->getPluginHolder()->getAudioDeviceError();
        EXPECT_NE (window->getAudioProcessor(), nullptr);

        if (row.opens)
        {
            EXPECT_TRUE (warnings.empty());
            EXPECT_TRUE (window->getPluginHolder()->getAudioDeviceError().isEmpty());
            // This window stays open into the next row, where the assignment builds the new window
            // first and then destroys this one, so both exist for a moment.
            continue;
        }

        // The error is reported while the window is being built; pumping afterwards checks that it
        // is not repeated.
        ASSERT_EQ (warnings.size(), 1u);
        EXPECT_EQ (warnings[0].title, "Error when trying to open audio device!");
        EXPECT_FALSE (warnings[0].message.isEmpty());
        EXPECT_EQ (window->getPluginHolder()->getAudioDeviceError(), warnings[0].message);

        pumpFor (100);
        EXPECT_EQ (warnings.size(), 1u);
        window = nullptr;
    }
}

TEST (MainWindowHolder, WithoutSettingsNothingIsReadOrWritten)
{
    unsetenv ("JACK_DEFAULT_SERVER");
    SK_StandalonePluginHolder holder (nullptr, false);
    holder.savePluginState();
    // With no settings there is nowhere to keep the file, so getLastFile still gives the documents
    // folder and not /tmp/x.
    holder.setLastFile (juce::File ("/tmp/x"));
    EXPECT_EQ (holder.getLastFile(), juce::File::getSpecialLocation (juce::File::userDocumentsDirectory));
}

TEST (MainWindowHolder, BadFilterStateLeavesTheConstructorState)
{
    unsetenv ("JACK_DEFAULT_SERVER");
    // JUCE's text form of a memory block is a byte count, a dot and the encoded data. Rows here
    // lack the dot, give 0 or no number as the count, or promise 12 bytes and follow with
    // characters outside the encoding.
    const char* values[] = { "", "no separator", "0.", "garbage.ABCD", "12.%%%%" };

    for (auto* v : values)
    {
        auto props = makeTestProperties ("BadState");
        props->setValue ("filterState", v);
        SK_StandalonePluginHolder holder (props.get(), false);
        auto* p = dynamic_cast<ProbeProcessor*> (holder.processor.get());
        ASSERT_NE (p, nullptr);
        // Bad text must be dropped before it reaches the processor: no state is read, and the
        // drive keeps its starting value of 5.
        EXPECT_EQ (p->readCount, 0) << v;
        EXPECT_NEAR (p->drive->getRawValue(), 5.0f, 1.0e-4f) << v;
        props->getFile().deleteFile();
    }
}

TEST (MainWindowHolder, QuittingWithoutChoosingADeviceWritesEmptySetupAndMuted)
{
    unsetenv ("JACK_DEFAULT_SERVER");
    // Names a server that does not exist, so no JACK device can open.
    setenv ("JACK_DEFAULT_SERVER", "sk-no-such-server", 1);
    auto props = makeTestProperties ("NoDevice");
    {
        // The inner scope destroys the holder before the checks, so whatever it writes on the way
        // out is included.
        SK_StandalonePluginHolder holder (props.get(), false);
    }
    // Checked apart from the value, because getValue gives an empty string for a missing key as
    // well.
    EXPECT_TRUE (props->containsKey ("audioSetup"));
    EXPECT_EQ (props->getValue ("audioSetup"), juce::String());
    EXPECT_EQ (props->getValue ("shouldMuteInput"), "1");
    props->getFile().deleteFile();
    // The environment belongs to the whole process, so the name is cleared for the tests that
    // follow.
    unsetenv ("JACK_DEFAULT_SERVER");
}

TEST (MainWindowPlacement, StoredPositionsArePulledOntoADisplay)
{
    // Two displays side by side: the main one loses 40 pixels at the bottom of its user area, the
    // second 24 at the top.
    juce::Displays::Display a, b;
    a.totalArea = { 0, 0, 1920, 1080 };
    a.userArea = { 0, 0, 1920, 1040 };
    a.isMain = true;
    b.totalArea = { 1920, 0, 1280, 1024 };
    b.userArea = { 1920, 24, 1280, 1000 };
    b.isMain = false;
    const juce::Array<juce::Displays::Display> displays { a, b };

    struct Case { int x, y; juce::Point<int> expected; const char* what; };
    // For an 800 by 600 window, -100 in either coordinate centres it on the main user area, at
    // 560, 220. An x of 3000 is pulled back to 3200 - 800 = 2400. At x 1900 just 20 of its 800
    // pixels are on the first display, so the second one takes it. A y of 900 would end at 1500,
    // so it moves up to 440.
    const Case cases[] = {
        { 100, 100, { 100, 100 }, "inside stays" },
        { -100, 300, { 960 - 400, 520 - 300 }, "x of -100 centres" },
        { 300, -100, { 960 - 400, 520 - 300 }, "y of -100 centres" },
        { 3000, 100, { 3200 - 800, 100 }, "beyond the right edge ends at the edge of the last display" },
        { 1900, 0, { 1920, 24 }, "mostly on the second display goes into its user area" },
        { 100, 900, { 100, 1040 - 600 }, "below the task bar is pulled up" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (SK_StandaloneFilterWindow::placeWindow (800, 600, c.x, c.y, displays), c.expected) << c.what;
}

TEST (MainWindowPlacement, SizesLargerThanTheRoomShrinkKeepingTheirProportions)
{
    struct Case { int w, h, roomW, roomH; juce::Rectangle<int> expected; const char* what; };
    // The smaller of the two ratios scales both sides, and nothing is enlarged. For 4000 by 2278
    // the ratios are 0.48 and about 0.462, so the height decides and the width becomes 1847. For
    // 4000 by 500 the width decides: 500 times 0.48 is 240. A room of 0 by 0 gives an empty
    // rectangle.
    const Case cases[] = {
        { 1280,  748, 1920, 1052, { 1280,  748 }, "fits: unchanged" },
        { 1920, 1052, 1920, 1052, { 1920, 1052 }, "exactly fits: unchanged" },
        { 4000, 2278, 1920, 1052, { 1847, 1052 }, "too wide and high: height decides" },
        { 4000,  500, 1920, 1052, { 1920,  240 }, "too wide: width decides" },
        { 2560, 1468, 1920, 1080, { 1883, 1080 }, "the size a 4000-pixel state used to give" },
        {  800,  600,    0,    0, {},             "no room at all" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (SK_StandaloneFilterWindow::fitSize (c.w, c.h, c.roomW, c.roomH), c.expected) << c.what;
}
