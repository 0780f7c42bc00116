#include "SK_StandaloneFilterApp.h"
#include "SK_GuardedReader.h"
#include "SK_Product.h"

#include <atomic>
#include <csignal>

namespace sonderik
{

namespace
{
    // Written by the signal handler, so lock-free and nothing else.
    std::atomic<int> pendingQuitSignal { 0 };
    static_assert (std::atomic<int>::is_always_lock_free);

    extern "C" void onQuitSignal (int signalNumber)
    {
        pendingQuitSignal.store (signalNumber, std::memory_order_relaxed);
    }

    constexpr int quitSignals[] = { SIGINT, SIGTERM };
    struct sigaction previousActions[2];
}

SK_StandaloneFilterApp::SK_StandaloneFilterApp()
{
    const auto options = makePropertiesOptions (SK_Product::name(), getSettingsFolderName());
    setAsideRefusedProperties (options.getDefaultFile());
    appProperties.setStorageParameters (options);
}

bool SK_StandaloneFilterApp::setAsideRefusedProperties (const juce::File& file)
{
    if (! file.exists())
        return false;

    auto accepted = [&file]
    {
        const auto xml = SK_GuardedReader::parseXmlFile (file);

        if (xml == nullptr || ! xml->hasTagName ("PROPERTIES"))
            return false;

        for (auto* value : xml->getChildIterator())
        {
            const auto text = value->getStringAttribute ("val");

            if (text.containsChar ('<') && SK_GuardedReader::checkXml (text).failed())
                return false;
        }

        return true;
    };

    if (accepted())
        return false;

    const auto aside = file.getSiblingFile (file.getFileName() + ".refused");
    aside.deleteFile();

    // A file that cannot be moved is emptied instead, so JUCE never reads it.
    return file.moveFileTo (aside) || file.replaceWithText ({});
}

// A deliverable whose properties live in a shared maker folder names it in
// its identity; otherwise the folder is named after the application.
juce::String SK_StandaloneFilterApp::getSettingsFolderName()
{
    const juce::String folder (SK_ProductInfo::current().settingsFolder);
    return folder.isNotEmpty() ? folder : SK_Product::name();
}

juce::PropertiesFile::Options SK_StandaloneFilterApp::makePropertiesOptions (const juce::String& applicationName,
                                                                             const juce::String& settingsFolder)
{
    juce::PropertiesFile::Options options;
    options.applicationName     = applicationName;
    options.filenameSuffix      = ".settings";
    options.osxLibrarySubFolder = "Application Support";
    options.folderName          = ".config/" + settingsFolder;
    options.storageFormat       = juce::PropertiesFile::storeAsXML;
    options.millisecondsBeforeSaving = 3000;
    options.commonToAllUsers    = false;
    options.ignoreCaseOfKeyNames = false;
    return options;
}

const juce::String SK_StandaloneFilterApp::getApplicationName()
{
    return SK_Product::name();
}

const juce::String SK_StandaloneFilterApp::getApplicationVersion()
{
    return SK_Product::version();
}

SK_StandaloneFilterWindow* SK_StandaloneFilterApp::createWindow()
{
    return new SK_StandaloneFilterWindow (getApplicationName(),
                                          juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                                          appProperties.getUserSettings(), false, {}, nullptr, {}, false);
}

void SK_StandaloneFilterApp::initialise (const juce::String&)
{
    // First: a signal that comes while the window is being built is handled
    // once the message loop runs.
    installQuitSignalHandlers();
    mainWindow.reset (createWindow());
    mainWindow->setVisible (true);
}

void SK_StandaloneFilterApp::installQuitSignalHandlers()
{
    pendingQuitSignal.store (0);

    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    sigemptyset (&action.sa_mask);
    // A second signal while the quit is under way ends the program at once.
    action.sa_flags = static_cast<int> (SA_RESETHAND);

    for (size_t i = 0; i < std::size (quitSignals); ++i)
        sigaction (quitSignals[i], &action, &previousActions[i]);

    startTimer (100);
}

void SK_StandaloneFilterApp::removeQuitSignalHandlers()
{
    if (! isTimerRunning())
        return;

    stopTimer();

    for (size_t i = 0; i < std::size (quitSignals); ++i)
        sigaction (quitSignals[i], &previousActions[i], nullptr);
}

void SK_StandaloneFilterApp::timerCallback()
{
    if (pendingQuitSignal.exchange (0) != 0)
        systemRequestedQuit();
}

void SK_StandaloneFilterApp::shutdown()
{
    removeQuitSignalHandlers();
    mainWindow = nullptr;
    appProperties.saveIfNeeded();
}

void SK_StandaloneFilterApp::systemRequestedQuit()
{
    if (mainWindow != nullptr)
        mainWindow->getPluginHolder()->savePluginState();

    // Open dialogs are dismissed first (oldest to topmost); the quit is then
    // tried again once they have gone.
    auto* modalManager = juce::ModalComponentManager::getInstance();
    const auto numModal = modalManager->getNumModalComponents();

    if (numModal == 0)
    {
        quitApplication();
        return;
    }

    for (int i = numModal; --i >= 0;)
        if (auto* c = modalManager->getModalComponent (i))
            c->exitModalState (0);

    juce::Timer::callAfterDelay (100, []
    {
        if (auto* app = juce::JUCEApplicationBase::getInstance())
            app->systemRequestedQuit();
    });
}

} // namespace sonderik
