// Damaged values, paths and files as a careless user or a failing disk leaves
// them: nothing is applied as 0, nothing is written outside the settings
// folder, and a failed read or save is reported once.
#include <gtest/gtest.h>

#include "MessagePump.h"
#include "SK_PluginProcessor.h"
#include "SK_PluginSettings.h"
#include "SK_StateXml.h"

#include <atomic>
#include <functional>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    // Each path below hangs from this folder, and the fixture deletes it whole before and after a
    // test, so the suite must run with a HOME of its own.
    juce::File makerFolder()
    {
        return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("Sonderik");
    }

    juce::File settingsFolder()  { return makerFolder().getChildFile ("Settings"); }
    juce::File settingsFile()    { return settingsFolder().getChildFile ("Brontel Z9300.sks"); }

    // The attributes go into the XML as they come, so a value must not hold a bare quote,
    // ampersand or less-than sign. A failed ASSERT leaves just this helper; the calling test
    // carries on.
    void writeSettings (const juce::String& attributes)
    {
        settingsFolder().createDirectory();
        const auto text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SNKPLG_1115306291_Plugin_Settings "
                          "pluginName=\"Brontel Z9300\" settingsVersion=\"3\" " + attributes + "/>\n";
        ASSERT_TRUE (settingsFile().replaceWithText (text));
    }

    // Runs a test body with the working directory in an empty scratch folder,
    // so anything a relative path would create there is seen.
    struct ScratchWorkingDirectory
    {
        ScratchWorkingDirectory()
        {
            folder.createDirectory();
            // The folder has to exist by now, because a process can't change into a missing one.
            folder.setAsCurrentWorkingDirectory();
        }

        ~ScratchWorkingDirectory()
        {
            // The old directory comes back before the delete, so the process isn't left standing
            // in a folder that is gone.
            previous.setAsCurrentWorkingDirectory();
            folder.deleteRecursively();
        }

        juce::StringArray contents() const
        {
            juce::StringArray names;

            // The search is recursive and lists folders too, so even an empty stray folder shows
            // up.
            for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, true))
                names.add (f.getRelativePathFrom (folder));

            return names;
        }

        // Initialised before the constructor body runs, so it holds the directory from before the
        // change.
        juce::File previous = juce::File::getCurrentWorkingDirectory();
        juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("cwd", "");
    };

    // Everything under the test HOME that is not inside the settings, MIDI or
    // presets folders of the maker.
    bool onlyKnownFoldersIn (const juce::File& maker)
    {
        // Just files are looked at: an empty folder elsewhere under the maker still passes, and so
        // does a maker folder that doesn't exist.
        for (const auto& f : maker.findChildFiles (juce::File::findFiles, true))
            if (! f.isAChildOf (maker.getChildFile ("Settings")) && ! f.isAChildOf (maker.getChildFile ("MIDI")))
                return false;

        return true;
    }

    bool runningAsRoot()   { return geteuid() == 0; }

    // Root ignores permission bits, but not the immutable attribute: with it a
    // folder refuses new files even to root (where the file system supports it).
    bool setImmutable (const juce::File& f, bool immutable)
    {
        // Reading rights are enough for the flag calls, and O_NONBLOCK keeps the open from hanging
        // should the path be a pipe.
        const int fd = ::open (f.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK);

        if (fd < 0)
            return false;

        int flags = 0;
        // The present flags are read first so that the immutable bit alone changes and the others
        // are written back as they were. A file system without these flags fails here, and the
        // caller gets false.
        bool ok = ::ioctl (fd, FS_IOC_GETFLAGS, &flags) == 0;

        if (ok)
        {
            flags = immutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            ok = ::ioctl (fd, FS_IOC_SETFLAGS, &flags) == 0;
        }

        ::close (fd);
        return ok;
    }

    // A folder no one may write into: permission bits for a user, the immutable
    // attribute for root.
    bool makeUnwritable (const juce::File& folder)
    {
        // The result tells whether the protection took hold; a row that gets false is skipped
        // rather than failed.
        return runningAsRoot() ? setImmutable (folder, true) : folder.setReadOnly (true);
    }

    class DamagedSettings : public ::testing::Test
    {
    protected:
        // Raised warnings outlive a single settings object, so they are forgotten here; otherwise
        // a cause raised by an earlier test would stay silent in this one. The presenter captures
        // this fixture and must be taken out again in TearDown.
        void SetUp() override
        {
            makerFolder().deleteRecursively();
            shown.clear();
            SK_PluginProcessor::forgetRaisedWarnings();
            SK_PluginProcessor::setWarningPresenter ([this] (const juce::String& text) { shown.add (text); });
        }

        void TearDown() override
        {
            // Delivers warnings still in the queue while the presenter is in place, so a late one
            // doesn't turn up in the next test or table row.
            sktest::pumpFor (20);
            SK_PluginProcessor::setWarningPresenter (nullptr);
            SK_PluginProcessor::forgetRaisedWarnings();

            // The immutable attribute has to go first: while it is set, even root can't delete
            // what the folder holds.
            if (runningAsRoot())
                setImmutable (settingsFolder(), false);

            // Deleting an entry needs write permission on the folder around it, so permissions are
            // given back before the delete, or a protected row would leave its files for the next
            // one.
            for (const auto& f : makerFolder().findChildFiles (juce::File::findFilesAndDirectories, true))
                f.setReadOnly (false);

            makerFolder().setReadOnly (false, true);
            makerFolder().deleteRecursively();
        }

        // Texts that reached the presenter, in order of arrival. It fills while the message loop
        // is pumped, not at the moment a warning is raised.
        juce::StringArray shown;
    };
}

