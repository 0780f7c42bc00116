#pragma once

#include "SK_StandaloneFilterWindow.h"

namespace sonderik
{

// The application object of a standalone deliverable. Its name and version
// are the compiling product's; the properties file lies in
// ~/.config/<settings folder>/<name>.settings.
class SK_StandaloneFilterApp : public juce::JUCEApplication,
                               private juce::Timer
{
public:
    SK_StandaloneFilterApp();
    ~SK_StandaloneFilterApp() override = default;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override                  { return true; }
    void initialise (const juce::String&) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String&) override  {}
    void systemRequestedQuit() override;

    virtual SK_StandaloneFilterWindow* createWindow();

    // The properties options every standalone deliverable uses.
    static juce::PropertiesFile::Options makePropertiesOptions (const juce::String& applicationName,
                                                                const juce::String& settingsFolder);
    static juce::String getSettingsFolderName();

    // JUCE's PropertiesFile parses its file (and, when saving, every value)
    // with its recursive reader, so the file is checked first. A file that is
    // refused is moved aside to "<name>.refused" and the program starts with
    // fresh properties, as it does from one that does not parse. Returns
    // whether the file was set aside.
    static bool setAsideRefusedProperties (const juce::File& file);

    SK_StandaloneFilterWindow* getMainWindow() const noexcept   { return mainWindow.get(); }

protected:
    // Ends the program; tests replace it to watch a quit without ending.
    virtual void quitApplication()                              { quit(); }

private:
    // SIGINT and SIGTERM (a terminal's Ctrl-C, a session ending) quit through
    // systemRequestedQuit, so the plug-in state is saved as on any quit. The
    // handler only raises a flag; this timer looks at it on the message thread.
    void installQuitSignalHandlers();
    void removeQuitSignalHandlers();
    void timerCallback() override;

public:

    juce::ApplicationProperties appProperties;
    std::unique_ptr<SK_StandaloneFilterWindow> mainWindow;
};

} // namespace sonderik
