/*
 * Tests a settings window against a real settings object and its XML file. The panel holds the
 * user's edits apart from the settings: Save copies them over and writes the file, while Cancel
 * and the title bar's close button put the values in force back into the panel. The fixture starts
 * each test with an emptied folder, freshly initialised settings and a window in the IR layout.
 * Messages are recorded instead of shown, and folder choosers answer at once. Clicks take effect
 * only when the message loop runs, which the helpers see to.
 */
#include "SK_SettingsWindow.h"
#include "WidgetTestHelpers.h"

#include <gtest/gtest.h>

using namespace sonderik;

namespace
{
// Deleted with all its contents before and after each test, so nothing kept in this folder
// survives a run.
juce::File makerFolder()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("Sonderik");
}

class SettingsWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Must come before initialise(), or settings left by an earlier run could be read. The
        // window is built after it, because the rows take their paths from the settings.
        makerFolder().deleteRecursively();
        settings.initialise();

        productWindow.setBounds (100, 100, 960, 540);
        settingsWindow = std::make_unique<SK_SettingsWindow> (&productWindow, &settings);
        settingsWindow->showIrPathLayout();

        // Stored as "title: message", the form in which restartMessage is written, so tests can
        // compare whole strings.
        panel().showMessage = [this] (const juce::String& title, const juce::String& message)
        {
            messages.add (title + ": " + message);
        };
    }

    void TearDown() override
    {
        settingsWindow.reset();
        makerFolder().deleteRecursively();
    }

    SettingsGUI& panel() { return settingsWindow->panel; }

    // Makes the row's browse button "choose" the given folder.
    static void chooseFolderFor (pathSetting& row, const juce::File& folder)
    {
        // Calls back at once with the given folder, without a dialog. An empty juce::File stands
        // for a chooser the user cancelled.
        row.chooseFolder = [folder] (std::function<void (const juce::File&)> done) { done (folder); };
        // triggerClick only posts the click as a message, so without the pumping below the row
        // would still be unchanged when the test looks at it.
        row.browseButton.triggerClick();
        widget_tests::pumpMessages (20);
    }

    static void click (juce::Button& b)
    {
        b.triggerClick();
        widget_tests::pumpMessages (20);
    }

    // Gives null if the file is missing or is not valid XML, so callers check the pointer before
    // reading attributes.
    std::unique_ptr<juce::XmlElement> readSettingsFile() const
    {
        return juce::parseXML (settings.getSettingsFile());
    }

    juce::Component productWindow;
    SK_PluginSettings settings;
    // Declared after the settings and the product window, whose addresses it is given, so that it
    // is also destroyed before them.
    std::unique_ptr<SK_SettingsWindow> settingsWindow;
    juce::StringArray messages;
};

const juce::String restartMessage = "Brontel Z9300: Please, restart your DAW to apply the new saved settings.";
} // namespace

