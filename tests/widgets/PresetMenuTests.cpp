/*
 * Tests a preset combo box against real files in a temporary folder. scanFolder fills two parallel
 * lists, names and paths, and the popup, the stepping and the name lookup all work on positions in
 * them. A popup id is the list index plus one, which keeps 0 free for a dismissed menu. The chosen
 * position is held in currentIndex, which may lie outside the list until the next step corrects
 * it. Listeners are told of a change through the message loop, so tests that count changes must
 * pump it first.
 */
#include "SK_PresetMenu.h"

#include "WidgetTestHelpers.h"

#include <gtest/gtest.h>

using sonderik::SK_PresetMenu;

namespace
{
// A preset tree in a fresh temporary folder.
struct PresetFolder
{
    // Member initialisers run before this body, so root already holds an unused path; only the
    // directory itself is still to be made.
    PresetFolder()
    {
        root.createDirectory();
    }

    ~PresetFolder() { root.deleteRecursively(); }

    // Parent folders are made first, so "Bass/Deep.SKP" also creates "Bass". The content is a bare
    // root element, since these tests look only at names and paths.
    juce::File add (const juce::String& relativePath)
    {
        auto f = root.getChildFile (relativePath);
        f.getParentDirectory().createDirectory();
        f.replaceWithText ("<Z9300_Preset/>");
        return f;
    }

    // Passing false leaves out the brackets around the number JUCE appends when "presets" is
    // already taken.
    juce::File root { juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getNonexistentChildFile ("presets", "", false) };
};

// Top-level popup entries in order: item text, or "[Sub]" for a sub-menu.
juce::StringArray topLevelEntries (const juce::PopupMenu& menu)
{
    juce::StringArray out;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        // Separators are picked out first; having no sub-menu, they would otherwise end up in the
        // list as plain text entries.
        if (item.isSeparator)
            out.add ("---");
        else if (item.subMenu != nullptr)
            out.add ("[" + item.text + "]");
        else
            out.add (item.text);
    }
    return out;
}

// A combo box delivers its change messages asynchronously by default, so a listener's count is
// meaningful only after the loop has run.
void drainMessages()
{
    widget_tests::pumpMessages (30);
}
} // namespace

TEST (PresetMenu, ListsPresetsInNaturalOrderWithSubFoldersInterleaved)
{
    PresetFolder folder;
    // The files are created out of order, and a plain text sort would put "10 B" before "2 C", so
    // only a natural sort gives the expected list. The upper-case ".SKP" must be accepted and both
    // ".txt" files left out.
    folder.add ("10 B.skp");
    folder.add ("1 A.skp");
    folder.add ("2 C.skp");
    folder.add ("Bass/Deep.SKP");
    folder.add ("Bass/Notes.txt");
    folder.add ("readme.txt");
    folder.root.getChildFile ("Empty").createDirectory();

    SK_PresetMenu menu;
    menu.scanFolder (folder.root.getFullPathName());

    // Depth-first numbering: the preset inside "Bass" comes after "10 B".
    EXPECT_EQ (menu.presetNames, juce::StringArray ({ "1 A", "2 C", "10 B", "Deep" }));
    ASSERT_EQ (menu.presetPaths.size(), 4);
    EXPECT_EQ (menu.presetPaths[3], folder.root.getChildFile ("Bass/Deep.SKP").getFullPathName());

    auto popup = menu.buildPopupMenu();
    // A folder without presets still gets its sub-menu, and folders take their place by name among
    // the files, here after the digits.
    EXPECT_EQ (topLevelEntries (popup),
               juce::StringArray ({ "1 A", "2 C", "10 B", "[Bass]", "[Empty]", "---", "Open presets folder" }));

    // Item ids follow the list index; the current index (1 at start) is ticked.
    juce::PopupMenu::MenuItemIterator it (popup);
    ASSERT_TRUE (it.next()); EXPECT_EQ (it.getItem().itemID, 1); EXPECT_FALSE (it.getItem().isTicked);
    ASSERT_TRUE (it.next()); EXPECT_EQ (it.getItem().itemID, 2); EXPECT_TRUE (it.getItem().isTicked);
    ASSERT_TRUE (it.next()); EXPECT_EQ (it.getItem().itemID, 3);
    ASSERT_TRUE (it.next());
    // The fourth entry is "[Bass]". It uses up no preset number: "Deep" inside it has list index 3
    // and therefore id 4.
    juce::PopupMenu::MenuItemIterator sub (*it.getItem().subMenu);
    ASSERT_TRUE (sub.next());
    EXPECT_EQ (sub.getItem().text, "Deep");
    EXPECT_EQ (sub.getItem().itemID, 4);
    EXPECT_FALSE (sub.next());

    // The last entry opens the folder.
    juce::PopupMenu::MenuItemIterator all (popup);
    // A copy, because the iterator's current item changes with each step and is not to be relied
    // on after the loop.
    juce::PopupMenu::Item last;
    while (all.next()) last = all.getItem();
    EXPECT_EQ (last.itemID, SK_PresetMenu::openFolderItemId);
}

