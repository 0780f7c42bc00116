// The application object in-process: its properties file and the quit the
// system asks for while dialogs are open.
#include "HostileInput.h"
#include "SK_StandaloneFilterApp.h"
#include "StandaloneTestSupport.h"

#include <gtest/gtest.h>

using namespace standalone_tests;

namespace
{
// Counts the quit instead of carrying it out, so the test process lives on and can check when the
// quit came and that it came once.
class QuitCountingApp : public sonderik::SK_StandaloneFilterApp
{
public:
    int quits = 0;

protected:
    void quitApplication() override { ++quits; }
};

int numModal() { return juce::ModalComponentManager::getInstance()->getNumModalComponents(); }
} // namespace

TEST (StandaloneApplication, SystemQuitDismissesOpenDialogsThenQuitsAndShutdownSavesTheProperties)
{
    // libjack takes its server name from this variable, so a value left in the environment does
    // not steer this run to a particular server.
    unsetenv ("JACK_DEFAULT_SERVER");
    // Both stubs return at once without opening anything or reporting an answer, so the modal
    // count below holds just the two settings dialogs. The defaults are shared by the whole
    // process, hence the reset at the end of the test.
    sonderik::SK_StandaloneDialogs::defaults().askOkCancel = [] (auto&, auto&, auto) {};
    sonderik::SK_StandaloneDialogs::defaults().showWarning = [] (auto&, auto&) {};

    const auto file = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                          .getChildFile (".config/Brontel Z9300/Brontel Z9300.settings");
    // With the old file gone, the existence check after shutdown proves that this run wrote it.
    file.deleteFile();

    {
        QuitCountingApp app;
        EXPECT_EQ (app.getApplicationName(), "Brontel Z9300");
        EXPECT_EQ (app.getApplicationVersion(), "1.3");
        EXPECT_TRUE (app.moreThanOneInstanceAllowed());

        app.initialise ({});
        ASSERT_NE (app.getMainWindow(), nullptr);
        EXPECT_TRUE (app.getMainWindow()->isVisible());
        EXPECT_EQ (app.getMainWindow()->getName(), "Brontel Z9300");

        // The call returns while its dialog is still open, so a second call stacks another on top
        // and gives the quit more than one dialog to dismiss.
        app.getMainWindow()->getPluginHolder()->showAudioSettingsDialog();
        app.getMainWindow()->getPluginHolder()->showAudioSettingsDialog();
        EXPECT_EQ (numModal(), 2);

        app.systemRequestedQuit();
        EXPECT_EQ (app.quits, 0) << "dialogs first";
        // The quit arrives only once messages are dispatched: the count is still 0 when
        // systemRequestedQuit() returns and reaches 1 while pumpUntil runs the loop.
        EXPECT_TRUE (pumpUntil ([&] { return app.quits == 1; }, 2000));
        EXPECT_EQ (numModal(), 0);

        // Called by hand because no JUCE application loop runs here to do it. The window must be
        // gone and the properties written by the time it returns.
        app.shutdown();
        EXPECT_EQ (app.getMainWindow(), nullptr);
    }

    ASSERT_TRUE (file.existsAsFile()) << file.getFullPathName();
    juce::PropertiesFile props (file, juce::PropertiesFile::Options());

    for (auto* key : { "filterState", "audioSetup", "shouldMuteInput", "windowX", "windowY" })
        EXPECT_TRUE (props.containsKey (key)) << key;

    sonderik::SK_StandaloneDialogs::defaults() = {};
}