//==============================================================================
TEST (StateValues, OnlyWholeDecimalNumbersAreReadAndThenClamped)
{
    // An empty expected value means the text is refused, which is different from reading it as 0.
    // Numbers out of range are accepted and pulled to the nearest end: "5." reads as 5 and becomes
    // 1, "-3" becomes 0.
    struct Row { const char* text; std::optional<float> expected; };
    const Row rows[] = {
        { "0.5",          0.5f },
        { " 0.25 ",       0.25f },
        { "1",            1.0f },
        { "+0.5",         0.5f },
        { ".5",           0.5f },
        { "5.",           1.0f },     // clamped
        { "-3",           0.0f },     // clamped
        { "1e-1",         0.1f },
        { "2.5E-1",       0.25f },
        { "abc",          std::nullopt },
        { "0x7fc00000",   std::nullopt },
        { "0x1",          std::nullopt },
        { "1.5x",         std::nullopt },
        { "0.5 0.6",      std::nullopt },
        { "",             std::nullopt },
        { "   ",          std::nullopt },
        { "-",            std::nullopt },
        { ".",            std::nullopt },
        { "1e",           std::nullopt },
        { "--1",          std::nullopt },
        { "1..2",         std::nullopt },
        { "nan",          std::nullopt },
        { "-inf",         std::nullopt },
        { "Infinity",     std::nullopt },
        { "1e999",        std::nullopt }, // not finite
        { "\xd9\xa3",     std::nullopt }, // a digit of another script
    };

    for (const auto& row : rows)
    {
        juce::XmlElement element ("Z9300_Preset");
        // The last row holds UTF-8 bytes beyond ASCII, so the text has to be decoded explicitly.
        element.setAttribute ("MasterVol", juce::String::fromUTF8 (row.text));
        const auto read = SK_StateXml::readNormalised (element, "MasterVol");

        // Stops the test on a mismatch, as the comparison below would otherwise dereference an
        // empty optional.
        ASSERT_EQ (read.has_value(), row.expected.has_value()) << "\"" << row.text << "\"";

        if (row.expected)
        {
            EXPECT_NEAR (*read, *row.expected, 1.0e-6f) << "\"" << row.text << "\"";
        }
    }

    // A missing attribute gives the same empty result as an unreadable one, so a caller can tell
    // it from a stored 0.
    juce::XmlElement empty ("Z9300_Preset");
    EXPECT_FALSE (SK_StateXml::readNormalised (empty, "MasterVol").has_value());
}

