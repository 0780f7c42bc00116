/*
 * Drives the preset menu, its buttons and the logo menu of a real SK_Plugin_Window and checks the
 * outcome in the processor, in the menu text and on disk. Preset files come first and openWindow
 * second, because the window scans the folder while it is being built. After an action the message
 * loop is pumped, then the state is compared. Dialogs are recorded by the fixture, and a test
 * plays the user by calling answer or choose, which run the callback the window handed over. The
 * counters loadCount and writeCount tell a preset that was loaded or written from one that is
 * merely shown.
 */
#include "WindowTestFixture.h"

using widget_tests::pumpMessages;

namespace
{
    juce::String menuText (const SK_Plugin_Window& w)   { return w.presetMenu->getText(); }
}

//==============================================================================
TEST_F (WindowFixture, ChoosingAPresetLoadsItOnlyWhenTheIndexChanges)
{
    // In list order these names get the indices 0, 1 and 2, so a step forward from INIT lands on
    // Clean with index 1.
    writePreset ("00 - INIT", 0.1f);
    writePreset ("Clean", 0.7f);
    writePreset ("Crunch", 0.9f);
    openWindow();

    // A fresh processor shows the INIT preset without loading anything.
    EXPECT_EQ (menuText (*window), "00 - INIT");
    // The index is held as a float, but small whole numbers are exact in it, so a plain comparison
    // is enough.
    EXPECT_EQ (processor.currentPresetIndex, 0.0f);
    // The window's constructor calls selectPreset (0) and syncPresetMenu, so a count of 0 means
    // that neither may reach loadPresetFile.
    EXPECT_EQ (processor.loadCount, 0);

    window->presetMenu->selectNext();
    pumpMessages (50);
    EXPECT_EQ (processor.loadCount, 1);
    EXPECT_EQ (processor.getCurrentPresetName(), "Clean");
    EXPECT_EQ (processor.currentPresetIndex, 1.0f);
    EXPECT_EQ (window->displayedPresetName, "Clean");
    EXPECT_EQ (processor.getSettings().lastPresetFile, presets.getChildFile ("Clean.skp"));
    // The value went from float to attribute text and back, hence the small tolerance.
    EXPECT_NEAR (processor.drive->getValue(), 0.7f, 1e-6f);

    // The window's own updates (sync, modified mark) do not reload.
    window->syncPresetMenu();
    window->presetMenu->setModified (true);
    window->presetMenu->setModified (false);
    pumpMessages (50);
    EXPECT_EQ (processor.loadCount, 1);

    // Previous wraps from the first preset to the last.
    window->presetMenu->selectPrevious();
    pumpMessages (50);
    window->presetMenu->selectPrevious();
    pumpMessages (50);
    EXPECT_EQ (processor.getCurrentPresetName(), "Crunch");
    // One load came from the step forward. The first step back went from index 1 to 0 and the
    // second wrapped from 0 to 2, which makes 1 + 2 = 3.
    EXPECT_EQ (processor.loadCount, 3);
}

TEST_F (WindowFixture, APresetThatFailsToLoadIsNotShownAsLoaded)
{
    writePreset ("A Good", 0.3f);
    // The two bad files fail in different ways. This one does not parse, so the test processor
    // never gets as far as readPresetXml, while the next is well-formed XML with a foreign root
    // tag. The leading letters keep them at indices 1 and 2.
    presets.getChildFile ("B Broken.skp").replaceWithText ("<not xml");
    presets.getChildFile ("C Foreign.skp").replaceWithText ("<Other_Preset presetName=\"C Foreign\"/>");
    openWindow();

    window->presetMenu->selectPreset (0);
    pumpMessages (50);
    // The rest compares against this loaded preset, so going on without it would prove nothing.
    ASSERT_EQ (processor.getCurrentPresetName(), "A Good");

    for (int index : { 1, 2 })
    {
        // Emptied in each pass, so that the size of 1 below stands for this index alone.
        messages.clear();
        window->presetMenu->selectPreset (index);
        pumpMessages (50);

        // A failed load may not move any place that records the preset: name, index, displayed
        // name, menu text and last file all stay with A Good.
        EXPECT_EQ (processor.getCurrentPresetName(), "A Good") << index;
        EXPECT_EQ (processor.currentPresetIndex, 0.0f) << index;
        EXPECT_EQ (window->displayedPresetName, "A Good") << index;
        EXPECT_EQ (menuText (*window), "A Good") << index;
        EXPECT_EQ (processor.getSettings().lastPresetFile, presets.getChildFile ("A Good.skp"));
        EXPECT_EQ (messages.size(), 1) << index;
    }

    // Next steps past the broken entries instead of sticking on them.
    window->presetMenu->selectNext();
    pumpMessages (50);
    // Of the indices 0, 1 and 2 only 0 can be loaded, so passing over 1 and 2 wraps round to the
    // start.
    EXPECT_EQ (window->presetMenu->currentIndex, 0);
    EXPECT_EQ (processor.getCurrentPresetName(), "A Good");
    EXPECT_EQ (menuText (*window), "A Good");
}

