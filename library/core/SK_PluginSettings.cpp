/*
 * Works out the product's folders under the user's documents folder and loads, replaces or writes
 * the one settings file there. initialise drives the rest and must run first: it fills the default
 * paths, creates folders, then reads the file through loadSettings or writes a first one through
 * saveSettings. Those two leave their outcome in readFailed and saveFailed, for which the describe
 * methods supply the text. findPresetFile stands apart and searches the presets folder that the
 * load settled on.
 */
#include "SK_PluginSettings.h"
#include "SK_BoundedFolderScan.h"
#include "SK_GuardedReader.h"
#include "SK_Product.h"

SK_PluginSettings::SK_PluginSettings()
    : settingsFileName (SK_Product::name() + ".sks")
{
}

juce::String SK_PluginSettings::getExpectedRootTag() const
{
    // The code goes in as a decimal number: a plug-in code of "ABCD" gives
    // SNKPLG_1094861636_Plugin_Settings.
    return "SNKPLG_" + juce::String (SK_Product::pluginCodeNumber()) + "_Plugin_Settings";
}

juce::File SK_PluginSettings::getSettingsFile() const
{
    // The default path is empty until initialise has run. saveSettings tests for the empty File
    // returned here and counts it as a failed save.
    if (! juce::File::isAbsolutePath (defaultSettingsPath))
        return {};

    return juce::File (defaultSettingsPath).getChildFile (settingsFileName);
}

juce::String SK_PluginSettings::describeReadFailure() const
{
    return "The settings file " + getSettingsFile().getFullPathName()
           + " could not be read. The default settings are in use.";
}

juce::String SK_PluginSettings::describeSaveFailure() const
{
    return "The settings could not be saved to " + getSettingsFile().getFullPathName()
           + ". Please check that the folder exists and is writable.";
}

bool SK_PluginSettings::isUsableFolderPath (const juce::String& path)
{
    // Tested before a juce::File is made from the text, as that class expects an absolute path.
    if (path.trim().isEmpty() || ! juce::File::isAbsolutePath (path))
        return false;

    // A folder that does not exist yet passes, so that createFolders can still make it.
    return ! juce::File (path).existsAsFile();
}

juce::String SK_PluginSettings::folderText (const juce::File& folder)
{
    return folder.getFullPathName() + juce::File::getSeparatorString();
}

void SK_PluginSettings::initialise()
{
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    documentsRoot = documents.getFullPathName();

    const auto maker = documents.getChildFile (getMakerFolderName());
    const auto product = SK_Product::name();

    defaultSettingsPath = folderText (maker.getChildFile ("Settings"));
    defaultPresetsPath  = folderText (maker.getChildFile ("Presets").getChildFile (product));
    defaultIrFilesPath  = folderText (maker.getChildFile ("IRs").getChildFile (product));
    defaultMidiMapsPath = folderText (maker.getChildFile ("MIDI").getChildFile (product));
    defaultSamplesPath  = folderText (maker.getChildFile ("Samples").getChildFile (product));
    presetsRoot         = folderText (maker.getChildFile ("Presets"));
    // Cleared before the load or save below, so the flags tell of this run alone.
    readFailed = saveFailed = false;

    settingsPath = defaultSettingsPath;
    presetsPath  = defaultPresetsPath;
    samplesPath  = defaultSamplesPath;
    irFilesPath  = defaultIrFilesPath;
    midiMapsPath = defaultMidiMapsPath;
    // Starts at the current version so that a file loadSettings rejects is not taken for an old
    // one and overwritten by the save below.
    loadedSettingsVersion = settingsVersion;

    // Runs before the load, so it works on the default settings and MIDI folders.
    createFolders();

    const auto file = getSettingsFile();

    if (file.existsAsFile())
    {
        loadSettings (file);

        // With settingsVersion at 3, a file marked 2, or one without the attribute (read as 0), is
        // written back with the values just loaded.
        if (loadedSettingsVersion < settingsVersion)
            saveSettings();
    }
    else
    {
        saveSettings();
    }

    // presetsPath holds whatever the file said, unlike the settings and MIDI paths, which
    // loadSettings corrects. It is therefore checked here, and the fallback changes only the
    // starting folder, not presetsPath.
    const auto presetsFolder = juce::File (isUsableFolderPath (presetsPath) ? presetsPath : defaultPresetsPath);
    const auto userFolder = presetsFolder.getChildFile ("User");
    lastPresetFile = userFolder.isDirectory() ? userFolder : presetsFolder;
}

void SK_PluginSettings::createFolders()
{
    for (const auto& path : { settingsPath, midiMapsPath })
    {
        if (! isUsableFolderPath (path))
            continue;

        const juce::File folder (path);

        if (! folder.isDirectory())
            folder.createDirectory();
    }
}

