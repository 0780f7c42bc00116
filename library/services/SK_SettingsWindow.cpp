#include "SK_SettingsWindow.h"

#include "SK_Product.h"

namespace sonderik
{

namespace
{
const juce::Colour panelColour (0xff393a3c);

void styleCaption (juce::Label& label, const juce::Font& font)
{
    label.setFont (font);
    label.setJustificationType (juce::Justification::centred);
    label.setEditable (false, false, false);
    label.setColour (juce::Label::textColourId, juce::Colour (0xffffffff));
    label.setColour (juce::TextEditor::textColourId, juce::Colour (0xff000000));
    label.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
}
} // namespace

//==============================================================================
pathSetting::pathSetting()
{
    captionLabel.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), 15.0f, juce::Font::bold));
    captionLabel.setJustificationType (juce::Justification::centredLeft);
    captionLabel.setEditable (false, false, false);
    captionLabel.setColour (juce::Label::textColourId, juce::Colour (0xffffffff));
    captionLabel.setColour (juce::Label::backgroundColourId, juce::Colour (0x00000000));
    addAndMakeVisible (captionLabel);

    pathField.setMultiLine (false);
    pathField.setReturnKeyStartsNewLine (false);
    pathField.setReadOnly (true);
    pathField.setScrollbarsShown (false);
    pathField.setCaretVisible (false);
    pathField.setPopupMenuEnabled (true);
    addAndMakeVisible (pathField);

    browseButton.addListener (this);
    addAndMakeVisible (browseButton);

    chooseFolder = [this] (std::function<void (const juce::File&)> done) { launchFolderChooser (std::move (done)); };

    setSize (400, 30);
}

pathSetting::~pathSetting()
{
    browseButton.removeListener (this);
}

void pathSetting::setup (const juce::String& caption, const juce::String& newPath)
{
    captionLabel.setText (caption, juce::dontSendNotification);
    setPath (newPath);
}

void pathSetting::setPath (const juce::String& newPath)
{
    path = newPath;
    pathField.setText (newPath, true);
}

void pathSetting::paint (juce::Graphics& g)
{
    g.fillAll (panelColour);
}

void pathSetting::resized()
{
    captionLabel.setBounds (8, 8, 64, 24);
    pathField.setBounds (80, 8, 240, 24);
    browseButton.setBounds (336, 8, 31, 24);
}

void pathSetting::launchFolderChooser (std::function<void (const juce::File&)> done)
{
    chooser = std::make_unique<juce::FileChooser> ("Select new path...",
                                                   juce::File::getSpecialLocation (juce::File::userHomeDirectory),
                                                   "*", true);

    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                          [done = std::move (done)] (const juce::FileChooser& fc) { done (fc.getResult()); });
}

void pathSetting::buttonClicked (juce::Button* button)
{
    if (button != &browseButton || ! chooseFolder)
        return;

    juce::Component::SafePointer<pathSetting> safeThis (this);

    chooseFolder ([safeThis] (const juce::File& folder)
    {
        // A cancelled chooser gives no file and leaves the row as it was.
        if (safeThis == nullptr || folder == juce::File())
            return;

        safeThis->setPath (SK_PluginSettings::folderText (folder));
    });
}

//==============================================================================
const juce::String SettingsGUI::restartMessage ("Please, restart your DAW to apply the new saved settings.");

SettingsGUI::SettingsGUI (SK_PluginSettings* s)
    : settings (s)
{
    titleLabel.setText ("PATHS", juce::dontSendNotification);
    styleCaption (titleLabel, juce::Font (juce::Font::getDefaultSansSerifFontName(), 12.0f, juce::Font::bold));
    addAndMakeVisible (titleLabel);

    noteLabel.setName ("noteLabel");
    noteLabel.setText ("(Please restart the plugin after saving)", juce::dontSendNotification);
    styleCaption (noteLabel, juce::Font (10.0f, juce::Font::italic));
    addAndMakeVisible (noteLabel);

    for (auto* row : { &settingsRow, &presetsRow, &samplesRow, &irRow })
        addAndMakeVisible (row);

    for (auto* toggle : { &disableNewsfeedSwitch, &saveGuiSizeSwitch, &legacyParametersSwitch })
    {
        toggle->setClickingTogglesState (true);
        addAndMakeVisible (toggle);
    }

    showSettingsValues();

    saveButton.setButtonText ("Save");
    cancelButton.setButtonText ("Cancel");

    for (auto* button : { &saveButton, &cancelButton })
    {
        button->addListener (this);
        addAndMakeVisible (button);
    }

    showMessage = [] (const juce::String& title, const juce::String& message)
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::NoIcon, title, message);
    };

    setSize (400, 300);
}

SettingsGUI::~SettingsGUI()
{
    saveButton.removeListener (this);
    cancelButton.removeListener (this);
}

void SettingsGUI::showSettingsValues()
{
    settingsRow.setup ("Settings:", settings->settingsPath);
    presetsRow.setup ("Presets:", settings->presetsPath);
    samplesRow.setup ("Samples:", settings->samplesPath);
    irRow.setup ("IR:", settings->irFilesPath);

    disableNewsfeedSwitch.setToggleState (settings->newsfeedDisabled, juce::dontSendNotification);
    saveGuiSizeSwitch.setToggleState (settings->guiSizeSaved, juce::dontSendNotification);
    legacyParametersSwitch.setToggleState (settings->usingLegacyParameters, juce::dontSendNotification);
}