TEST_F (WindowFixture, SyncShowsTheProcessorsPresetAndItsMark)
{
    writePreset ("Lead");
    openWindow();

    // Never had a preset and no INIT file: the menu keeps its first entry.
    EXPECT_EQ (menuText (*window), "Lead");
    // Clears whatever opening the window counted, so the final check covers the sync alone.
    processor.loadCount = 0;
    // The name and the flag are set straight on the processor, so the menu can learn of them only
    // through syncPresetMenu.
    processor.setCurrentPresetName ("Lead");
    processor.getSettings().presetModified = true;
    window->syncPresetMenu();
    pumpMessages (30);
    EXPECT_EQ (menuText (*window), "Lead*");
    // The sync looks up the name in the menu's list, where Lead is the sole entry and so has index
    // 0.
    EXPECT_EQ (processor.currentPresetIndex, 0.0f);
    EXPECT_EQ (processor.loadCount, 0);
}

//==============================================================================
TEST_F (WindowFixture, SaveWritesThePresetFileAndClearsTheMark)
{
    writePreset ("Clean");
    openWindow();
    processor.drive->setValue (0.25f);
    processor.getSettings().presetModified = true;
    window->presetMenu->setModified (true);

    window->buttonClicked (window->saveButton.get());
    ASSERT_EQ (saveStarts.size(), 1);
    // The dialog has to open at the last preset file.
    EXPECT_EQ (saveStarts[0], processor.getSettings().lastPresetFile.getFullPathName());

    const auto file = presets.getChildFile ("My Tone.skp");
    // The window has only asked for a file so far. Writing happens inside the callback that this
    // runs.
    choose (file);

    auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "Z9300_Preset");
    // The preset takes its name from the chosen file, without the .skp extension.
    EXPECT_EQ (xml->getStringAttribute ("presetName"), "My Tone");
    EXPECT_NEAR (xml->getDoubleAttribute ("Drive"), 0.25, 1e-6);
    // The header and the line endings are checked on the raw text, since the parsed element no
    // longer shows them.
    EXPECT_TRUE (file.loadFileAsString().startsWith ("<?xml"));
    EXPECT_TRUE (file.loadFileAsString().contains ("\r\n"));
    EXPECT_FALSE (processor.savingPresetFile);

    EXPECT_EQ (processor.getCurrentPresetName(), "My Tone");
    EXPECT_FALSE (processor.getSettings().presetModified);
    EXPECT_EQ (menuText (*window), "My Tone");
    EXPECT_EQ (processor.getSettings().lastPresetFile, file);
    EXPECT_TRUE (messages.isEmpty());
}

