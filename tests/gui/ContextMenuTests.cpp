/*
 * Checks the popup menu attached to a parameter: its items, the effect of each choice, and how it
 * arms MIDI learn. Menus from createMenu are flattened into plain structs for inspection, and
 * menuCallback is called with an item id in place of a user's click, so only the last test opens a
 * real menu. Building a menu with MIDI learn enabled writes the parameter's id to a global, while
 * choosing the item fills the shared learn state. That global outlives a test, so the fixture
 * resets it before each one.
 */
#include "GuiTestHelpers.h"

#include "SK_ControlContextualMenu.h"
#include "TestProcessor.h"

using sonderik::SK_ControlContextualMenu;

namespace
{
    struct Item { juce::String text; int id; bool ticked, header, separator; };

    // Copies the fields out so the result stays valid after the menu is gone, since callers pass
    // the result of createMenu straight in. Submenus are not descended into.
    std::vector<Item> itemsOf (const juce::PopupMenu& menu)
    {
        std::vector<Item> items;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& i = it.getItem();
            items.push_back ({ i.text, i.itemID, i.isTicked, i.isSectionHeader, i.isSeparator });
        }
        return items;
    }

    struct ContextMenuTest : public ::testing::Test
    {
        // The marker differs from both ids used here, IGAIN and DRIVE, so a test can tell when
        // createMenu left the global alone.
        void SetUp() override { sonderik::midiLearnTargetId = "untouched"; }

        TestProcessor processor;
    };
}

TEST_F (ContextMenuTest, ItemsAndLockTick)
{
    SK_ControlContextualMenu menu (processor.gain);
    EXPECT_EQ (menu.getName(), "contextMenu");

    auto items = itemsOf (menu.createMenu());
    // Asserted, not just expected, because the checks below index into the vector.
    ASSERT_EQ (items.size(), 4u);
    EXPECT_TRUE (items[0].header);
    EXPECT_EQ (items[0].text, "Parameter: Input Gain");
    EXPECT_TRUE (items[1].separator);
    EXPECT_EQ (items[2].text, "Lock parameter");
    EXPECT_EQ (items[2].id, 1);
    EXPECT_FALSE (items[2].ticked);
    EXPECT_EQ (items[3].text, "Unlock All");
    EXPECT_EQ (items[3].id, 2);
    EXPECT_EQ (sonderik::midiLearnTargetId, "untouched");   // no MIDI learn offered

    processor.gain->locked = true;
    items = itemsOf (menu.createMenu());
    EXPECT_TRUE (items[2].ticked);
    EXPECT_FALSE (items[3].ticked);
}

TEST_F (ContextMenuTest, ChoicesLockUnlockAndRequestUnlockAll)
{
    SK_ControlContextualMenu menu (processor.drive);

    // Id 1 is a toggle: the first call locks and the second unlocks.
    SK_ControlContextualMenu::menuCallback (1, &menu);
    EXPECT_TRUE (processor.drive->locked);
    EXPECT_TRUE (menu.isParameterLocked());
    SK_ControlContextualMenu::menuCallback (1, &menu);
    EXPECT_FALSE (processor.drive->locked);

    SK_ControlContextualMenu::menuCallback (0, &menu);   // dismissed
    EXPECT_FALSE (processor.drive->locked);
    EXPECT_FALSE (menu.unlockAllRequested);

    SK_ControlContextualMenu::menuCallback (2, &menu);
    EXPECT_TRUE (menu.unlockAllRequested);
    EXPECT_FALSE (processor.drive->locked);
}

TEST_F (ContextMenuTest, MidiLearnArmsTheMenusOwnParameter)
{
    SK_MidiLearnState state;
    // Starts from a real controller number, so the -1 seen later proves that arming clears the old
    // assignment.
    state.controller = 7;

    SK_ControlContextualMenu menuA (processor.gain), menuB (processor.drive);
    for (auto* m : { &menuA, &menuB })
    {
        m->midiLearnEnabled = true;
        m->learnState = &state;
    }

    auto items = itemsOf (menuA.createMenu());
    // The four basic items are followed by a separator and the learn item.
    ASSERT_EQ (items.size(), 6u);
    EXPECT_TRUE (items[4].separator);
    EXPECT_EQ (items[5].text, "MIDI Learn...");
    EXPECT_EQ (items[5].id, 3);
    EXPECT_EQ (sonderik::midiLearnTargetId, "IGAIN");

    // B's menu opens after A's; choosing A's item must still arm A.
    menuB.createMenu();
    EXPECT_EQ (sonderik::midiLearnTargetId, "DRIVE");
    // The global reads DRIVE at this point, so a callback that took its target from there would
    // arm the wrong parameter. The target has to come from the menu passed in.
    SK_ControlContextualMenu::menuCallback (3, &menuA);
    EXPECT_TRUE (state.learning);
    EXPECT_EQ (state.controller, -1);
    EXPECT_EQ (state.targetId, "IGAIN");

    SK_ControlContextualMenu::menuCallback (3, &menuB);
    EXPECT_EQ (state.targetId, "DRIVE");
}

TEST_F (ContextMenuTest, MidiLearnWithoutARecordAndGoneMenusAreHarmless)
{
    SK_ControlContextualMenu menu (processor.gain);
    menu.midiLearnEnabled = true;
    SK_ControlContextualMenu::menuCallback (3, &menu);   // no learn record: nothing to arm
    SK_ControlContextualMenu::menuCallback (1, nullptr);  // owner deleted while open
    EXPECT_FALSE (processor.gain->locked);
}

TEST_F (ContextMenuTest, ShownMenuDeletedBeforeTheChoiceDoesNothing)
{
    juce::Component owner;
    owner.setBounds (0, 0, 100, 100);
    auto menu = std::make_unique<SK_ControlContextualMenu> (processor.gain);
    owner.addAndMakeVisible (*menu);

    // The first round proves that showMenu really opens a menu, so the second one deletes its
    // owner while a menu is truly pending.
    menu->showMenu();
    EXPECT_EQ (juce::PopupMenu::dismissAllActiveMenus(), true);
    menu->showMenu();
    menu.reset();
    juce::PopupMenu::dismissAllActiveMenus();   // completes with 0 after the menu is gone
    // Gives the pending completion time to run; without it the test could end before the callback
    // had a chance to touch the deleted object.
    sk_gui_test::pump (50);
    EXPECT_FALSE (processor.gain->locked);
}
