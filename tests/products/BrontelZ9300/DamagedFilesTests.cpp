// Brontel Z9300 starting with damaged files around it: the sound falls back,
// what played before stays, and the user is told once per cause.
#include "Z9300TestSupport.h"
#include "MessagePump.h"
#include "SK_StateXml.h"

#include <functional>

using namespace Z9300Parameters;
using z9300test::param;

namespace
{
    // Root of what the fixture deletes before and after a test; the settings file lies below it.
    juce::File makerFolder()
    {
        return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("Sonderik");
    }

    juce::File settingsFile()    { return makerFolder().getChildFile ("Settings/Brontel Z9300.sks"); }
    juce::File initPreset()      { return z9300test::presetsFolder().getChildFile ("Factory/00 - INIT.skp"); }

    // Writes well-formed XML with the right tag, name and version, so that a row tests just the
    // attributes it passes in. They are pasted in unescaped. A failed ASSERT leaves this helper
    // but not the calling test.
    void writeInitPreset (const juce::String& attributes)
    {
        initPreset().getParentDirectory().createDirectory();
        ASSERT_TRUE (initPreset().replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Z9300_Preset presetName=\"00 - INIT\" "
                                                   "majorVersion=\"1\" minorVersion=\"3\" revisionVersion=\"0\" "
                                                   + attributes + "/>\n"));
    }

    // The raised warnings and the presenter are static in SK_PluginProcessor and so shared by all
    // processors in the test program. The fixture resets both around a test, so that a cause
    // raised earlier cannot hide the same cause here.
    class DamagedFiles : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            makerFolder().deleteRecursively();
            SK_PluginProcessor::forgetRaisedWarnings();
            SK_PluginProcessor::setWarningPresenter ([this] (const juce::String& text) { shown.add (text); });
        }

        void TearDown() override
        {
            // Lets warnings still waiting on the message thread arrive while the presenter is set.
            // The presenter captures this fixture, so it has to be removed before the fixture goes
            // away.
            sktest::pumpFor (20);
            SK_PluginProcessor::setWarningPresenter (nullptr);
            SK_PluginProcessor::forgetRaisedWarnings();
            makerFolder().deleteRecursively();
            // Comes last because the pumping above can still add texts, and the table test calls
            // TearDown between its rows.
            shown.clear();
        }

        // Texts handed to the presenter, in order of arrival. Tests pump the message loop before
        // they count them.
        juce::StringArray shown;
    };
}