TEST_F (WindowFixture, CancelledOrFailedSaveChangesNothing)
{
    writePreset ("Clean");
    openWindow();
    window->presetMenu->selectPreset (0);
    pumpMessages (50);
    processor.getSettings().presetModified = true;
    window->presetMenu->setModified (true);
    pumpMessages (30);
    const auto lastFile = processor.getSettings().lastPresetFile;

    window->savePresetWithDialog();
    // An empty File stands for a cancelled dialog, and writePresetXml must not even be called.
    choose (juce::File());
    EXPECT_EQ (processor.writeCount, 0);

    // A folder that does not exist cannot take the file.
    window->savePresetWithDialog();
    choose (presets.getChildFile ("missing/sub/Nope.skp"));

    EXPECT_EQ (processor.getCurrentPresetName(), "Clean");
    EXPECT_TRUE (processor.getSettings().presetModified);
    EXPECT_EQ (menuText (*window), "Clean*");
    EXPECT_EQ (processor.getSettings().lastPresetFile, lastFile);
    // The count spans both attempts: cancelling is silent and the failed write reports once.
    ASSERT_EQ (messages.size(), 1);
    EXPECT_TRUE (messages[0].startsWith ("Save preset"));
}

//==============================================================================
TEST_F (WindowFixture, DeleteAsksThenStepsToTheNeighbouringPreset)
{
    writePreset ("Clean", 0.2f);
    writePreset ("Crunch", 0.4f);
    writePreset ("Lead", 0.6f);
    openWindow();
    // Starting in the middle keeps the step back from 1 to 0 apart from the wrap at the ends.
    window->presetMenu->selectPreset (1);
    pumpMessages (50);
    ASSERT_EQ (processor.getCurrentPresetName(), "Crunch");

    window->buttonClicked (window->delButton.get());
    ASSERT_EQ (questions.size(), 1);
    EXPECT_EQ (questions[0], "Delete preset|Do you want to permanently delete Crunch?");

    answer (false);
    EXPECT_TRUE (presets.getChildFile ("Crunch.skp").existsAsFile());
    EXPECT_EQ (processor.getCurrentPresetName(), "Crunch");

    // The callback was used up by the refusal, so the question has to be asked again before it can
    // be accepted.
    window->buttonClicked (window->delButton.get());
    answer (true);
    EXPECT_FALSE (presets.getChildFile ("Crunch.skp").exists());
    EXPECT_EQ (processor.getCurrentPresetName(), "Clean");
    EXPECT_EQ (menuText (*window), "Clean");
    // The drive value shows that the neighbour was really loaded and not just named.
    EXPECT_NEAR (processor.drive->getValue(), 0.2f, 1e-6f);
}

TEST_F (WindowFixture, DeletingTheFirstPresetWrapsToTheLastAndLoadsIt)
{
    // The number counts the files before the deletion. With 3, C is the last one left. With 2,
    // only B is left and takes index 0, the same index A had, so it must be loaded although the
    // number does not change.
    for (int remaining : { 3, 2 })
    {
        presets.deleteRecursively();
        presets.createDirectory();
        writePreset ("A", 0.1f);
        writePreset ("B", 0.2f);

        if (remaining == 3)
            writePreset ("C", 0.3f);

        // openWindow builds the new window before it lets go of the old one, so the old one is
        // destroyed here first. The processor outlives both passes and needs its name and index
        // put back by hand.
        window.reset();
        processor.setCurrentPresetName ({});
        processor.currentPresetIndex = 0.0f;
        openWindow();
        window->presetMenu->selectPreset (0);
        pumpMessages (50);
        ASSERT_EQ (processor.getCurrentPresetName(), "A");

        window->deleteCurrentPreset (presets.getChildFile ("A.skp").getFullPathName());
        answer (true);

        const auto last = remaining == 3 ? juce::String ("C") : juce::String ("B");
        EXPECT_EQ (processor.getCurrentPresetName(), last) << remaining;
        EXPECT_EQ (menuText (*window), last) << remaining;
    }
}

TEST_F (WindowFixture, DeleteNamesAFileWithoutExtensionByItsWholeName)
{
    auto file = presets.getChildFile ("Clean");
    file.replaceWithText ("x");
    openWindow();

    // The path has no extension to cut off, so the question must show the file name whole.
    window->deleteCurrentPreset (file.getFullPathName());
    EXPECT_EQ (questions[0], "Delete preset|Do you want to permanently delete Clean?");
}

