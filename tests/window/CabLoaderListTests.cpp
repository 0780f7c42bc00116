/*
 * Drives the impulse browser against a temporary folder of small sound files and checks what it
 * lists, loads and draws. The fixture writes the files and gives both channels that folder;
 * makeList then builds a browser and waits until rows have arrived. Tests act through rows, keys
 * or selectAdjacent and read the outcome from the channel's getImpulseFile, while impulseChanged
 * tells whether a load made elsewhere is still waiting to be shown. The drawing tests call the
 * look and feel directly on an image and count pixels.
 */
#include "SK_CabLoaderList.h"
#include "WidgetTestHelpers.h"

#include <gtest/gtest.h>

using widget_tests::pumpMessages;

namespace
{
    // Writes a mono 24-bit WAV of 64 samples in which only the first is set. It is built in memory
    // so that the same bytes can be stored raw or, for snkIR, as Base64 text.
    void writeImpulse (const juce::File& file, float firstSample)
    {
        juce::MemoryBlock data;
        {
            // The inner block ends the writer's life before data is read. The writer owns the
            // stream after release(), and only its destructor completes the WAV header and closes
            // the stream, which trims data to the bytes written.
            auto stream = std::make_unique<juce::MemoryOutputStream> (data, false);
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.release(), 44100.0, 1, 24, {}, 0));
            juce::AudioBuffer<float> impulse (1, 64);
            impulse.clear();
            impulse.setSample (0, 0, firstSample);
            writer->writeFromAudioSampleBuffer (impulse, 0, 64);
        }

        if (file.hasFileExtension ("snkIR"))
            file.replaceWithText (juce::Base64::toBase64 (data.getData(), data.getSize()));
        else
            file.replaceWithData (data.getData(), data.getSize());
    }

    struct CabLoaderFixture : ::testing::Test
    {
        void SetUp() override
        {
            // An unused name is picked, so files left by another run cannot add rows and upset the
            // counts.
            irs = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("irs", "");
            // This also creates irs itself, since createDirectory makes missing parent folders;
            // the files below need it to exist.
            irs.getChildFile ("Sub").createDirectory();
            writeImpulse (irs.getChildFile ("A Room.wav"), 0.5f);
            writeImpulse (irs.getChildFile ("B Hall.wav"), 0.25f);
            writeImpulse (irs.getChildFile ("C Box.snkIR"), 0.125f);
            irs.getChildFile ("Notes.txt").replaceWithText ("not an impulse");
            writeImpulse (irs.getChildFile ("Sub/D Far.wav"), 0.1f);

            for (auto* c : { &channelA, &channelB })
            {
                c->prepare (44100.0);
                c->setImpulseFolder (irs.getFullPathName());
            }
        }

        void TearDown() override
        {
            // The browsers go before the folder, so none is left showing files that are being
            // deleted.
            listA.reset();
            listB.reset();
            irs.deleteRecursively();
        }

        // Returns a browser that is ready for use: it has a size, so rows get components that can
        // be clicked, and its rows have been waited for. The caller owns it; parent only refers to
        // it, and a component leaves its parent when it is destroyed.
        std::unique_ptr<sonderik::SK_CabLoaderList> makeList (Z9300CabChannel& channel)
        {
            auto list = std::make_unique<sonderik::SK_CabLoaderList> (channel);
            list->setRootFolder (irs.getFullPathName());
            list->setBounds (0, 0, 520, 396);
            parent.addAndMakeVisible (*list);
            waitForRows (*list);
            return list;
        }

        static void waitForRows (sonderik::SK_CabLoaderList& list)
        {
            // Polls up to 200 times for 10 ms, about two seconds in all, and returns without a
            // failure if no row came, so the test's own checks have to notice that.
            for (int i = 0; i < 200; ++i)
            {
                pumpMessages (10);
                if (list.getFileList()->getModel()->getNumRows() > 0)
                    break;
            }
            // The loop stops at the first row; this gives the remaining entries time to arrive.
            pumpMessages (30);
        }

        // The row showing the named entry.
        static int rowOf (sonderik::SK_CabLoaderList& list, const juce::String& name)
        {
            // Selects each row in turn and asks the browser for the name of the selected file. The
            // search therefore moves the selection: it ends on the row that was found, or on the
            // last row when the result is -1.
            auto* box = list.getFileList();

            for (int row = 0; row < box->getModel()->getNumRows(); ++row)
            {
                box->selectRow (row);
                if (list.browser->getDisplayComponent()->getSelectedFile (0).getFileName() == name)
                    return row;
            }

            return -1;
        }

        static void click (sonderik::SK_CabLoaderList& list, int row)
        {
            // A row without a component, such as one scrolled out of view, gives null. ASSERT_NE
            // then leaves only this helper: the failure is recorded, but the calling test runs on.
            auto* item = list.getFileList()->getComponentForRowNumber (row);
            ASSERT_NE (item, nullptr);
            item->mouseDown (widget_tests::mouseEvent (*item, widget_tests::leftButton));
            pumpMessages (20);
        }

        juce::File irs;
        juce::Component parent;
        Z9300CabChannel channelA, channelB;
        // Declared after the channels and parent they use, so they are also destroyed before them.
        std::unique_ptr<sonderik::SK_CabLoaderList> listA, listB;
    };
}

