#pragma once

#include "SK_CustomSetting.h"

#include <vector>

// Per-product settings: the maker's folders under the documents folder, the
// settings file (<product>.sks) and a few values shared by editor and window.
// Message thread only.
class SK_PluginSettings
{
public:
    SK_PluginSettings();

    void initialise();
    void createFolders();
    bool saveSettings();
    void loadSettings (const juce::File& file);
    bool findPresetFile (const juce::String& name);

    juce::File getFoundPresetFile() const       { return foundPresetFile; }
    juce::String getFoundPresetName() const     { return foundPresetName; }
    juce::String getPresetsPath() const         { return presetsPath; }
    juce::String getSettingsPath() const        { return settingsPath; }
    bool isNewsfeedDisabled() const             { return newsfeedDisabled; }

    // The one settings file: always in the default settings folder, so a
    // changed "settingsPath" never sends later saves elsewhere.
    juce::File getSettingsFile() const;
    juce::String describeReadFailure() const;
    juce::String describeSaveFailure() const;

    // Folder texts end with a separator, as the settings file stores them;
    // files inside are always joined through juce::File. A path that is not
    // absolute (it would depend on the host's working directory) or names an
    // existing file is not a usable folder and counts as absent.
    static bool isUsableFolderPath (const juce::String& path);
    static juce::String folderText (const juce::File& folder);

    juce::String getExpectedRootTag() const;
    static juce::String getMakerFolderName()    { return "Sonderik"; }

    juce::String foundPresetName;
    juce::String documentsRoot;
    juce::String defaultSettingsPath, defaultPresetsPath, defaultSamplesPath, defaultIrFilesPath, defaultMidiMapsPath;
    juce::String settingsPath, presetsPath, samplesPath, irFilesPath, midiMapsPath;
    juce::String presetsRoot;
    int settingsVersion = 3;
    int loadedSettingsVersion = 0;
    int savedWidth = 960, savedHeight = 540;
    juce::String settingsFileName;
    juce::File lastPresetFile;
    juce::File foundPresetFile;
    bool presetModified = false;
    bool newsfeedDisabled = false;
    bool guiSizeSaved = false;
    bool usingLegacyParameters = false;

    // Set by initialise, loadSettings and saveSettings: a settings file is
    // there but gave no settings; the last save stored nothing.
    bool readFailed = false;
    bool saveFailed = false;

    std::vector<SK_CustomSetting> customSettings;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SK_PluginSettings)
};