//==============================================================================
TEST_F (WindowFixture, LogoMenuItemsAndTheirEffects)
{
    openWindow();
    auto& menu = *window->logoMenu;

    // Within this test the lambda hides the fixture's choose for files. The synchronous
    // notification runs the window's handler before setSelectedId returns.
    auto choose = [&] (int id)
    {
        menu.setSelectedId (id, juce::sendNotificationSync);
        pumpMessages (30);
        // The selection has to fall back to 0, because a combo box reports no change when the id
        // it already holds is picked again.
        EXPECT_EQ (menu.getSelectedId(), 0) << id;
    };

    struct SizeCase { int id, width, height; };
    // Small is picked twice in a row at the end, which checks that repeating an item does no harm.
    for (auto c : { SizeCase { 203, 853, 480 }, SizeCase { 205, 2560, 1440 }, SizeCase { 204, 1280, 720 },
                    SizeCase { 203, 853, 480 }, SizeCase { 203, 853, 480 } })
    {
        choose (c.id);
        // Only the size may change: 10, 20 is the position openWindow gave the editor.
        EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (10, 20, c.width, c.height)) << c.id;
    }

    EXPECT_FALSE (window->aboutComponent->isVisible());
    choose (4);
    EXPECT_TRUE (window->aboutComponent->isVisible());
    EXPECT_EQ (window->aboutComponent->getBounds(), window->getLocalBounds());

    choose (5);
    EXPECT_TRUE (window->settingsWindow->window.isVisible());
    EXPECT_TRUE (window->settingsWindow->window.isAlwaysOnTop());
    window->settingsWindow->window.setVisible (false);

    for (int id : { 1, 2, 100, 101, 102, 103 })
        choose (id);
    // The array comparison also checks the order, one page for each id in the loop above.
    EXPECT_EQ (openedPages, juce::StringArray ({ "https://www.sonderik.com", "https://www.sonderik.com/manuals/test.pdf",
                                                 "https://video.example/sonderik", "https://social.example/sonderik",
                                                 "https://social.example/groups/sonderik", "https://www.sonderik.com/user" }));

    // Layout editing: every knob and button becomes movable and half visible.
    auto* knob = window->knobList[0];
    auto* button = window->buttonList[0];
    choose (999);
    EXPECT_TRUE (window->layoutEditMode);
    EXPECT_TRUE (knob->layoutEditable);
    EXPECT_TRUE (button->layoutEditable);
    // A component keeps its alpha in 8 bits, so 0.5 comes back as 127/255 or 128/255, while 1.0 is
    // exact.
    EXPECT_NEAR (knob->getAlpha(), 0.5f, 0.01f);
    choose (999);
    EXPECT_FALSE (window->layoutEditMode);
    EXPECT_FALSE (knob->layoutEditable);
    EXPECT_FLOAT_EQ (button->getAlpha(), 1.0f);
}

TEST_F (WindowFixture, LogoMenuListsItsItemsInOrder)
{
    openWindow();
    juce::StringArray texts;
    juce::Array<int> ids;

    // The flag true makes the iterator go into submenus, so their items are listed in place.
    for (juce::PopupMenu::MenuItemIterator it (*window->logoMenu->getRootMenu(), true); it.next();)
    {
        auto& item = it.getItem();
        // Separators and the headings of submenus cannot be chosen, so they are left out.
        if (! item.isSeparator && item.subMenu == nullptr)
        {
            texts.add (item.text);
            ids.add (item.itemID);
        }
    }

    EXPECT_EQ (texts, juce::StringArray ({ "Visit Sonderik Website", "Open Online Manual", "Sonderik YouTube",
                                           "Facebook Page", "Facebook User Group", "Sonderik User Area", "About",
                                           "Settings", "Small", "Default", "Big", "Edit" }));
    // Ids and texts match by position, so Small is 203. Edit with 999 is listed because the test
    // product sets layoutEditingOffered.
    EXPECT_EQ (ids, juce::Array<int> ({ 1, 2, 100, 101, 102, 103, 4, 5, 203, 204, 205, 999 }));
}