bool SK_PluginSettings::saveSettings()
{
    juce::XmlElement root (getExpectedRootTag());

    root.setAttribute ("pluginName", SK_Product::name());
    root.setAttribute ("settingsVersion", juce::String (settingsVersion));
    root.setAttribute ("presetsPath", presetsPath);
    root.setAttribute ("samplesPath", samplesPath);
    root.setAttribute ("settingsPath", settingsPath);
    root.setAttribute ("irFilesPath", irFilesPath);
    root.setAttribute ("midiMapsPath", midiMapsPath);
    root.setAttribute ("newsfeedDisabled", newsfeedDisabled ? "1" : "0");
    root.setAttribute ("usingLegacyParameters", usingLegacyParameters ? "1" : "0");
    root.setAttribute ("guiSizeSaved", guiSizeSaved ? "1" : "0");
    root.setAttribute ("savedWidth", savedWidth);
    root.setAttribute ("savedHeight", savedHeight);

    // Without entries the child element is left out, and loadSettings then leaves customSettings
    // as it is.
    if (! customSettings.empty())
    {
        auto* custom = root.createNewChildElement ("CUSTOM_SETTINGS");

        // The name becomes the attribute's name, so of two entries with one name only the later
        // value is stored.
        for (const auto& entry : customSettings)
            custom->setAttribute (entry.name, juce::var (entry.value).toString());
    }

    const auto file = getSettingsFile();
    // The tests run left to right and stop at the first failure: no file to save to, a folder in
    // its place, a parent folder that cannot be made, then the write itself.
    saveFailed = file == juce::File() || file.isDirectory()
                 || ! file.getParentDirectory().createDirectory() || ! root.writeTo (file);
    return ! saveFailed;
}

void SK_PluginSettings::loadSettings (const juce::File& file)
{
    const auto xml = SK_GuardedReader::parseXmlFile (file);

    // Not readable, not XML or not ours: the defaults stay, the file is left
    // as it is, and the user is told.
    readFailed = true;

    if (xml == nullptr)
        return;

    const auto code = juce::String (SK_Product::pluginCodeNumber());

    if (xml->getTagName().equalsIgnoreCase (getExpectedRootTag()))
    {
        // The tag may differ in case but the name must match exactly. A mismatch leaves with
        // readFailed still true and no setting changed.
        if (xml->getStringAttribute ("pluginName") != SK_Product::name())
            return;

        // From here on the file counts as read, and a missing attribute takes its default instead
        // of failing the load.
        readFailed = false;
        loadedSettingsVersion = xml->getIntAttribute ("settingsVersion", 0);
        presetsPath  = xml->getStringAttribute ("presetsPath", defaultPresetsPath);
        samplesPath  = xml->getStringAttribute ("samplesPath", defaultSamplesPath);
        settingsPath = xml->getStringAttribute ("settingsPath", defaultSettingsPath);
        irFilesPath  = xml->getStringAttribute ("irFilesPath", defaultIrFilesPath);
        midiMapsPath = xml->getStringAttribute ("midiMapsPath", defaultMidiMapsPath);

        // A relative or otherwise unusable settings or MIDI folder would put
        // files beside the real folder or in the host's working directory.
        if (! isUsableFolderPath (settingsPath))
            settingsPath = defaultSettingsPath;

        if (! isUsableFolderPath (midiMapsPath))
            midiMapsPath = defaultMidiMapsPath;

        newsfeedDisabled      = xml->getBoolAttribute ("newsfeedDisabled", false);
        usingLegacyParameters = xml->getBoolAttribute ("usingLegacyParameters", false);
        guiSizeSaved          = xml->getBoolAttribute ("guiSizeSaved", false);
        savedWidth  = xml->getIntAttribute ("savedWidth", 960);
        savedHeight = xml->getIntAttribute ("savedHeight", 540);

        if (auto* custom = xml->getChildByName ("CUSTOM_SETTINGS"))
        {
            // Replaces the list, so a second load does not double the entries.
            customSettings.clear();

            // The position among the attributes becomes the entry's third value. Text that is not
            // a number reads as 0.
            for (int i = 0; i < custom->getNumAttributes(); ++i)
                customSettings.push_back ({ custom->getAttributeName (i),
                                            custom->getAttributeValue (i).getDoubleValue(),
                                            i });
        }
    }
    else if (xml->getTagName().equalsIgnoreCase (code + "_Plugin_Settings"))
    {
        // The older unprefixed form is replaced by a fresh file with the defaults.
        readFailed = false;

        // With the file gone, the nested initialise takes its save branch and does not come back
        // here. It also leaves loadedSettingsVersion current, so an outer initialise does not save
        // again. If the file cannot be deleted, it stays and the failure is recorded.
        if (file.deleteFile())
            initialise();
        else
            saveFailed = true;
    }
}

// Stops at the first match in scan order. The found file and name change only on success, so a
// failed search keeps the earlier result.
bool SK_PluginSettings::findPresetFile (const juce::String& name)
{
    if (! isUsableFolderPath (presetsPath))
        return false;

    const juce::File presetsFolder (presetsPath);

    if (! presetsFolder.isDirectory())
        return false;

    // Presets sit one folder below the presets folder; the walk is bounded as
    // the path may be anything, the whole disk included.
    SK_BoundedFolderScan::Limits limits;
    limits.maxDepth = 1;
    SK_BoundedFolderScan scan ([] (const juce::File& f) { return f.hasFileExtension ("skp"); }, limits);

    for (const auto& folder : scan.scan (presetsFolder))
    {
        for (const auto& entry : folder.children)
        {
            // The comparison heeds case and ignores the extension: "Lead" finds Lead.skp but not
            // lead.skp.
            if (! entry.isFolder && entry.file.getFileNameWithoutExtension() == name)
            {
                foundPresetFile = entry.file;
                foundPresetName = name;
                return true;
            }
        }
    }

    return false;
}
