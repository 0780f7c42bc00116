/*
 * Runs the plugin settings against real files in a folder below the user's documents, checking
 * what initialise accepts, replaces, leaves alone and writes back. A test usually places a
 * settings file first, then calls initialise, then compares both the members in memory and the
 * file on disk, as the two can differ on purpose. Root tag, plugin name and version together
 * decide a file's fate. The fixture deletes the whole maker folder around each test, so tests
 * start from nothing and must not run in parallel on one account.
 */
#include <gtest/gtest.h>

#include "SK_PluginSettings.h"

namespace
{
    // Written in exactly this form, but a lower-case spelling is accepted when read.
    const juce::String rootTag = "SNKPLG_1115306291_Plugin_Settings";

    juce::File makerFolder()
    {
        return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("Sonderik");
    }

    juce::File settingsFile()   { return makerFolder().getChildFile ("Settings/Brontel Z9300.sks"); }

    // The folder is removed before a test as well as after it, so files left by an aborted run
    // cannot influence the next one.
    class Settings : public ::testing::Test
    {
    protected:
        void SetUp() override    { makerFolder().deleteRecursively(); }
        void TearDown() override { makerFolder().deleteRecursively(); }

        static void writeSettings (const juce::String& text)
        {
            settingsFile().getParentDirectory().createDirectory();
            // A failed ASSERT leaves only this helper and not the calling test. It also requires a
            // function returning void.
            ASSERT_TRUE (settingsFile().replaceWithData (text.toRawUTF8(), text.getNumBytesAsUTF8()));
        }

        // Attributes go in as raw text, so callers must supply quotes and any escaping themselves.
        static juce::String settingsXml (const juce::String& root, const juce::String& attributes)
        {
            return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + root + " " + attributes + "/>\n";
        }
    };
}

TEST_F (Settings, CleanStartWritesDefaultsAndCreatesOnlySettingsAndMidiFolders)
{
    SK_PluginSettings settings;
    settings.initialise();

    const auto docs = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getFullPathName();
    // Folder paths are kept as strings with a closing slash, which lets other code append a name
    // directly.
    EXPECT_EQ (settings.defaultPresetsPath, docs + "/Sonderik/Presets/Brontel Z9300/");
    EXPECT_EQ (settings.presetsRoot, docs + "/Sonderik/Presets/");

    EXPECT_TRUE (makerFolder().getChildFile ("Settings").isDirectory());
    EXPECT_TRUE (makerFolder().getChildFile ("MIDI/Brontel Z9300").isDirectory());
    EXPECT_FALSE (makerFolder().getChildFile ("Presets").exists());
    EXPECT_FALSE (makerFolder().getChildFile ("IRs").exists());
    EXPECT_FALSE (makerFolder().getChildFile ("Samples").exists());

    const auto xml = juce::parseXML (settingsFile());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), rootTag);

    const char* expectedOrder[] = { "pluginName", "settingsVersion", "presetsPath", "samplesPath", "settingsPath",
                                    "irFilesPath", "midiMapsPath", "newsfeedDisabled", "usingLegacyParameters",
                                    "guiSizeSaved", "savedWidth", "savedHeight" };
    // The count is asserted first, so that an extra attribute is noticed and the loop stays within
    // the list.
    ASSERT_EQ (xml->getNumAttributes(), 12);

    for (int i = 0; i < 12; ++i)
        EXPECT_EQ (xml->getAttributeName (i), expectedOrder[i]);

    EXPECT_EQ (xml->getStringAttribute ("pluginName"), "Brontel Z9300");
    EXPECT_EQ (xml->getStringAttribute ("settingsVersion"), "3");
    EXPECT_EQ (xml->getStringAttribute ("presetsPath"), settings.defaultPresetsPath);
    EXPECT_EQ (xml->getStringAttribute ("irFilesPath"), docs + "/Sonderik/IRs/Brontel Z9300/");
    EXPECT_EQ (xml->getStringAttribute ("newsfeedDisabled"), "0");
    EXPECT_EQ (xml->getStringAttribute ("guiSizeSaved"), "0");
    EXPECT_EQ (xml->getStringAttribute ("savedWidth"), "960");
    EXPECT_EQ (xml->getStringAttribute ("savedHeight"), "540");
    // Files are written with CRLF line ends, also on systems where that is not the custom.
    EXPECT_TRUE (settingsFile().loadFileAsString().contains ("\r\n"));

    // With no User folder present, the presets folder itself is the starting point.
    EXPECT_EQ (settings.lastPresetFile, juce::File (settings.presetsPath));
}