TEST_F (SettingsWindow, RowsAndSwitchesShowTheSettingsAndFollowTheIrLayout)
{
    // Changed before a second window is built, since the fixture's own window was filled earlier.
    // The two flags get opposite values, so switches connected the wrong way round would show up.
    settings.newsfeedDisabled = true;
    settings.guiSizeSaved = false;
    SK_SettingsWindow other (&productWindow, &settings);
    other.showIrPathLayout();
    auto& p = other.panel;

    EXPECT_EQ (p.titleLabel.getText(), "PATHS");
    EXPECT_EQ (p.noteLabel.getName(), "noteLabel");
    EXPECT_EQ (p.noteLabel.getText(), "(Please restart the plugin after saving)");

    EXPECT_EQ (p.settingsRow.captionLabel.getText(), "Settings:");
    EXPECT_EQ (p.presetsRow.captionLabel.getText(), "Presets:");
    EXPECT_EQ (p.samplesRow.captionLabel.getText(), "Samples:");
    EXPECT_EQ (p.irRow.captionLabel.getText(), "IR:");

    EXPECT_EQ (p.presetsRow.getPath(), settings.presetsPath);
    EXPECT_EQ (p.presetsRow.pathField.getText(), settings.presetsPath);
    EXPECT_EQ (p.irRow.getPath(), settings.irFilesPath);
    EXPECT_TRUE (p.presetsRow.pathField.isReadOnly());

    EXPECT_TRUE (p.disableNewsfeedSwitch.getToggleState());
    EXPECT_FALSE (p.saveGuiSizeSwitch.getToggleState());

    // Only the presets and IR rows show; the legacy switch stays hidden.
    EXPECT_FALSE (p.settingsRow.isVisible());
    EXPECT_TRUE (p.presetsRow.isVisible());
    EXPECT_FALSE (p.samplesRow.isVisible());
    EXPECT_TRUE (p.irRow.isVisible());
    EXPECT_FALSE (p.legacyParametersSwitch.isVisible());

    EXPECT_EQ (p.getBounds().getWidth(), 400);
    EXPECT_EQ (p.getBounds().getHeight(), 300);
    EXPECT_EQ (p.presetsRow.getBounds(), juce::Rectangle<int> (0, 80, 400, 30));
    EXPECT_EQ (p.irRow.getBounds(), juce::Rectangle<int> (0, 170, 400, 30));
    EXPECT_EQ (p.disableNewsfeedSwitch.getBounds(), juce::Rectangle<int> (10, 220, 200, 20));
    EXPECT_EQ (p.saveGuiSizeSwitch.getBounds(), juce::Rectangle<int> (200, 220, 150, 20));
    // The two buttons leave a gap of 10 px: 110 + 80 = 190, and Cancel starts at 200.
    EXPECT_EQ (p.saveButton.getBounds(), juce::Rectangle<int> (110, 260, 80, 24));
    EXPECT_EQ (p.cancelButton.getBounds(), juce::Rectangle<int> (200, 260, 80, 24));
    EXPECT_EQ (p.saveButton.getName(), "saveButton");
    EXPECT_EQ (p.saveButton.getButtonText(), "Save");
    EXPECT_EQ (p.cancelButton.getName(), "cancelButton");
    EXPECT_EQ (p.cancelButton.getButtonText(), "Cancel");
    EXPECT_EQ (p.presetsRow.browseButton.getButtonText(), "...");
}

TEST_F (SettingsWindow, ShowPutsThePanelInAVisibleDesktopWindow)
{
    // No desktop window until it is shown: an early one mapped as an empty
    // grey square beside the product window.
    EXPECT_FALSE (settingsWindow->window.isVisible());
    EXPECT_FALSE (settingsWindow->window.isOnDesktop());
    EXPECT_EQ (settingsWindow->window.getName(), "Settings");

    settingsWindow->show();
    EXPECT_TRUE (settingsWindow->window.isOnDesktop());
    EXPECT_TRUE (settingsWindow->window.isVisible());
    // Compares addresses: the panel on screen is the very object the tests edit through panel().
    EXPECT_EQ (settingsWindow->window.getContentComponent(), &panel());
    EXPECT_TRUE (settingsWindow->window.isAlwaysOnTop());
}

TEST_F (SettingsWindow, SaveWritesTheFileAndAsksForARestart)
{
    const auto newPresets = makerFolder().getChildFile ("MyPresets");
    newPresets.createDirectory();

    settingsWindow->show();
    chooseFolderFor (panel().presetsRow, newPresets);
    // The row adds a closing slash to the chosen folder, so "MyPresets" becomes "MyPresets/". The
    // stored path and the text shown must both have it.
    EXPECT_EQ (panel().presetsRow.getPath(), newPresets.getFullPathName() + "/");
    EXPECT_EQ (panel().presetsRow.pathField.getText(), newPresets.getFullPathName() + "/");

    click (panel().saveGuiSizeSwitch);
    click (panel().saveButton);

    // Save has to update the object in memory as well as the file, which is read back below.
    EXPECT_EQ (settings.presetsPath, newPresets.getFullPathName() + "/");
    EXPECT_TRUE (settings.guiSizeSaved);

    auto xml = readSettingsFile();
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("presetsPath"), newPresets.getFullPathName() + "/");
    EXPECT_EQ (xml->getStringAttribute ("guiSizeSaved"), "1");
    // Hidden rows are saved with the values they were built from.
    EXPECT_EQ (xml->getStringAttribute ("samplesPath"), settings.defaultSamplesPath);

    EXPECT_FALSE (settingsWindow->window.isVisible());
    // Comparing with a one-element array also proves that the message came only once.
    EXPECT_EQ (messages, juce::StringArray (restartMessage));
}