TEST (PresetMenu, RebuildingThePopupKeepsTheListsTheirLength)
{
    PresetFolder folder;
    folder.add ("a.skp");
    folder.add ("b.skp");

    SK_PresetMenu menu;
    menu.scanFolder (folder.root.getFullPathName());
    // Each build reads the folder again, so the lists must be replaced and not extended. One scan
    // and two builds that appended would leave 2 * 3 = 6 names instead of 2.
    menu.buildPopupMenu();
    menu.buildPopupMenu();
    EXPECT_EQ (menu.presetNames.size(), 2);
    EXPECT_EQ (menu.presetPaths.size(), 2);

    // Presets added on disk appear at the next popup.
    folder.add ("c.skp");
    menu.buildPopupMenu();
    EXPECT_EQ (menu.presetNames.size(), 3);
}

TEST (PresetMenu, MissingFolderGivesOnlyTheOpenFolderItem)
{
    SK_PresetMenu menu;
    menu.scanFolder ("/nonexistent/sk-presets/");
    EXPECT_TRUE (menu.presetNames.isEmpty());
    // JUCE drops a separator at the top of an empty menu.
    EXPECT_EQ (topLevelEntries (menu.buildPopupMenu()), juce::StringArray ({ "Open presets folder" }));
}

TEST (PresetMenu, NextAndPreviousWrap)
{
    PresetFolder folder;
    folder.add ("a.skp");
    folder.add ("b.skp");
    folder.add ("c.skp");

    SK_PresetMenu menu;
    menu.scanFolder (folder.root.getFullPathName());

    // Starts at index 1, so the first "next" goes to 2.
    menu.selectNext();
    EXPECT_EQ (menu.currentIndex, 2);
    EXPECT_EQ (menu.getText(), "c");

    // From 2 the next index would be 3, past the last of three presets, so it becomes 0. Stepping
    // back from 0 likewise gives 2.
    menu.selectNext();
    EXPECT_EQ (menu.currentIndex, 0);
    EXPECT_EQ (menu.getText(), "a");

    menu.selectPrevious();
    EXPECT_EQ (menu.currentIndex, 2);
    EXPECT_EQ (menu.getText(), "c");

    menu.selectPrevious();
    EXPECT_EQ (menu.currentIndex, 1);

    // An index past the end (after presets were removed) wraps to the first.
    menu.selectPreset (7);
    EXPECT_EQ (menu.getText(), "");
    // One step back from 7 would be 6, still past the last index 2. The result is 0, not the last
    // preset.
    menu.selectPrevious();
    EXPECT_EQ (menu.currentIndex, 0);
}