TEST_F (Settings, OlderVersionIsLoadedAndRewrittenWithItsOwnValues)
{
    // Version 2 is older than the current 3, which causes the rewrite. The values differ from the
    // defaults (1280 against 960, for example), so keeping them can be told apart from resetting
    // them.
    writeSettings (settingsXml (rootTag, "pluginName=\"Brontel Z9300\" settingsVersion=\"2\" presetsPath=\"/tmp/p/\" "
                                         "newsfeedDisabled=\"1\" guiSizeSaved=\"1\" savedWidth=\"1280\" savedHeight=\"720\""));
    SK_PluginSettings settings;
    settings.initialise();

    EXPECT_EQ (settings.presetsPath, "/tmp/p/");
    EXPECT_TRUE (settings.newsfeedDisabled);
    EXPECT_EQ (settings.savedWidth, 1280);

    const auto xml = juce::parseXML (settingsFile());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("settingsVersion"), "3");
    EXPECT_EQ (xml->getStringAttribute ("presetsPath"), "/tmp/p/");
    EXPECT_EQ (xml->getStringAttribute ("newsfeedDisabled"), "1");
    EXPECT_EQ (xml->getStringAttribute ("savedHeight"), "720");
}

TEST_F (Settings, OlderUnprefixedRootIsReplacedByDefaults)
{
    // Plugin name and version are both right, so the missing prefix alone makes the file count as
    // outdated. It is overwritten with defaults and its values are not carried over.
    writeSettings (settingsXml ("1115306291_Plugin_Settings", "pluginName=\"Brontel Z9300\" settingsVersion=\"3\" newsfeedDisabled=\"1\""));
    SK_PluginSettings settings;
    settings.initialise();

    EXPECT_FALSE (settings.newsfeedDisabled);
    const auto xml = juce::parseXML (settingsFile());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), rootTag);
    EXPECT_EQ (xml->getStringAttribute ("newsfeedDisabled"), "0");
}

TEST_F (Settings, FilesNotOursAreLeftByteIdentical)
{
    // A different plugin name, an unknown root and text that does not parse. The first two carry
    // an old version, which would bring on a rewrite if the file were taken as the plugin's own.
    const juce::String cases[] = {
        settingsXml (rootTag, "pluginName=\"Dravik Morrel\" settingsVersion=\"1\" newsfeedDisabled=\"1\""),
        settingsXml ("SomethingElse", "pluginName=\"Brontel Z9300\" settingsVersion=\"1\""),
        "<not xml at all",
    };

    for (const auto& text : cases)
    {
        writeSettings (text);
        SK_PluginSettings settings;
        settings.initialise();

        // The plugin runs on defaults in memory while the file on disk stays as it was.
        EXPECT_FALSE (settings.newsfeedDisabled);
        EXPECT_EQ (settings.presetsPath, settings.defaultPresetsPath);
        // The texts use bare line feeds or none, so even a rewrite with equal content would show
        // through its CRLF line ends.
        EXPECT_EQ (settingsFile().loadFileAsString(), text);
    }
}

TEST_F (Settings, MissingAttributesFallBackAndLowerCaseRootIsAccepted)
{
    writeSettings (settingsXml (rootTag.toLowerCase(), "pluginName=\"Brontel Z9300\" settingsVersion=\"3\" presetsPath=\"\" guiSizeSaved=\"yes\""));
    SK_PluginSettings settings;
    settings.initialise();

    // Absent and empty are different things: a missing path gets its default, while the empty one
    // below is kept.
    EXPECT_EQ (settings.irFilesPath, settings.defaultIrFilesPath);
    EXPECT_EQ (settings.presetsPath, "");           // present but empty stays empty
    // JUCE takes an attribute starting with 1, t or y as true, so "yes" counts.
    EXPECT_TRUE (settings.guiSizeSaved);
    EXPECT_EQ (settings.savedWidth, 960);
}

