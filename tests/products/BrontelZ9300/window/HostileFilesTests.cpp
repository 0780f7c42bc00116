// Files from outside that would crash or freeze the host: hostile presets and
// state, and preset folders with link loops or the size of a whole disk.
#include "HostileInput.h"
#include "Z9300WindowFixture.h"

#include <algorithm>

using widget_tests::pumpMessages;

namespace
{
    juce::String hostilePresetAttributes()
    {
        return "presetName=\"Hostile\" majorVersion=\"1\" minorVersion=\"3\" revisionVersion=\"0\" InputGain=\"1\" Drive=\"1\"";
    }

    std::vector<float> parameterValues (Z9300AudioProcessor& p)
    {
        std::vector<float> values;

        for (auto* parameter : p.getParameters())
            values.push_back (parameter->getValue());

        return values;
    }

    void link (const juce::File& target, const juce::File& linkFile)
    {
        ASSERT_TRUE (target.createSymbolicLink (linkFile, true)) << linkFile.getFullPathName();
    }

    // A tree shaped like a system disk: deep chains, wide folders, and links
    // back to the top and into itself as /proc and /dev have them.
    void makeDiskLikeTree (const juce::File& top)
    {
        auto deep = top.getChildFile ("usr");

        for (int i = 0; i < 40; ++i)
        {
            deep = deep.getChildFile ("level" + juce::String (i));
            ASSERT_TRUE (deep.createDirectory().wasOk());
            deep.getChildFile ("Deep " + juce::String (i) + ".skp").create();
        }

        const auto wide = top.getChildFile ("proc");
        wide.createDirectory();

        for (int i = 0; i < 3000; ++i)
            wide.getChildFile ("entry" + juce::String (i)).create();

        for (int a = 0; a < 8; ++a)
            for (int b = 0; b < 8; ++b)
                for (int c = 0; c < 8; ++c)
                    top.getChildFile ("lib").getChildFile (juce::String (a)).getChildFile (juce::String (b))
                        .getChildFile (juce::String (c)).createDirectory();

        link (top, top.getChildFile ("proc/root"));
        link (top.getChildFile ("usr"), top.getChildFile ("usr/level0/level1/up"));
        link (top, top.getChildFile ("lib/0/0/top"));
    }
}

// The three hostile forms as host state, as a preset file loaded by the
// processor, and as a preset chosen in the window's menu: nothing changes,
// and the menu reports it as it reports a file that does not parse.
TEST_F (Z9300WindowFixture, HostilePresetsAndStateChangeNothingAndAreReportedAsUnloadable)
{
    juce::File folder (processor->getSettings().getPresetsPath());
    folder.createDirectory();
    folder.getChildFile ("Garbage.skp").replaceWithText ("not a preset");

    for (const auto& row : hostile::kinds)
        hostile::writeXml (row.kind, folder.getChildFile (juce::String ("Hostile ") + juce::String ((int) row.kind) + ".skp"),
                           SK_Product::stateTag(), hostilePresetAttributes());

    processor->setCurrentPresetName ("Before");
    const auto before = parameterValues (*processor);

    for (const auto& row : hostile::kinds)
    {
        SCOPED_TRACE (row.name);
        const auto file = folder.getChildFile (juce::String ("Hostile ") + juce::String ((int) row.kind) + ".skp");

        const auto chunk = hostile::stateChunk (file.loadFileAsString());
        processor->setStateInformation (chunk.getData(), (int) chunk.getSize());
        processor->loadPresetFile (file);

        EXPECT_EQ (processor->getCurrentPresetName(), "Before");
        EXPECT_EQ (parameterValues (*processor), before);
    }

    openEditor();
    auto& menu = *window().presetMenu;
    juce::StringArray expected;

    for (const auto& name : { juce::String ("Garbage"), juce::String ("Hostile 0"), juce::String ("Hostile 1"), juce::String ("Hostile 2") })
    {
        SCOPED_TRACE (name);
        const auto index = menu.indexOfPreset (name);
        ASSERT_GE (index, 0);

        menu.selectPreset (index);
        pumpMessages (30);

        EXPECT_EQ (processor->getCurrentPresetName(), "Before");
        EXPECT_EQ (parameterValues (*processor), before);
        expected.add ("Load preset: The preset \"" + name + "\" could not be loaded.");
    }

    EXPECT_EQ (messages, expected);
}

// Two folders linking to each other, a link to the presets folder itself,
// and a tree the size and shape of a system disk: the preset menu fills in
// under a second on the message thread, lists each real preset once, and the
// editor opens on such a folder.
TEST_F (Z9300WindowFixture, PresetMenuFillsQuicklyFromLinkLoopsAndADiskSizedTree)
{
    const auto top = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("disk", "");
    top.createDirectory();

    const auto a = top.getChildFile ("A"), b = top.getChildFile ("B");
    a.createDirectory();
    b.createDirectory();
    a.getChildFile ("In A.skp").replaceWithText ("x");
    b.getChildFile ("In B.skp").replaceWithText ("x");
    link (b, a.getChildFile ("to B"));
    link (a, b.getChildFile ("to A"));
    link (top, top.getChildFile ("self"));
    makeDiskLikeTree (top);

    processor->getSettings().presetsPath = top.getFullPathName() + "/";

    sonderik::SK_PresetMenu menu;
    const auto start = juce::Time::getMillisecondCounterHiRes();
    menu.scanFolder (processor->getSettings().getPresetsPath());
    auto popup = menu.buildPopupMenu();
    const auto elapsedMs = juce::Time::getMillisecondCounterHiRes() - start;

    EXPECT_LT (elapsedMs, 1000.0);

    for (const auto* name : { "In A", "In B", "Deep 0", "Deep 5" })
        EXPECT_EQ (menu.presetNames.indexOf (name) >= 0 ? 1 : 0, 1) << name;

    // Through the loop each preset would appear again and again.
    for (const auto& name : menu.presetNames)
        EXPECT_EQ (std::count (menu.presetNames.begin(), menu.presetNames.end(), name), 1) << name;

    // The chain is followed only to the depth limit.
    EXPECT_LT (menu.presetNames.indexOf ("Deep 39"), 0);

    openEditor();
    EXPECT_TRUE (editor != nullptr);
    EXPECT_GE (window().presetMenu->indexOfPreset ("In A"), 0);

    editor.reset();
    top.deleteRecursively();
}