TEST (PresetMenu, NextAndPreviousWithoutPresets)
{
    SK_PresetMenu menu;
    menu.scanFolder ("/nonexistent/sk-presets/");

    // With an empty list both directions settle on 0. That is only a resting value, so the index
    // alone does not prove that a preset exists; the text stays empty.
    menu.selectNext();
    EXPECT_EQ (menu.currentIndex, 0);
    EXPECT_EQ (menu.getText(), "");

    menu.selectPrevious();
    EXPECT_EQ (menu.currentIndex, 0);
}

TEST (PresetMenu, IndexOfPresetIsExact)
{
    PresetFolder folder;
    folder.add ("Clean.skp");
    folder.add ("Crunch.skp");

    SK_PresetMenu menu;
    menu.scanFolder (folder.root.getFullPathName());

    // Names are compared with case and without the file extension. Since 0 is a valid index, "not
    // found" is -1, and an empty name is never found.
    EXPECT_EQ (menu.indexOfPreset ("Crunch"), 1);
    EXPECT_EQ (menu.indexOfPreset ("crunch"), -1);
    EXPECT_EQ (menu.indexOfPreset ("Crunch.skp"), -1);
    EXPECT_EQ (menu.indexOfPreset (""), -1);
}

TEST (PresetMenu, ModifiedMarkIsSingle)
{
    PresetFolder folder;
    folder.add ("Clean.skp");

    SK_PresetMenu menu;
    menu.scanFolder (folder.root.getFullPathName());
    menu.selectPreset (0);

    // Setting the mark again must not add another star: appending on each call would give
    // "Clean***", and the single call below could not restore the name.
    menu.setModified (true);
    menu.setModified (true);
    menu.setModified (true);
    EXPECT_EQ (menu.getText(), "Clean*");

    menu.setModified (false);
    EXPECT_EQ (menu.getText(), "Clean");
}

TEST (PresetMenu, ChoosingAnItemSelectsItAndNotifiesListeners)
{
    PresetFolder folder;
    folder.add ("a.skp");
    folder.add ("b.skp");

    SK_PresetMenu menu;
    menu.scanFolder (folder.root.getFullPathName());

    struct Counter : juce::ComboBox::Listener
    {
        void comboBoxChanged (juce::ComboBox*) override { ++changes; }
        int changes = 0;
    } counter;
    menu.addListener (&counter);

    // Id 1 stands for index 0, so "a" is chosen, just as if the popup had returned it.
    SK_PresetMenu::menuCallback (1, &menu);
    EXPECT_EQ (menu.currentIndex, 0);
    EXPECT_EQ (menu.getText(), "a");
    drainMessages();
    EXPECT_EQ (counter.changes, 1);

    // Dismissing changes nothing; a deleted menu receives nothing.
    SK_PresetMenu::menuCallback (0, &menu);
    SK_PresetMenu::menuCallback (2, nullptr);
    EXPECT_EQ (menu.currentIndex, 0);
    drainMessages();
    EXPECT_EQ (counter.changes, 1);

    // The counter is declared after the menu and so is destroyed before it. Removing it here keeps
    // the menu from holding a pointer to a dead listener.
    menu.removeListener (&counter);
}

TEST (PresetMenu, OpenPresetsFolderRevealsTheRootOnly)
{
    PresetFolder folder;
    folder.add ("a.skp");

    SK_PresetMenu menu;
    menu.scanFolder (folder.root.getFullPathName());
    menu.selectPreset (0);

    juce::File revealed;
    // Records the folder instead of opening the system's file manager.
    menu.revealFolder = [&] (const juce::File& f) { revealed = f; };

    SK_PresetMenu::menuCallback (SK_PresetMenu::openFolderItemId, &menu);
    EXPECT_EQ (revealed, folder.root);
    // The special id must be handled before ids are turned into indices, or the selection and its
    // text would change.
    EXPECT_EQ (menu.currentIndex, 0);
    EXPECT_EQ (menu.getText(), "a");
}