TEST_F (Settings, CustomSettingsRoundTrip)
{
    // Assembled by hand because the helper closes the root element at once and leaves no room for
    // a child. The old version makes initialise write the file again, which the second half of the
    // test reads.
    writeSettings ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + rootTag
                   + " pluginName=\"Brontel Z9300\" settingsVersion=\"2\"><CUSTOM_SETTINGS knobMode=\"2\" zoom=\"0.5\"/></"
                   + rootTag + ">");
    SK_PluginSettings settings;
    settings.initialise();

    // Asserted before the entries are indexed. They keep the order of the attributes in the file.
    ASSERT_EQ (settings.customSettings.size(), 2u);
    EXPECT_EQ (settings.customSettings[0].name, "knobMode");
    EXPECT_DOUBLE_EQ (settings.customSettings[0].value, 2.0);
    EXPECT_EQ (settings.customSettings[1].name, "zoom");
    EXPECT_EQ (settings.customSettings[1].index, 1);

    const auto xml = juce::parseXML (settingsFile());
    ASSERT_NE (xml, nullptr);
    auto* custom = xml->getChildByName ("CUSTOM_SETTINGS");
    ASSERT_NE (custom, nullptr);
    // Values are held as doubles, so "2" comes back as "2.0".
    EXPECT_EQ (custom->getStringAttribute ("knobMode"), "2.0");
    EXPECT_EQ (custom->getStringAttribute ("zoom"), "0.5");
}

TEST_F (Settings, ChangedSettingsPathStillSavesToTheOneFile)
{
    SK_PluginSettings settings;
    settings.initialise();

    // The temporary file serves only to find the system's temporary folder.
    const auto elsewhere = juce::File::createTempFile ("").getParentDirectory().getChildFile ("sk-elsewhere");
    settings.settingsPath = elsewhere.getFullPathName() + "/";
    settings.savedWidth = 1600;
    ASSERT_TRUE (settings.saveSettings());

    SK_PluginSettings reread;
    // Looks in the usual place and finds 1600 there: the changed path is saved as a value but does
    // not move the settings file.
    reread.initialise();
    EXPECT_EQ (reread.savedWidth, 1600);
    EXPECT_EQ (reread.settingsPath, settings.settingsPath);
    EXPECT_FALSE (elsewhere.getChildFile ("Brontel Z9300.sks").exists());
}

TEST_F (Settings, FindPresetFileSearchesSubfoldersOnlyAndMatchesCase)
{
    SK_PluginSettings settings;
    settings.initialise();
    const juce::File presets (settings.presetsPath);

    EXPECT_FALSE (settings.findPresetFile ("00 - INIT"));   // no presets folder at all

    // create also makes the missing parent folders. A preset lying directly in the presets folder
    // is not found, because the search covers its subfolders alone.
    presets.getChildFile ("00 - INIT.skp").create();
    EXPECT_FALSE (settings.findPresetFile ("00 - INIT"));

    // Now in a subfolder, but with "init" in lower case, so the spelling is the one thing left to
    // refuse it.
    presets.getChildFile ("Factory/00 - init.skp").create();
    EXPECT_FALSE (settings.findPresetFile ("00 - INIT"));

    const auto inSubfolder = presets.getChildFile ("Factory/00 - INIT.skp");
    inSubfolder.create();
    ASSERT_TRUE (settings.findPresetFile ("00 - INIT"));
    // Name and file are available after a successful search; the name comes without its extension.
    EXPECT_EQ (settings.getFoundPresetFile(), inSubfolder);
    EXPECT_EQ (settings.getFoundPresetName(), "00 - INIT");
}

TEST_F (Settings, UserFolderBecomesLastPresetFile)
{
    // The first object is needed just for the presets path. The User folder has to exist before
    // the second one initialises, as that is when the starting point is chosen.
    SK_PluginSettings first;
    first.initialise();
    juce::File (first.presetsPath + "User/").createDirectory();

    SK_PluginSettings settings;
    settings.initialise();
    EXPECT_EQ (settings.lastPresetFile, juce::File (settings.presetsPath + "User/"));
}