TEST_F (SettingsWindow, SaveWithoutChangesStillWritesTheFile)
{
    // With the old file gone, a file found afterwards can only come from this Save. The window
    // need not be shown for that.
    settings.getSettingsFile().deleteFile();
    click (panel().saveButton);
    EXPECT_TRUE (settings.getSettingsFile().existsAsFile());
    EXPECT_EQ (messages, juce::StringArray (restartMessage));
}

TEST_F (SettingsWindow, FailedSaveIsReportedAndKeepsTheWindowOpen)
{
    // The settings folder path runs through a regular file, so nothing can be written.
    const auto blocker = makerFolder().getChildFile ("blocker");
    // Without this file the path below could be created and the save would succeed, so the test
    // stops if it cannot be written.
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    settings.defaultSettingsPath = blocker.getFullPathName() + "/Settings/";
    const auto presetsBefore = settings.presetsPath;

    settingsWindow->show();
    chooseFolderFor (panel().presetsRow, makerFolder());
    click (panel().disableNewsfeedSwitch);
    click (panel().saveButton);

    // An ASSERT, because the lines below read messages[0].
    ASSERT_EQ (messages.size(), 1);
    EXPECT_NE (messages[0], restartMessage);
    EXPECT_TRUE (messages[0].contains ("could not be saved")) << messages[0];
    EXPECT_TRUE (settingsWindow->window.isVisible());

    // The object keeps what is in force; the window keeps the user's edits.
    EXPECT_EQ (settings.presetsPath, presetsBefore);
    EXPECT_FALSE (settings.newsfeedDisabled);
    EXPECT_EQ (panel().presetsRow.getPath(), makerFolder().getFullPathName() + "/");
    EXPECT_TRUE (panel().disableNewsfeedSwitch.getToggleState());
}

TEST_F (SettingsWindow, CancelDropsTheEditsAndSavesNothing)
{
    // The whole text is kept, so any rewrite that alters the content is noticed, not just a change
    // in the fields edited here.
    const auto fileBefore = settings.getSettingsFile().loadFileAsString();
    const auto presetsBefore = settings.presetsPath;

    settingsWindow->show();
    chooseFolderFor (panel().presetsRow, makerFolder());
    click (panel().disableNewsfeedSwitch);
    click (panel().cancelButton);

    EXPECT_FALSE (settingsWindow->window.isVisible());
    EXPECT_TRUE (messages.isEmpty());
    EXPECT_EQ (settings.presetsPath, presetsBefore);
    EXPECT_FALSE (settings.newsfeedDisabled);
    EXPECT_EQ (settings.getSettingsFile().loadFileAsString(), fileBefore);

    // Reopening shows the values in force, and a later Save stores those.
    settingsWindow->show();
    EXPECT_EQ (panel().presetsRow.getPath(), presetsBefore);
    EXPECT_EQ (panel().presetsRow.pathField.getText(), presetsBefore);
    EXPECT_FALSE (panel().disableNewsfeedSwitch.getToggleState());

    // Saving after the reopening shows that the edits are really gone: one still held by the panel
    // would be written to the file now.
    click (panel().saveButton);
    auto xml = readSettingsFile();
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("presetsPath"), presetsBefore);
    EXPECT_EQ (xml->getStringAttribute ("newsfeedDisabled"), "0");
}

TEST_F (SettingsWindow, TitleBarCloseActsLikeCancel)
{
    settingsWindow->show();
    chooseFolderFor (panel().irRow, makerFolder());
    click (panel().saveGuiSizeSwitch);

    // Called directly, as the window does when its close button is clicked.
    settingsWindow->window.closeButtonPressed();

    EXPECT_FALSE (settingsWindow->window.isVisible());
    // This and the next line would also hold if closing had saved the edits. The empty message
    // list rules that out, since Save leaves a message whether it succeeds or fails.
    EXPECT_EQ (panel().irRow.getPath(), settings.irFilesPath);
    EXPECT_EQ (panel().saveGuiSizeSwitch.getToggleState(), settings.guiSizeSaved);
    EXPECT_TRUE (messages.isEmpty());
}

TEST_F (SettingsWindow, CancelledFolderChooserLeavesTheRowUnchanged)
{
    const auto before = panel().presetsRow.getPath();
    // An empty file must be ignored before the closing slash is added, or the row would end up
    // with "/" as its path.
    chooseFolderFor (panel().presetsRow, juce::File());
    EXPECT_EQ (panel().presetsRow.getPath(), before);
    EXPECT_EQ (panel().presetsRow.pathField.getText(), before);
}
