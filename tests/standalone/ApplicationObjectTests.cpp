// The application object in-process: its properties file and the quit the
// system asks for while dialogs are open.
#include "SK_StandaloneFilterApp.h"
#include "StandaloneTestSupport.h"

#include <gtest/gtest.h>

using namespace standalone_tests;

namespace
{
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
    unsetenv ("JACK_DEFAULT_SERVER");
    sonderik::SK_StandaloneDialogs::defaults().askOkCancel = [] (auto&, auto&, auto) {};
    sonderik::SK_StandaloneDialogs::defaults().showWarning = [] (auto&, auto&) {};

    const auto file = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                          .getChildFile (".config/Brontel Z9300/Brontel Z9300.settings");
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

        app.getMainWindow()->getPluginHolder()->showAudioSettingsDialog();
        app.getMainWindow()->getPluginHolder()->showAudioSettingsDialog();
        EXPECT_EQ (numModal(), 2);

        app.systemRequestedQuit();
        EXPECT_EQ (app.quits, 0) << "dialogs first";
        EXPECT_TRUE (pumpUntil ([&] { return app.quits == 1; }, 2000));
        EXPECT_EQ (numModal(), 0);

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