void SettingsGUI::applyRowVisibility()
{
    settingsRow.setVisible (showSettingsRow);
    presetsRow.setVisible (showPresetsRow);
    samplesRow.setVisible (showSamplesRow);
    irRow.setVisible (showIrRow);
    legacyParametersSwitch.setVisible (showLegacySwitch);
}

void SettingsGUI::paint (juce::Graphics& g)
{
    g.fillAll (panelColour);
}

void SettingsGUI::resized()
{
    const int w = getWidth();

    titleLabel.setBounds (0, 10, w, 15);
    noteLabel.setBounds (0, 25, w, 15);

    // The rows keep their own size and are only moved.
    settingsRow.setTopLeftPosition (0, 50);
    presetsRow.setTopLeftPosition (0, 80);
    samplesRow.setTopLeftPosition (0, 140);
    irRow.setTopLeftPosition (0, 170);

    legacyParametersSwitch.setBounds (10, 190, 200, 20);
    disableNewsfeedSwitch.setBounds (10, 220, 200, 20);
    saveGuiSizeSwitch.setBounds (w / 2, 220, 150, 20);

    saveButton.setBounds (110, 260, 80, 24);
    cancelButton.setBounds (saveButton.getX() + 90, 260, 80, 24);
}

void SettingsGUI::hideWindow()
{
    if (auto* parent = getParentComponent())
        parent->setVisible (false);
}

void SettingsGUI::save()
{
    struct Values
    {
        juce::String settingsPath, presetsPath, samplesPath, irFilesPath;
        bool newsfeedDisabled, guiSizeSaved, usingLegacyParameters;
    };

    const Values before { settings->settingsPath, settings->presetsPath, settings->samplesPath, settings->irFilesPath,
                          settings->newsfeedDisabled, settings->guiSizeSaved, settings->usingLegacyParameters };

    settings->settingsPath = settingsRow.getPath();
    settings->presetsPath = presetsRow.getPath();
    settings->samplesPath = samplesRow.getPath();
    settings->irFilesPath = irRow.getPath();

    settings->newsfeedDisabled = disableNewsfeedSwitch.getToggleState();
    settings->guiSizeSaved = saveGuiSizeSwitch.getToggleState();
    settings->usingLegacyParameters = legacyParametersSwitch.getToggleState();

    if (settings->saveSettings())
    {
        hideWindow();
        showMessage (SK_Product::name(), restartMessage);
        return;
    }

    // Nothing was stored: the object keeps the values still in the file, and
    // the window stays open with the user's edits so they can try again.
    settings->settingsPath = before.settingsPath;
    settings->presetsPath = before.presetsPath;
    settings->samplesPath = before.samplesPath;
    settings->irFilesPath = before.irFilesPath;
    settings->newsfeedDisabled = before.newsfeedDisabled;
    settings->guiSizeSaved = before.guiSizeSaved;
    settings->usingLegacyParameters = before.usingLegacyParameters;

    showMessage (SK_Product::name(), settings->describeSaveFailure());
}

void SettingsGUI::buttonClicked (juce::Button* button)
{
    if (button == &saveButton)
    {
        save();
    }
    else if (button == &cancelButton)
    {
        showSettingsValues();
        hideWindow();
    }
}

//==============================================================================
SK_SettingsDocumentWindow::SK_SettingsDocumentWindow()
    // Put on the desktop only when first shown: an early peer maps as an empty
    // window on some X11 setups.
    : juce::DocumentWindow ("Settings", juce::Colour (0xff808080), juce::DocumentWindow::closeButton, false)
{
}

SK_SettingsDocumentWindow::~SK_SettingsDocumentWindow() = default;

void SK_SettingsDocumentWindow::closeButtonPressed()
{
    if (onClose)
        onClose();

    setVisible (false);
}

//==============================================================================
SK_SettingsWindow::SK_SettingsWindow (juce::Component* owner, SK_PluginSettings* s)
    : productWindow (owner), settings (s), panel (s)
{
    window.setUsingNativeTitleBar (true);
    window.setTitleBarTextCentred (true);
    window.setVisible (false);

    // Closing from the title bar drops unsaved edits like Cancel does.
    window.onClose = [this] { panel.showSettingsValues(); };
}

SK_SettingsWindow::~SK_SettingsWindow()
{
    window.onClose = nullptr;
}

void SK_SettingsWindow::showIrPathLayout()
{
    panel.showSettingsRow = false;
    panel.showPresetsRow = true;
    panel.showSamplesRow = false;
    panel.showIrRow = true;
    panel.applyRowVisibility();
}

void SK_SettingsWindow::showPresetPathLayout()
{
    panel.showSettingsRow = false;
    panel.showPresetsRow = true;
    panel.showSamplesRow = false;
    panel.showIrRow = false;
    panel.applyRowVisibility();
}

void SK_SettingsWindow::show()
{
    window.setAlwaysOnTop (true);
    window.setContentNonOwned (&panel, true);

    if (productWindow != nullptr)
        window.centreAroundComponent (productWindow, panel.getWidth(), panel.getHeight());

    if (! window.isOnDesktop())
        window.addToDesktop();

    window.setVisible (true);
}

} // namespace sonderik
