#pragma once

#include "SK_PluginSettings.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace sonderik
{

// One folder row of the settings panel: caption, read-only path field and a
// browse button that picks a folder.
class pathSetting : public juce::Component,
                    public juce::Button::Listener
{
public:
    pathSetting();
    ~pathSetting() override;

    void setup (const juce::String& caption, const juce::String& newPath);
    void setPath (const juce::String& newPath);
    const juce::String& getPath() const noexcept        { return path; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;

    // Asks the user for a folder and calls back with it (a non-existent File
    // when cancelled). Replaceable so tests need not drive a real dialog.
    using FolderChooser = std::function<void (std::function<void (const juce::File&)>)>;
    FolderChooser chooseFolder;

    juce::String path;
    juce::Label captionLabel;
    juce::TextEditor pathField;
    juce::TextButton browseButton { "..." };

private:
    void launchFolderChooser (std::function<void (const juce::File&)> done);

    std::unique_ptr<juce::FileChooser> chooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (pathSetting)
};

// The settings panel: folder rows, switches, Save and Cancel.
class SettingsGUI : public juce::Component,
                    public juce::Button::Listener
{
public:
    explicit SettingsGUI (SK_PluginSettings* settings);
    ~SettingsGUI() override;

    void applyRowVisibility();

    // Puts the settings object's values back into the rows and switches, so
    // cancelled edits are never shown again or saved later.
    void showSettingsValues();

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;

    // Shows a message box; replaceable so tests can read what the user is told.
    std::function<void (const juce::String& title, const juce::String& message)> showMessage;

    static const juce::String restartMessage;

    bool showSettingsRow = true, showPresetsRow = true, showSamplesRow = true, showIrRow = true;
    bool showLegacySwitch = false;

    SK_PluginSettings* settings;

    juce::Label titleLabel;
    juce::Label noteLabel;
    pathSetting settingsRow, presetsRow, samplesRow, irRow;
    juce::TextButton saveButton { "saveButton" };
    juce::TextButton cancelButton { "cancelButton" };
    juce::ToggleButton disableNewsfeedSwitch { "Disable Newsfeed" };
    juce::ToggleButton saveGuiSizeSwitch { "Save GUI Size" };
    juce::ToggleButton legacyParametersSwitch { "Use Legacy Parameters" };

private:
    void save();
    void hideWindow();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsGUI)
};

// The desktop window of the settings panel; closing only hides it.
class SK_SettingsDocumentWindow : public juce::DocumentWindow
{
public:
    SK_SettingsDocumentWindow();
    ~SK_SettingsDocumentWindow() override;

    void closeButtonPressed() override;

    std::function<void()> onClose;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SK_SettingsDocumentWindow)
};

// Created by the product window; owns the desktop window and the panel and
// stays hidden until shown from the logo menu.
class SK_SettingsWindow : public juce::Component
{
public:
    // The product window is taken as a plain component: it only centres the
    // desktop window.
    SK_SettingsWindow (juce::Component* productWindow, SK_PluginSettings* settings);
    ~SK_SettingsWindow() override;

    void showIrPathLayout();
    void showPresetPathLayout();
    void show();

    juce::Component* productWindow;
    SK_PluginSettings* settings;
    SK_SettingsDocumentWindow window;
    SettingsGUI panel;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SK_SettingsWindow)
};

} // namespace sonderik