TEST (StandaloneApplication, PropertiesOptions)
{
    // The first argument names the file and the second its folder, giving Sonderik/Dravik
    // Morrel.settings below .config.
    const auto o = sonderik::SK_StandaloneFilterApp::makePropertiesOptions ("Dravik Morrel", "Sonderik");
    EXPECT_EQ (o.getDefaultFile().getFullPathName(),
               juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                   .getChildFile (".config/Sonderik/Dravik Morrel.settings").getFullPathName());
    EXPECT_EQ (o.storageFormat, juce::PropertiesFile::storeAsXML);
    EXPECT_EQ (o.millisecondsBeforeSaving, 3000);
    EXPECT_FALSE (o.commonToAllUsers);
    EXPECT_FALSE (o.ignoreCaseOfKeyNames);
    EXPECT_EQ (sonderik::SK_StandaloneFilterApp::getSettingsFolderName(), "Brontel Z9300");
}

// JUCE reads the properties file (and re-reads every value that looks like
// XML when saving) with its recursive parser: a hostile file is set aside
// before it is loaded and the program starts as from one that does not parse.
TEST (StandaloneApplication, HostilePropertiesFilesAreSetAsideAndTheProgramStartsFresh)
{
    unsetenv ("JACK_DEFAULT_SERVER");
    const auto file = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                          .getChildFile (".config/Brontel Z9300/Brontel Z9300.settings");
    const auto aside = file.getSiblingFile ("Brontel Z9300.settings.refused");
    const juce::String valueAttributes ("name=\"windowX\" val=\"7\"");

    // A value holding deep markup, escaped so the file itself is flat.
    juce::MemoryOutputStream deepValue;
    // Once unescaped, the value is a run of nested opening tags, while the file around it is only
    // two elements deep. A check of the file's own nesting alone would let it through.
    deepValue << "<PROPERTIES><VALUE name=\"audioSetup\" val=\"";
    for (int i = 0; i < hostile::deepLevels; ++i)
        deepValue << "&lt;a&gt;";
    deepValue << "\"/></PROPERTIES>";

    // Runs one pass more than there are kinds: with 3 kinds, passes 0 to 2 write those and pass 3
    // writes the escaped value.
    for (int i = 0; i <= (int) std::size (hostile::kinds); ++i)
    {
        aside.deleteFile();

        if (i < (int) std::size (hostile::kinds))
            hostile::writeXml (hostile::kinds[i].kind, file, "PROPERTIES", valueAttributes);
        else
            file.replaceWithText (deepValue.toString());

        SCOPED_TRACE (i);
        // Taken before the call, since the file is gone afterwards. An equal size on the other
        // side shows it was moved whole, not cut or rewritten.
        const auto size = file.getSize();
        EXPECT_TRUE (sonderik::SK_StandaloneFilterApp::setAsideRefusedProperties (file));
        EXPECT_FALSE (file.exists());
        EXPECT_EQ (aside.getSize(), size);
    }

    // What JUCE itself writes stays where it is.
    {
        juce::PropertiesFile props (file, juce::PropertiesFile::Options());
        props.setValue ("windowX", 7);
        // Markup inside a value is normal here, so the refusal must not hit every value that looks
        // like XML.
        props.setValue ("audioSetup", "<DEVICESETUP deviceType=\"ALSA\"/>");
        ASSERT_TRUE (props.save());
    }

    aside.deleteFile();
    EXPECT_FALSE (sonderik::SK_StandaloneFilterApp::setAsideRefusedProperties (file));
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_FALSE (aside.exists());

    // The program itself on a deep file: it starts, and saves fresh properties.
    hostile::writeXml (hostile::Kind::deep, file, "PROPERTIES", valueAttributes);
    {
        QuitCountingApp app;
        app.initialise ({});
        ASSERT_NE (app.getMainWindow(), nullptr);
        app.shutdown();
    }

    EXPECT_TRUE (aside.existsAsFile());
    juce::PropertiesFile props (file, juce::PropertiesFile::Options());
    // audioSetup is not among the attributes handed to writeXml, so finding it points to the save
    // made at shutdown.
    EXPECT_TRUE (props.containsKey ("windowX") && props.containsKey ("audioSetup"));
    file.deleteFile();
    aside.deleteFile();
}