// Each row damages one thing, starts three processors in turn and expects the same fallback from
// each, but a single warning for the three. A cause is a kind, followed for presets and impulses
// by the full path of the file.
TEST_F (DamagedFiles, StartUpWithDamagedFilesFallsBackAndWarnsOncePerCause)
{
    const auto irFolder = z9300test::impulseFolder();
    const auto brokenImpulse = irFolder.getChildFile ("broken.wav");

    struct Row
    {
        const char* name;
        std::function<void()> damage;
        juce::String cause;          // empty: nothing to tell
        float masterVolume;          // normalised value expected at start
    };

    // Read from a processor started on the emptied folder, before any row does damage. The lambda
    // is called on the spot, so that processor is gone again before the rows run.
    const auto defaultVolume = [] { Z9300AudioProcessor p; return param (p, VOL_M)->getValue(); }();
    // The rows separate two kinds of damage. A file that cannot be read or used raises a cause,
    // while a single bad value in a readable preset silently leaves that parameter at its default:
    // "1.5x" is not taken as 1.5. A bad impulse name does not spoil the rest of the preset, so
    // MasterVol 0.25 still applies there.
    const Row rows[] = {
        { "damaged INIT preset",
          [] { initPreset().getParentDirectory().createDirectory(); initPreset().replaceWithText ("<Z9300_Preset presetName=\"00 - INIT\" MasterVol"); },
          "preset:" + initPreset().getFullPathName(), defaultVolume },
        { "INIT of another product",
          [] { initPreset().getParentDirectory().createDirectory(); initPreset().replaceWithText ("<Morrel_Preset MasterVol=\"0.9\"/>"); },
          "preset:" + initPreset().getFullPathName(), defaultVolume },
        { "INIT with a text value",   [] { writeInitPreset ("MasterVol=\"abc\""); },        {}, defaultVolume },
        { "INIT with a hex value",    [] { writeInitPreset ("MasterVol=\"0x7fc00000\""); }, {}, defaultVolume },
        { "INIT with a trailing word", [] { writeInitPreset ("MasterVol=\"1.5x\""); },      {}, defaultVolume },
        { "INIT with an empty value", [] { writeInitPreset ("MasterVol=\"\""); },           {}, defaultVolume },
        { "INIT with a good value",   [] { writeInitPreset ("MasterVol=\"0.25\""); },       {}, 0.25f },
        { "INIT naming a missing impulse",
          [] { writeInitPreset ("MasterVol=\"0.25\" cabFileA=\"gone.wav\""); },
          "impulse:" + irFolder.getChildFile ("gone.wav").getFullPathName(), 0.25f },
        { "INIT naming a broken impulse",
          [&] { writeInitPreset ("MasterVol=\"0.25\" cabFileB=\"broken.wav\"");
                // The file has to exist here, so that loading fails on its content; the row before
                // covers a file that is absent.
                irFolder.createDirectory();
                brokenImpulse.replaceWithText ("RIFF but not really a wave file"); },
          "impulse:" + brokenImpulse.getFullPathName(), 0.25f },
        { "garbage settings file",
          [] { settingsFile().getParentDirectory().createDirectory(); settingsFile().replaceWithText ("<<<"); },
          "settings-read", defaultVolume },
        { "a directory in place of the settings file",
          [] { settingsFile().createDirectory(); },
          "settings-save", defaultVolume },
        { "a file in place of the settings folder",
          [] { makerFolder().createDirectory(); settingsFile().getParentDirectory().replaceWithText ("x"); },
          "settings-save", defaultVolume },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        // The test framework runs these two once per test, not per row, so they are called by
        // hand. Otherwise files and raised causes from the previous row, or from the processor
        // behind defaultVolume, would carry over.
        TearDown();
        SetUp();
        row.damage();

        // A host loading the plug-in several times (scan, then two tracks).
        for (int instance = 0; instance < 3; ++instance)
        {
            // Destroyed at the end of each pass, so the memory of what was already told must
            // outlive the processor.
            Z9300AudioProcessor processor;
            EXPECT_FLOAT_EQ (param (processor, VOL_M)->getValue(), row.masterVolume);
            // An impulse that failed to load must not be reported as the cabinet in use.
            EXPECT_EQ (processor.getCabinetFile (0), "");
            EXPECT_EQ (processor.getCabinetFile (1), "");
        }

        const auto expected = row.cause.isEmpty() ? juce::StringArray() : juce::StringArray (row.cause);
        EXPECT_EQ (SK_PluginProcessor::getRaisedWarnings(), expected);

        // The first wait ends as soon as the expected number has arrived; the second gives a
        // surplus warning time to show up. In rows without a cause nothing is awaited, so the
        // second wait does the work.
        sktest::pumpUntil ([&] { return shown.size() >= expected.size(); }, 2000);
        sktest::pumpFor (30);
        EXPECT_EQ (shown.size(), expected.size());
    }
}

// Slot 0 plays a good response when a host state asks for a broken one in the same slot. The old
// file must stay in use and the user must hear of the broken one.
TEST_F (DamagedFiles, RestoredStateWithABrokenImpulseKeepsTheCabinetInUse)
{
    const auto irFolder = z9300test::impulseFolder();
    const auto good = irFolder.getChildFile ("good.wav");
    const auto broken = irFolder.getChildFile ("broken.wav");
    ASSERT_TRUE (z9300test::writeImpulseFile (good));
    ASSERT_TRUE (broken.replaceWithText ("not audio"));

    Z9300AudioProcessor processor;
    ASSERT_TRUE (processor.loadCabinetFile (0, good.getFullPathName()));
    EXPECT_FALSE (processor.loadCabinetFile (1, broken.getFullPathName()));

    // Names the file without its folder. The warning expected below carries the full path, so the
    // name has to be resolved against the impulse folder.
    juce::XmlElement state ("Z9300_Preset");
    state.setAttribute ("majorVersion", 1);
    state.setAttribute ("minorVersion", 3);
    state.setAttribute ("cabFileA", "broken.wav");
    juce::MemoryBlock chunk;
    juce::AudioProcessor::copyXmlToBinary (state, chunk);

    // Restored twice, as hosts do: one warning.
    processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
    processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
    processor.loadRequestedCabinets();   // the loader thread's work, here and now

    EXPECT_EQ (processor.getCabinetFile (0), good.getFullPathName());
    // The direct load into slot 1 and both restores fail on the same file, and together they leave
    // one entry.
    EXPECT_EQ (SK_PluginProcessor::getRaisedWarnings(), juce::StringArray ("impulse:" + broken.getFullPathName()));
    ASSERT_TRUE (sktest::pumpUntil ([&] { return shown.size() == 1; }, 2000));
    EXPECT_TRUE (shown[0].contains ("broken.wav"));
}