TEST_F (CabLoaderFixture, ListsImpulseFilesAndFoldersOnly)
{
    parent.setBounds (0, 0, 600, 400);
    listA = makeList (channelA);

    EXPECT_EQ (listA->getFileList()->getModel()->getNumRows(), 4);   // Sub, A, B, C
    EXPECT_EQ (rowOf (*listA, "Notes.txt"), -1);
    EXPECT_GE (rowOf (*listA, "C Box.snkIR"), 0);
    EXPECT_EQ (listA->getFileList()->getRowHeight(), 40);
}

TEST_F (CabLoaderFixture, AClickLoadsIntoThatChannelOnly)
{
    parent.setBounds (0, 0, 600, 400);
    listA = makeList (channelA);
    listB = makeList (channelB);

    click (*listA, rowOf (*listA, "B Hall.wav"));
    EXPECT_EQ (channelA.getImpulseFile(), irs.getChildFile ("B Hall.wav").getFullPathName());
    EXPECT_TRUE (channelB.getImpulseFile().isEmpty());

    // The second click takes the snkIR file, so the Base64 form is loaded too, and both channels
    // are checked again to catch a load that reaches the wrong one.
    click (*listB, rowOf (*listB, "C Box.snkIR"));
    EXPECT_EQ (channelB.getImpulseFile(), irs.getChildFile ("C Box.snkIR").getFullPathName());
    EXPECT_EQ (channelA.getImpulseFile(), irs.getChildFile ("B Hall.wav").getFullPathName());

    // A folder loads nothing.
    click (*listA, rowOf (*listA, "Sub"));
    EXPECT_EQ (channelA.getImpulseFile(), irs.getChildFile ("B Hall.wav").getFullPathName());
}