//==============================================================================
TEST_F (DamagedSettings, SettingsPathsThatAreNotUsableFoldersAreTakenAsAbsent)
{
    const auto elsewhere = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("sk-settings", "");
    elsewhere.createDirectory();
    const auto aFile = elsewhere.getChildFile ("plain-file");
    aFile.create();

    struct Row { const char* name; juce::String stored; juce::String expected; };
    // The expected default is taken from a freshly initialised object instead of being spelt out.
    // The maker folder is then deleted so that nothing this left behind reaches the first row.
    const auto defaultPath = [] { SK_PluginSettings s; s.initialise(); return s.defaultSettingsPath; }();
    makerFolder().deleteRecursively();

    // An absolute path to an existing folder is kept to the letter, with or without its final
    // slash. The other forms fall back to the default path.
    const Row rows[] = {
        { "slashed absolute",   elsewhere.getFullPathName() + "/",  elsewhere.getFullPathName() + "/" },
        { "unslashed absolute", elsewhere.getFullPathName(),        elsewhere.getFullPathName() },
        { "relative",           "Settings/",                        defaultPath },
        { "relative unslashed", "Settings",                         defaultPath },
        { "dot relative",       "./x/",                             defaultPath },
        { "empty",              "",                                 defaultPath },
        { "blank",              "   ",                              defaultPath },
        { "names a file",       aFile.getFullPathName(),            defaultPath },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        ScratchWorkingDirectory cwd;
        // Both paths get the same value. The MIDI path isn't compared below, but a folder created
        // from it relative to the working directory would appear in cwd.
        writeSettings ("settingsPath=\"" + row.stored + "\" midiMapsPath=\"" + row.stored + "\"");

        SK_PluginSettings settings;
        settings.initialise();

        EXPECT_EQ (settings.getSettingsPath(), row.expected);
        EXPECT_FALSE (settings.readFailed);
        // A stored "Settings/" taken literally would leave a folder of that name in the scratch
        // directory.
        EXPECT_TRUE (cwd.contents().isEmpty()) << cwd.contents().joinIntoString (", ");
        EXPECT_TRUE (onlyKnownFoldersIn (makerFolder()));
        // The file named as a folder must survive, neither deleted nor replaced by a directory.
        EXPECT_TRUE (aFile.existsAsFile());

        // Saving always goes to the one settings file.
        settings.savedWidth = 1234;
        // In the two absolute rows the settings path points elsewhere, yet the new width has to
        // land in the maker's own settings file.
        ASSERT_TRUE (settings.saveSettings());
        EXPECT_TRUE (settingsFile().loadFileAsString().contains ("1234"));
        EXPECT_TRUE (cwd.contents().isEmpty());

        makerFolder().deleteRecursively();
    }

    elsewhere.deleteRecursively();
}

// Each row damages the disk in one way, then three settings objects in turn load and report. The
// defaults must hold in all three, while one cause is recorded and one text shown.
TEST_F (DamagedSettings, FilesThatCannotBeReadOrSavedKeepTheDefaultsAndAreReportedOnce)
{
    const juce::String garbage = "<not xml at all";

    struct Row
    {
        const char* name;
        std::function<bool()> damage;   // false when this machine cannot show the case
        // The key expected in the list of raised warnings. A directory in place of the file counts
        // as a failed save, not a failed read.
        const char* cause;
        // True where the damaged file must keep its text, so that a failed read isn't followed by
        // defaults written over the user's data.
        bool fileKept;
    };

    const Row rows[] = {
        { "garbage in the settings file",
          [&] { settingsFolder().createDirectory(); return settingsFile().replaceWithText (garbage); },
          "settings-read", true },
        { "another product's settings",
          [&] { writeSettings ("newsfeedDisabled=\"1\""); return settingsFile().replaceWithText (
                    settingsFile().loadFileAsString().replace ("Brontel Z9300", "Dravik Morrel")); },
          "settings-read", true },
        { "a directory in place of the settings file",
          [&] { return settingsFile().createDirectory().wasOk(); },
          "settings-save", false },
        { "a file in place of the settings folder",
          [&] { return makerFolder().createDirectory().wasOk() && settingsFolder().replaceWithText ("x"); },
          "settings-save", false },
        { "read-only settings folder",
          [&] { return settingsFolder().createDirectory().wasOk() && makeUnwritable (settingsFolder()); },
          "settings-save", false },
        { "unreadable settings file",
          [&] { writeSettings ("newsfeedDisabled=\"1\"");
                // The mode is changed before root is turned away; the skip path below clears the
                // file again.
                return ::chmod (settingsFile().getFullPathName().toRawUTF8(), 0) == 0 && ! runningAsRoot(); },
          "settings-read", true },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);

        if (! row.damage())
        {
            // Root reads any file; an immutable folder needs file-system support.
            std::cout << "[ note ] \"" << row.name << "\" cannot be made on this machine\n";
            // The framework calls these two once per test, not per row, so they are called by
            // hand. That also removes whatever a half-finished damage step left.
            TearDown();
            SetUp();
            continue;
        }

        // Some rows have a directory or nothing at this path; they compare no text later.
        const auto before = settingsFile().existsAsFile() ? settingsFile().loadFileAsString() : juce::String();

        for (int instance = 0; instance < 3; ++instance)
        {
            SK_PluginSettings settings;
            settings.initialise();
            SK_PluginProcessor::reportSettingsProblems (settings);

            // Some damaged files carry newsfeedDisabled="1", so false shows that no attribute of a
            // refused file got through.
            EXPECT_FALSE (settings.newsfeedDisabled);
            EXPECT_EQ (settings.presetsPath, settings.defaultPresetsPath);
        }

        // The whole list is compared, so a second cause, such as a failed save after a failed
        // read, would fail the row too.
        EXPECT_EQ (SK_PluginProcessor::getRaisedWarnings(), juce::StringArray (row.cause));

        if (row.fileKept)
        {
            EXPECT_EQ (settingsFile().loadFileAsString(), before);
        }

        // Warnings arrive through the message loop. The first gets up to two seconds; the further
        // 50 ms give a duplicate time to arrive before the count is checked.
        ASSERT_TRUE (sktest::pumpUntil ([&] { return shown.size() >= 1; }, 2000));
        sktest::pumpFor (50);
        ASSERT_EQ (shown.size(), 1);
        EXPECT_TRUE (shown[0].contains (settingsFile().getFullPathName()));

        TearDown();
        SetUp();
    }
}