TEST_F (CabLoaderFixture, ArrowKeysAndButtonsMoveAndLoadOtherKeysPassOn)
{
    parent.setBounds (0, 0, 600, 400);
    listA = makeList (channelA);

    // From A Room, Down has to move to B Hall and load it, then selectAdjacent goes on to C Box
    // and back. The steps rely on the impulses being listed by name.
    listA->getFileList()->selectRow (rowOf (*listA, "A Room.wav"));
    EXPECT_TRUE (listA->keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_EQ (channelA.getImpulseFile(), irs.getChildFile ("B Hall.wav").getFullPathName());

    listA->selectAdjacent (true);
    EXPECT_EQ (channelA.getImpulseFile(), irs.getChildFile ("C Box.snkIR").getFullPathName());

    listA->selectAdjacent (false);
    EXPECT_EQ (channelA.getImpulseFile(), irs.getChildFile ("B Hall.wav").getFullPathName());

    // A key for which keyPressed returns false is offered to the parent components, so claiming
    // one of these would keep it from the rest of the window.
    for (auto key : { juce::KeyPress (juce::KeyPress::leftKey), juce::KeyPress (juce::KeyPress::returnKey),
                      juce::KeyPress ('a'), juce::KeyPress (juce::KeyPress::pageDownKey) })
        EXPECT_FALSE (listA->keyPressed (key)) << key.getTextDescription();

    EXPECT_TRUE (channelB.getImpulseFile().isEmpty());

    // A hidden browser ignores the page's buttons.
    listA->setVisible (false);
    // If the hidden list still acted, this step would go from B Hall to C Box and load it.
    listA->selectAdjacent (true);
    EXPECT_EQ (channelA.getImpulseFile(), irs.getChildFile ("B Hall.wav").getFullPathName());
}

TEST_F (CabLoaderFixture, FollowsTheChannelAndHomeReturnsToTheImpulseFolder)
{
    parent.setBounds (0, 0, 600, 400);
    listA = makeList (channelA);

    // A file loaded by other means (state, preset) elsewhere.
    channelA.loadImpulseResponse (irs.getChildFile ("Sub/D Far.wav").getFullPathName());
    // A load from outside leaves the flag set until a browser has shown the file.
    ASSERT_TRUE (channelA.impulseChanged);

    // While hidden, the sync has to leave both the folder and the flag alone, so that the change
    // is still pending when the list is shown again.
    listA->setVisible (false);
    listA->syncToCurrentFile();
    EXPECT_EQ (listA->browser->getRoot(), irs);
    EXPECT_TRUE (channelA.impulseChanged);

    listA->setVisible (true);
    listA->syncToCurrentFile();
    EXPECT_EQ (listA->browser->getRoot(), irs.getChildFile ("Sub"));
    EXPECT_FALSE (channelA.impulseChanged);

    listA->showImpulseFolder();
    EXPECT_EQ (listA->browser->getRoot(), irs);
    EXPECT_FALSE (channelA.impulseChanged);

    // A current file that has gone leaves everything as it is.
    const auto gone = irs.getChildFile ("Gone.wav");
    // The copy exists just long enough to be loaded; deleting it leaves the channel with a path
    // that points to nothing.
    ASSERT_TRUE (irs.getChildFile ("B Hall.wav").copyFileTo (gone));
    ASSERT_TRUE (channelA.loadImpulseResponse (gone.getFullPathName()));
    ASSERT_TRUE (gone.deleteFile());
    ASSERT_TRUE (channelA.impulseChanged);
    listA->syncToCurrentFile();
    EXPECT_EQ (listA->browser->getRoot(), irs);
    EXPECT_TRUE (channelA.impulseChanged);

    // A new browser starts where the channel's file is, then goes to the folder the window gives.
    channelA.loadImpulseResponse (irs.getChildFile ("Sub/D Far.wav").getFullPathName());
    listA.reset();
    EXPECT_TRUE (channelA.impulseChanged);
    // Neither setRootFolder nor message pumping comes before the check, so the constructor alone
    // has to set the root.
    sonderik::SK_CabLoaderList fresh (channelA);
    EXPECT_EQ (fresh.browser->getRoot(), irs.getChildFile ("Sub"));
}

TEST_F (CabLoaderFixture, SizeAndDateColumnsOnlyOnWideFileRows)
{
    parent.setBounds (0, 0, 600, 400);
    listA = makeList (channelA);
    auto& display = *listA->browser->getDisplayComponent();

    // Ink in the size column (x 0.7 w .. 0.8 w - 16), for a file and a folder row.
    auto inkInSizeColumn = [&] (int width, bool folder)
    {
        // The image starts fully transparent, so a pixel with alpha above zero was drawn by the
        // row.
        juce::Image image (juce::Image::ARGB, width, 40, true);
        {
            juce::Graphics g (image);
            // The name is empty and the row is not selected, so neither a name nor a highlight can
            // put ink in the column.
            listA->lookAndFeel.drawFileBrowserRow (g, width, 40, {}, "", nullptr, "123 KB", "1 Jan 2026",
                                                   folder, false, 0, display);
        }
        // At width 1000 this scans x from 700 up to, but not including, 784; at width 900 from 630
        // up to 704.
        const int from = juce::roundToInt (width * 0.7f), to = juce::roundToInt (width * 0.8f) - 16;
        int ink = 0;
        for (int x = from; x < to; ++x)
            for (int y = 0; y < 40; ++y)
                ink += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
        return ink;
    };

    EXPECT_GT (inkInSizeColumn (1000, false), 0);
    EXPECT_EQ (inkInSizeColumn (900, false), 0);
    EXPECT_EQ (inkInSizeColumn (1000, true), 0);
}

// The selected row reads as the others do: its name is drawn in a colour that
// stands out from the highlight, not only its icon.
TEST_F (CabLoaderFixture, SelectedRowShowsItsNameOnTheHighlight)
{
    parent.setBounds (0, 0, 600, 400);
    listA = makeList (channelA);
    auto& display = *listA->browser->getDisplayComponent();
    // The display is handed out as a DirectoryContentsDisplayComponent, which has no findColour;
    // the cast reaches its Component side and gives null if there is none.
    auto* list = dynamic_cast<juce::Component*> (&display);
    ASSERT_NE (list, nullptr);

    // Pixels of the name area that differ clearly from the row's own fill.
    auto namePixels = [&] (bool selected, juce::Colour fill)
    {
        juce::Image image (juce::Image::ARGB, 500, 40, true);
        {
            juce::Graphics g (image);
            g.fillAll (fill);
            listA->lookAndFeel.drawFileBrowserRow (g, 500, 40, irs.getChildFile ("B Hall.wav"), "B Hall.wav", nullptr,
                                                   "1 KB", "today", false, selected, 0, display);
        }

        // A selected row is measured against the fill blended with the highlight. Against the
        // plain fill, the highlight itself could be counted as part of the name.
        const auto expected = selected ? fill.overlaidWith (list->findColour (juce::DirectoryContentsDisplayComponent::highlightColourId))
                                       : fill;
        int count = 0;

        for (int y = 0; y < 40; ++y)
            for (int x = 40; x < 480; ++x)
            {
                const auto p = image.getPixelAt (x, y);
                const auto difference = std::abs (p.getRed() - expected.getRed()) + std::abs (p.getGreen() - expected.getGreen())
                                        + std::abs (p.getBlue() - expected.getBlue());
                // Adds up the differences of the three channels, so faint text edges are left out:
                // 30 in each channel makes 90 and is not counted, 50 in each makes 150 and is.
                count += difference > 120 ? 1 : 0;
            }

        return count;
    };

    const auto page = juce::Colour (0xff202020);
    const auto unselected = namePixels (false, page);
    const auto selected = namePixels (true, page);

    // The unselected row is the yardstick, so it must show a real amount of text first. With 400
    // pixels there, the selected row needs at least 201.
    ASSERT_GT (unselected, 50);
    EXPECT_GT (selected, unselected / 2);
}

// A folder link back into the listed folder or a parent is not offered (it
// would lead round in a circle), and a huge folder lists a bounded number of
// entries.
TEST_F (CabLoaderFixture, LinksBackAreHiddenAndHugeFoldersAreCut)
{
    // The object is the target and the argument is the link: Loop points to irs itself and Up to
    // its parent, while Sub link points to a sibling folder, which makes no circle and has to stay
    // listed.
    ASSERT_TRUE (irs.createSymbolicLink (irs.getChildFile ("Loop"), true));
    ASSERT_TRUE (irs.getParentDirectory().createSymbolicLink (irs.getChildFile ("Up"), true));
    ASSERT_TRUE (irs.getChildFile ("Sub").createSymbolicLink (irs.getChildFile ("Sub link"), true));

    const auto many = irs.getChildFile ("Many");
    many.createDirectory();
    // The number has to exceed getMaxEntries; with a higher limit, the wait for that many rows
    // further down could not succeed.
    for (int i = 0; i < 2600; ++i)
        many.getChildFile ("ir" + juce::String (i) + ".wav").create();

    parent.setBounds (0, 0, 600, 400);
    listA = makeList (channelA);
    pumpMessages (200);

    EXPECT_EQ (rowOf (*listA, "Loop"), -1);
    EXPECT_EQ (rowOf (*listA, "Up"), -1);
    EXPECT_GE (rowOf (*listA, "Sub link"), 0);
    EXPECT_GE (rowOf (*listA, "Sub"), 0);

    listA->setRootFolder (many.getFullPathName());
    auto* contents = listA->getFileList()->getModel();
    ASSERT_TRUE (sktest::pumpUntil ([&] { return contents->getNumRows() >= listA->fileFilter.getMaxEntries(); }, 20000));
    // Pumping on after the limit is reached gives surplus entries time to show up, so the check
    // proves that the list stops there and does not just pass through that number.
    pumpMessages (300);
    EXPECT_EQ (contents->getNumRows(), listA->fileFilter.getMaxEntries());
}