// A root element without the SNKPLG_ prefix is an older format, not damage: its values are
// dropped, no warning is raised, and the file is rewritten under the present root name.
TEST_F (DamagedSettings, OlderRootIsStillReplacedQuietly)
{
    settingsFolder().createDirectory();
    ASSERT_TRUE (settingsFile().replaceWithText ("<1115306291_Plugin_Settings pluginName=\"Brontel Z9300\" newsfeedDisabled=\"1\"/>"));

    SK_PluginSettings settings;
    settings.initialise();
    SK_PluginProcessor::reportSettingsProblems (settings);

    EXPECT_FALSE (settings.newsfeedDisabled);
    EXPECT_TRUE (SK_PluginProcessor::getRaisedWarnings().isEmpty());
    EXPECT_TRUE (settingsFile().loadFileAsString().contains ("SNKPLG_1115306291_Plugin_Settings"));
}

//==============================================================================
TEST_F (DamagedSettings, WarningsComeOncePerCauseOnTheMessageThreadFromAnyThread)
{
    // Combined with && on each call, so a single call off the message thread leaves it false for
    // good.
    bool shownOnMessageThread = true;
    SK_PluginProcessor::setWarningPresenter ([&] (const juce::String& text)
    {
        shownOnMessageThread = shownOnMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
        shown.add (text);
    });

    // The key decides what counts as a repeat, not the text: "A again" differs from "A" but is
    // dropped.
    EXPECT_TRUE (SK_PluginProcessor::warnOnce ("impulse:/a.wav", "A"));
    EXPECT_FALSE (SK_PluginProcessor::warnOnce ("impulse:/a.wav", "A again"));
    EXPECT_TRUE (shown.isEmpty()) << "shown asynchronously";

    std::atomic<int> raisedElsewhere { 0 };
    std::thread other ([&]
    {
        for (int i = 0; i < 3; ++i)
            raisedElsewhere += SK_PluginProcessor::warnOnce ("preset:/b.skp", "B") ? 1 : 0;
    });
    // The message loop isn't running during the join, so warnOnce must return without waiting for
    // it, or both threads would hang. Of the three calls, one returns true.
    other.join();
    EXPECT_EQ (raisedElsewhere.load(), 1);

    ASSERT_TRUE (sktest::pumpUntil ([&] { return shown.size() == 2; }, 2000));
    sktest::pumpFor (50);
    // The join puts "B" after "A", so the order is fixed and can be compared exactly.
    EXPECT_EQ (shown, juce::StringArray ({ "A", "B" }));
    EXPECT_TRUE (shownOnMessageThread);
    EXPECT_EQ (SK_PluginProcessor::getRaisedWarnings(), juce::StringArray ({ "impulse:/a.wav", "preset:/b.skp" }));
}
