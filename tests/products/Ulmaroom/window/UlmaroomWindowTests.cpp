// The Ulmaroom window in the library's editor frame: layout, captions, the
// value line, randomize, gestures, the logo menu, locks and preset faults.
#include "UlmaroomWindowFixture.h"

#include "BinaryData.h"
#include "UlmaroomWindowLayout.h"

#include <map>
#include <set>

namespace P = UlmaroomParameters;
namespace L = UlmaroomWindowLayout;
using widget_tests::pumpMessages;

namespace
{
    struct Bounds { const char* what; int x, y, w, h; };

    // Goes from caption text to image file name in the layout table, then from file name to
    // embedded resource. If either step finds nothing the result is a null image.
    juce::Image picture (const char* name)
    {
        for (const auto& c : L::captionPictures)
            if (juce::String (c.text) == name)
                for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
                    if (juce::String (BinaryData::originalFilenames[i]) == c.image)
                    {
                        int size = 0;
                        auto* data = BinaryData::getNamedResource (BinaryData::namedResourceList[i], size);
                        // Image comparison looks at shared pixel data, not at the pixels' values,
                        // so the tests rely on the cache returning the same image for the same
                        // resource.
                        return juce::ImageCache::getFromMemory (data, size);
                    }

        return {};
    }
}

TEST_F (UlmaroomWindowFixture, ChildrenSitAtTheirDesignBounds)
{
    openEditor();
    auto& w = window();

    const Bounds expected[] = {
        { "preDelaySlider", 600, 226, 107, 103 },   { "diffusionSlider", 788, 226, 107, 103 },
        { "timeSlider", 978, 226, 107, 103 },       { "modulationSlider", 1166, 226, 107, 103 },
        { "toneSlider", 600, 448, 107, 103 },       { "param1Slider", 788, 448, 107, 103 },
        { "param2Slider", 978, 448, 107, 103 },     { "mixSlider", 1166, 448, 107, 103 },
        { "activeSwitch", 118, 648, 142, 228 },     { "freezeSwitch", 582, 648, 142, 228 },
        { "limiterSwitch", 1046, 648, 142, 228 },
        { "algoLabel", 58, 248, 200, 34 },          { "algoMenu", 258, 248, 200, 34 },
        { "paramLabel", 58, 286, 400, 34 },         { "logoMenu", 24, 24, 206, 58 },
        { "presetMenu", 425, 14, 450, 54 },         { "randButton", 263, 14, 54, 54 },
        { "resetButton", 317, 14, 54, 54 },         { "prevButton", 371, 14, 54, 54 },
        { "nextButton", 875, 14, 54, 54 },          { "saveButton", 929, 14, 54, 54 },
        { "delButton", 983, 14, 54, 54 },           { "pluginVersion", 32, 342, 452, 32 },
        { "param1CaptionImage", 782, 556, 121, 37 }, { "param2CaptionImage", 972, 556, 120, 37 },
        { "Plugin BG", 0, 0, 1300, 896 },
    };

    // The switches and caption pictures are reached through the window's members; everything else
    // is searched by component name among the direct children, where the first match wins.
    auto find = [&w] (const juce::String& name) -> juce::Component*
    {
        if (name == "activeSwitch")        return w.switches[0];
        if (name == "freezeSwitch")        return w.switches[1];
        if (name == "limiterSwitch")       return w.switches[2];
        if (name == "param1CaptionImage")  return &w.param1CaptionImage;
        if (name == "param2CaptionImage")  return &w.param2CaptionImage;

        for (auto* child : w.getChildren())
            if (child->getName() == name)
                return child;

        return nullptr;
    };

    for (const auto& e : expected)
    {
        auto* c = find (e.what);
        // A fatal check, since a name that is not found gives a null pointer that the next line
        // would dereference.
        ASSERT_NE (c, nullptr) << e.what;
        EXPECT_EQ (c->getBounds(), juce::Rectangle<int> (e.x, e.y, e.w, e.h)) << e.what;
    }

    // The window keeps its design size; the editor scales it.
    EXPECT_EQ (w.getBounds(), juce::Rectangle<int> (0, 0, 1300, 896));
    // Half of the 1300 x 896 design size, which is why the transform's scale is 0.5.
    EXPECT_EQ (editor->getWidth(), 650);
    EXPECT_EQ (editor->getHeight(), 448);
    EXPECT_FLOAT_EQ (w.getTransform().mat00, 0.5f);

    // 975 / 1300 and 672 / 896 are both 0.75, so the aspect ratio holds and the scale is exact.
    editor->setSize (975, 672);
    EXPECT_FLOAT_EQ (w.getTransform().mat00, 0.75f);
    // The resize also reaches the processor, which outlives the editor and hands the size to the
    // next one.
    EXPECT_EQ (processor->currentWidth, 975);
}

TEST_F (UlmaroomWindowFixture, CaptionsFollowTheAlgorithmFromEverySourceWithinOneRefresh)
{
    openEditor();
    auto& w = window();

    struct Row { int algorithm; const char* menuText; const char* caption1; const char* picture1; const char* caption2; const char* picture2; };
    const Row rows[] = {
        { P::room,    "ROOM",    "SIZE: ",     "SIZE",     "LF CUT: ",   "LF CUT" },
        { P::hall,    "HALL",    "MID GAIN: ", "MID GAIN", "LF CUT: ",   "LF CUT" },
        { P::plate1,  "PLATE 1", "MID GAIN: ", "MID GAIN", "LF CUT: ",   "LF CUT" },
        { P::plate2,  "PLATE 2", "MID GAIN: ", "MID GAIN", "LF CUT: ",   "LF CUT" },
        { P::springy, "SPRINGY", "CHIRP: ",    "CHIRP",    "LF CUT: ",   "LF CUT" },
        { P::glass,   "GLASS",   "MID GAIN: ", "MID GAIN", "LF CUT: ",   "LF CUT" },
        { P::flow,    "FLOW",    "BLOOM: ",    "BLOOM",    "LF CUT: ",   "LF CUT" },
        { P::shimmer, "SHIMMER", "PITCH A: ",  "PITCH A",  "PITCH B: ",  "PITCH B" },
        { P::bode,    "BODE",    "FREQ: ",     "FREQ",     "BAND MIX: ", "BAND MIX" },
        { P::formant, "FORMANT", "FORMANT: ",  "FORMANT",  "PEAK: ",     "PEAK" },
        { P::roomB,   "ROOM B",  "SIZE: ",     "SIZE",     "LF CUT: ",   "LF CUT" },
    };

    // Checks both caption texts, both pictures and the menu text together; the source name in the
    // message tells which route broke.
    auto expectCaptions = [&] (const Row& r, const char* source)
    {
        EXPECT_EQ (w.param1Caption, r.caption1) << source << " " << r.menuText;
        EXPECT_EQ (w.param2Caption, r.caption2) << source << " " << r.menuText;
        EXPECT_TRUE (w.param1CaptionImage.getImage() == picture (r.picture1)) << source << " " << r.menuText;
        EXPECT_TRUE (w.param2CaptionImage.getImage() == picture (r.picture2)) << source << " " << r.menuText;
        EXPECT_EQ (w.algoMenu.getText(), r.menuText) << source;
    };

    // Between rows the window starts from another algorithm, so every row is a change.
    auto startElsewhere = [&] (const Row& r)
    {
        // Formant is the usual starting point. Its own row starts from Shimmer, as it would
        // otherwise involve no change.
        setAlgorithm (r.algorithm == P::formant ? P::shimmer : P::formant);
        refresh();
    };

    juce::File preset (juce::File (presetsPath).getChildFile ("Algo.skp"));

    for (const auto& r : rows)
    {
        // The algorithm menu: the item's ID carries the choice, not its position.
        startElsewhere (r);
        // A ComboBox reserves ID 0 for no selection, so each item's ID is its algorithm index plus
        // one.
        w.algoMenu.setSelectedId (r.algorithm + 1, juce::sendNotificationSync);
        EXPECT_EQ (processor->getAlgorithmIndex(), r.algorithm);
        refresh();
        expectCaptions (r, "menu");

        // The host.
        startElsewhere (r);
        // Unlike setAlgorithm, this notifies listeners, as a change arriving from the host would.
        param (P::ALGO).setValueNotifyingHost (param (P::ALGO).toNormalised ((float) r.algorithm));
        refresh();
        expectCaptions (r, "host");

        // A preset.
        setAlgorithm (r.algorithm);
        // The order matters: the file is written while the row's algorithm is set, then the window
        // is moved away, so the load has to bring the algorithm back.
        ASSERT_TRUE (processor->savePresetFile (preset));
        startElsewhere (r);
        ASSERT_TRUE (processor->loadPresetFile (preset));
        refresh();
        expectCaptions (r, "preset");
    }

    // Randomize lands on one of the eleven; the captions are that one's.
    for (int i = 0; i < 40; ++i)
    {
        // triggerClick posts a message instead of clicking at once, so the queue must be pumped
        // before the result is read.
        w.randButton->triggerClick();
        pumpMessages (5);
        refresh();
        const int a = processor->getAlgorithmIndex();
        ASSERT_TRUE (juce::isPositiveAndBelow (a, (int) P::numAlgorithms));
        // The row is found by its algorithm value, so this search does not depend on the table's
        // order.
        const auto* row = std::find_if (std::begin (rows), std::end (rows), [a] (const Row& r) { return r.algorithm == a; });
        ASSERT_NE (row, std::end (rows));
        expectCaptions (*row, "randomize");
    }

    // A value beyond the eleven never reaches the captions: either the
    // parameter keeps it to the eleven, or the captions stay as they were.
    setAlgorithm (P::bode);
    refresh();
    param (P::ALGO).setValue (param (P::ALGO).toNormalised (57.0f));
    refresh();
    const int a = processor->getAlgorithmIndex();
    // If the parameter accepts 57 the captions must still be Bode's. That fallback uses P::bode as
    // a position in the table, so the rows must stay in the order of the enumerators.
    const auto& expected = juce::isPositiveAndBelow (a, (int) P::numAlgorithms)
                               ? *std::find_if (std::begin (rows), std::end (rows), [a] (const Row& r) { return r.algorithm == a; })
                               : rows[(size_t) P::bode];
    EXPECT_EQ (w.param1Caption, expected.caption1);
    EXPECT_EQ (w.param2Caption, expected.caption2);
    EXPECT_TRUE (w.param1CaptionImage.getImage() == picture (expected.picture1));
}

TEST_F (UlmaroomWindowFixture, ValueLineShowsTheHoveredKnobOverTheLastChangedOne)
{
    openEditor();
    auto& w = window();
    refresh();
    // Nothing is hovered and the fixture set the last changed index to -1, so there is no value to
    // show.
    EXPECT_TRUE (w.paramLabel.getText().isEmpty()) << w.paramLabel.getText();

    // Drag Time, let go and leave: the line keeps Time with its current text.
    setAlgorithm (P::bode);
    auto* time = w.knobs[2];
    auto& rtime = param (P::RTIME);
    // These three calls stand for a whole mouse drag: gesture start, value change, gesture end.
    w.sliderDragStarted (time);
    time->setValue (0.7, juce::sendNotificationSync);
    w.sliderDragEnded (time);
    refresh();
    // The expected text is asked from the parameter, so the test checks which value is shown
    // without fixing how it is formatted.
    EXPECT_EQ (w.paramLabel.getText(), "TIME: " + rtime.getText (rtime.getValue(), 100));
    // "TIME: " alone is 6 characters, so a longer line proves that a value follows the caption.
    EXPECT_TRUE (w.paramLabel.getText().length() > 6);

    // Hovering Param 2 under Bode wins over the last changed knob.
    auto* param2 = w.knobs[6];
    // The event goes to the window but names the knob as its component, which is how the window
    // knows what is hovered.
    w.mouseEnter (widget_tests::mouseEvent (*param2));
    refresh();
    auto& p2 = param (P::PARAM2);
    EXPECT_EQ (w.paramLabel.getText(), "BAND MIX: " + p2.getText (p2.getValue(), 100));

    w.mouseExit (widget_tests::mouseEvent (*param2));
    refresh();
    EXPECT_TRUE (w.paramLabel.getText().startsWith ("TIME: "));
    // Leaving the knob must clear the hovered ID; otherwise the line would never fall back to the
    // last changed parameter.
    EXPECT_TRUE (w.getHoveredParameterID().isEmpty());

    // Every knob names its own parameter.
    const char* captions[] = { "PRE DEL: ", "DIFFUSE: ", "TIME: ", "MOD: ", "TONE: ", "FREQ: ", "BAND MIX: ", "MIX: " };
    // Bode is still selected, so knobs 5 and 6 must read FREQ and BAND MIX. Each pass ends with an
    // exit, so no hover carries over to the next knob.
    for (int i = 0; i < 8; ++i)
    {
        w.mouseEnter (widget_tests::mouseEvent (*w.knobs[i]));
        refresh();
        EXPECT_TRUE (w.paramLabel.getText().startsWith (captions[i])) << w.paramLabel.getText();
        w.mouseExit (widget_tests::mouseEvent (*w.knobs[i]));
    }
}

TEST_F (UlmaroomWindowFixture, RandomizeLeavesSwitchesHqAndLockedParametersAlone)
{
    openEditor();
    auto& w = window();

    // The first four must survive without a lock; TONE and MIX are held only by the locks set
    // below.
    const int untouched[] = { P::HQ, P::ACTIVE, P::FREEZE, P::LIMIT, P::TONE, P::MIX };
    processor->lockFlags[(size_t) P::TONE] = true;
    processor->lockFlags[(size_t) P::MIX] = true;
    // The flags were written straight into the processor's table, and this call carries them over
    // to the controls and their parameters.
    w.syncControlLocks();
    param (P::HQ).setValue (1.0f);
    param (P::FREEZE).setValue (1.0f);
    param (P::LIMIT).setValue (0.0f);
    // Stale text is planted so that the empty line expected at the end proves randomize cleared
    // it.
    w.paramLabel.setText ("TIME: 1.3 s", juce::dontSendNotification);

    std::map<int, float> before;
    for (int i : untouched)
        before[i] = param (i).getValue();

    std::set<int> algorithms;
    for (int i = 0; i < 60; ++i)
    {
        w.randButton->triggerClick();
        pumpMessages (2);

        // Checked after every click and for exact equality, so a value that moved and later came
        // back would still be caught.
        for (int u : untouched)
            ASSERT_EQ (param (u).getValue(), before[u]) << P::table[(size_t) u].id;

        algorithms.insert (processor->getAlgorithmIndex());
        ASSERT_TRUE (juce::isPositiveAndBelow (processor->getAlgorithmIndex(), (int) P::numAlgorithms));
    }

    // Sixty even draws from eleven algorithms give more than five different ones almost surely,
    // while a stuck choice would give one.
    EXPECT_GT (algorithms.size(), 5u);
    EXPECT_TRUE (processor->getSettings().presetModified);
    EXPECT_TRUE (w.presetMenu.getText().endsWith ("*"));
    EXPECT_TRUE (w.paramLabel.getText().isEmpty());
}

TEST_F (UlmaroomWindowFixture, SwitchClickIsOneGestureAndAKnobDragMarksThePreset)
{
    openEditor();
    auto& w = window();

    for (int s = 0; s < 3; ++s)
    {
        const int index = L::switches[(size_t) s].parameter;
        // The counter lives for one switch only and leaves the parameter's listener list when the
        // pass ends.
        GestureCounter counter (param (index));
        const float first = param (index).getValue();

        w.switches[s]->triggerClick();
        pumpMessages (5);
        EXPECT_NE (param (index).getValue(), first);
        EXPECT_EQ (counter.begins, 1);
        EXPECT_EQ (counter.ends, 1);

        // A second click must bring back the exact first value. The counts run on, so one gesture
        // per click means 2 and 2 here.
        w.switches[s]->triggerClick();
        pumpMessages (5);
        EXPECT_EQ (param (index).getValue(), first);
        EXPECT_EQ (counter.begins, 2);
        EXPECT_EQ (counter.ends, 2);

        refresh();
        // After a refresh the button follows the parameter, with values above 0.5 meaning on.
        EXPECT_EQ (w.switches[s]->getToggleState(), first > 0.5f);
    }

    // The mark exists twice, as the processor's flag and as the menu's star. Both are cleared so
    // that only the drag can set them again.
    processor->getSettings().presetModified = false;
    w.presetMenu.setModified (false);
    GestureCounter counter (param (P::DIFF));
    w.sliderDragStarted (w.knobs[1]);
    w.knobs[1]->setValue (0.33, juce::sendNotificationSync);
    w.sliderDragEnded (w.knobs[1]);
    EXPECT_NEAR (param (P::DIFF).getValue(), 0.33f, 1.0e-6f);
    EXPECT_EQ (counter.begins, 1);
    EXPECT_EQ (counter.ends, 1);
    EXPECT_TRUE (processor->getSettings().presetModified);
    EXPECT_TRUE (w.presetMenu.getText().endsWith ("*"));
}

TEST_F (UlmaroomWindowFixture, LogoMenuItemsWorkTwiceAndSizesKeepTheTopLeftCorner)
{
    openEditor (true);
    auto& w = window();
    // An uneven position away from the origin, so a resize that moved the editor would show in the
    // bounds checked below.
    editor->setTopLeftPosition (37, 41);

    // The menu has to fall back to ID 0 after each choice. A ComboBox ignores a repeated selection
    // of its current ID, so otherwise the same item would not work a second time.
    auto choose = [&] (int id)
    {
        w.logoMenu.setSelectedId (id, juce::sendNotificationSync);
        pumpMessages (20);
        EXPECT_EQ (w.logoMenu.getSelectedId(), 0) << id;
    };

    for (int round = 0; round < 2; ++round)
    {
        // Cleared in each round, so the count of 6 belongs to this round alone.
        pages.clear();
        for (int id : { 1, 2, 100, 101, 102, 103 })
            choose (id);
        EXPECT_EQ (pages.size(), 6) << pages.joinIntoString (" ");
        EXPECT_TRUE (pages.contains (SK_ProductWindow::manualUrl));

        // Hidden first, so the box can only be visible because item 4 opened it in this round.
        w.aboutBox.setVisible (false);
        choose (4);
        EXPECT_TRUE (w.aboutBox.isVisible());

        choose (5);
        EXPECT_TRUE (w.settingsWindow->window.isVisible());
        w.settingsWindow->window.setVisible (false);

        // The sizes are a third, a half and three quarters of 1300 x 896. A third is 433.33 x
        // 298.67, and both numbers are cut to whole pixels, giving 433 x 298.
        const std::pair<int, juce::Rectangle<int>> sizes[] = {
            { 203, { 37, 41, 433, 298 } }, { 204, { 37, 41, 650, 448 } }, { 205, { 37, 41, 975, 672 } },
        };
        for (const auto& [id, bounds] : sizes)
        {
            choose (id);
            EXPECT_EQ (editor->getBounds(), bounds) << id;
        }

        choose (999);
        EXPECT_TRUE (w.layoutEditing);
        // A component keeps its alpha in 8 bits, so 0.5 comes back about 0.002 off; the full 1.0
        // checked after leaving edit mode is exact.
        for (auto* k : w.knobs)     EXPECT_NEAR (k->getAlpha(), 0.5f, 0.005f);
        for (auto* s : w.switches)  EXPECT_NEAR (s->getAlpha(), 0.5f, 0.005f);
        EXPECT_TRUE (w.param1CaptionImage.layoutEditable);
        EXPECT_NEAR (w.param2CaptionImage.getAlpha(), 0.5f, 0.005f);

        // The same item switches layout editing off again.
        choose (999);
        EXPECT_FALSE (w.layoutEditing);
        for (auto* k : w.knobs)     EXPECT_EQ (k->getAlpha(), 1.0f);
        EXPECT_FALSE (w.param2CaptionImage.layoutEditable);
    }
}

TEST_F (UlmaroomWindowFixture, EditIsOfferedOnlyWhenAllowed)
{
    openEditor();
    auto hasEdit = [this]
    {
        // The second argument makes the iterator enter submenus, so the item is found wherever it
        // sits.
        for (juce::PopupMenu::MenuItemIterator it (*window().logoMenu.getRootMenu(), true); it.next();)
            if (it.getItem().itemID == 999)
                return true;
        return false;
    };

    EXPECT_FALSE (hasEdit());
    window().layoutEditAllowed = true;
    // The items are made when the menu is populated, so the changed flag needs a rebuild to show.
    window().populateLogoMenu();
    EXPECT_TRUE (hasEdit());
}

TEST_F (UlmaroomWindowFixture, UnlockAllClearsEveryControlThenTheLockTable)
{
    openEditor();
    auto& w = window();

    for (int i : { P::PRED, P::DIFF, P::MIX, P::FREEZE, P::LIMIT })
        processor->lockFlags[(size_t) i] = true;
    w.syncControlLocks();
    // Confirms that the sync reached the parameter itself; without it the unlock checks below
    // could pass with nothing ever locked.
    EXPECT_TRUE (param (P::MIX).locked);

    // Values from 100 up stand for switches and smaller ones for knobs, so 101 is switches[1].
    const int sources[] = { 0, 7, 100 + 1 };   // a knob, another knob, a switch
    for (int source : sources)
    {
        auto* menu = source >= 100 ? w.switches[source - 100]->contextMenu.get() : w.knobs[source]->contextMenu.get();
        ASSERT_NE (menu, nullptr);
        // Sets the request on one control's menu; the window acts on it during its next refresh,
        // whichever control it came from.
        menu->unlockAllRequested = true;

        refresh();
        for (auto* k : w.knobs)     EXPECT_FALSE (k->contextMenu->getParameter()->locked);
        for (auto* s : w.switches)  EXPECT_FALSE (s->contextMenu->getParameter()->locked);

        // The processor's table is checked only after this second refresh, since the controls are
        // unlocked first and the table follows from them.
        refresh();
        for (bool locked : processor->lockFlags)
            EXPECT_FALSE (locked);

        // Locks a knob and a switch again, so the next source has something to clear.
        for (int i : { P::PRED, P::FREEZE })
            processor->lockFlags[(size_t) i] = true;
        w.syncControlLocks();
    }
}

TEST_F (UlmaroomWindowFixture, AFailedPresetChoiceKeepsTheSoundTheNameAndTheIndex)
{
    openEditor();
    auto& w = window();

    juce::File folder (presetsPath);
    // Well-formed XML with the wrong root element, so the file can be read but is not a preset.
    folder.getChildFile ("Broken.skp").replaceWithText ("<NotAPreset/>");
    // The file was written after the editor opened, so the menu must scan the folder again before
    // it can offer it.
    w.presetMenu.scanFolder (presetsPath);
    w.syncPresetMenu();
    pumpMessages (30);

    // The state is recorded after the scan and sync, so the later comparisons show only what the
    // failed choice did.
    const int loaded = (int) processor->currentPresetIndex;
    const auto name = processor->getCurrentPresetName();
    const float mix = param (P::MIX).getValue();
    const int broken = w.presetMenu.indexOfPreset ("Broken");
    ASSERT_GE (broken, 0);

    w.presetMenu.selectPreset (broken);
    // Loading finishes later, so the test waits up to five seconds for the message. A timeout is
    // caught by the message count below.
    sktest::pumpUntil ([&] { return messages.size() > 0; }, 5000);

    EXPECT_EQ ((int) processor->currentPresetIndex, loaded);
    EXPECT_EQ (processor->getCurrentPresetName(), name);
    EXPECT_EQ (param (P::MIX).getValue(), mix);
    // The menu moved to the broken entry when it was chosen, so it has to go back to the loaded
    // one.
    EXPECT_EQ (w.presetMenu.currentIndex, loaded);
    EXPECT_TRUE (w.presetMenu.getText().startsWith (name)) << w.presetMenu.getText();
    ASSERT_EQ (messages.size(), 1);
    EXPECT_TRUE (messages[0].contains ("Broken"));

    // A good one still loads.
    w.presetMenu.selectPreset (w.presetMenu.indexOfPreset ("Big Hall"));
    // The wait watches the preset name, and its result is the check: false means the load did not
    // finish in time.
    EXPECT_TRUE (sktest::pumpUntil ([&] { return processor->getCurrentPresetName() == "Big Hall"; }, 5000));
    // 0.8 was stored in SetUp while the live mix was 0.5, so this value can only come from the
    // file.
    EXPECT_NEAR (param (P::MIX).getValue(), 0.8f, 1.0e-6f);
}

TEST_F (UlmaroomWindowFixture, ResetClearsTheMarkOnlyWhenThePresetWasReloaded)
{
    openEditor();
    auto& w = window();
    w.presetMenu.selectPreset (w.presetMenu.indexOfPreset ("Big Hall"));
    ASSERT_TRUE (sktest::pumpUntil ([&] { return processor->getCurrentPresetName() == "Big Hall"; }, 5000));

    // Moves the mix away from the stored 0.8, so a reload and an untouched value look different.
    param (P::MIX).setValueNotifyingHost (0.1f);
    processor->getSettings().presetModified = true;
    w.presetMenu.setModified (true);

    // Cancel changes nothing.
    w.resetButton->triggerClick();
    pumpMessages (10);
    // The click only asks. Nothing may happen until answer runs the parked callback.
    ASSERT_EQ (questions.size(), 1);
    answer (false);
    EXPECT_TRUE (processor->getSettings().presetModified);
    EXPECT_FLOAT_EQ (param (P::MIX).getValue(), 0.1f);

    // OK reloads and clears the mark.
    w.resetButton->triggerClick();
    pumpMessages (10);
    answer (true);
    EXPECT_FALSE (processor->getSettings().presetModified);
    EXPECT_NEAR (param (P::MIX).getValue(), 0.8f, 1.0e-6f);
    // An exact match, so the star must be gone as well.
    EXPECT_EQ (w.presetMenu.getText(), "Big Hall");

    // With the file gone nothing is reloaded, so the mark stays and the user is told.
    param (P::MIX).setValueNotifyingHost (0.1f);
    processor->getSettings().presetModified = true;
    w.presetMenu.setModified (true);
    // The file still exists here but has the wrong root element; the case of a deleted file
    // follows further down.
    juce::File (presetsPath).getChildFile ("Big Hall.skp").replaceWithText ("<Other_Preset/>");

    w.resetButton->triggerClick();
    pumpMessages (10);
    answer (true);
    EXPECT_TRUE (processor->getSettings().presetModified);
    EXPECT_TRUE (w.presetMenu.getText().endsWith ("*"));
    EXPECT_FLOAT_EQ (param (P::MIX).getValue(), 0.1f);
    ASSERT_EQ (messages.size(), 1);
    EXPECT_TRUE (messages[0].contains ("Big Hall"));

    juce::File (presetsPath).getChildFile ("Big Hall.skp").deleteFile();
    w.resetButton->triggerClick();
    pumpMessages (10);
    answer (true);
    EXPECT_TRUE (processor->getSettings().presetModified);
    // The deleted file brings a second message, and the mark is still set from before.
    EXPECT_EQ (messages.size(), 2);
}

TEST_F (UlmaroomWindowFixture, SavedGuiSizeOpensTheNextEditor)
{
    openEditor();
    editor->setSize (800, 551);
    // Switched off before the editor closes, so the next one has only the size held by the
    // processor to go by.
    processor->getSettings().guiSizeSaved = false;
    editor.reset();

    openEditor();
    EXPECT_EQ (editor->getWidth(), 800);    // the processor's size, without the saved one

    processor->getSettings().guiSizeSaved = true;
    editor->setSize (975, 672);
    editor.reset();
    // The processor's own size is overwritten, so 975 x 672 can only come from the saved settings.
    processor->currentWidth = 650;
    processor->currentHeight = 448;

    openEditor();
    EXPECT_EQ (editor->getWidth(), 975);
    EXPECT_EQ (editor->getHeight(), 672);
}

TEST_F (UlmaroomWindowFixture, OnlyAWindowBuiltRightAfterItsProcessorResyncsThePresetMenu)
{
    // Judged right after construction, before the editor's refresh timer can
    // run, and by the processor's age, which a loaded machine may stretch.
    const auto ageBefore = processor->getMillisecondsSinceCreation();
    // Built directly because openEditor pumps messages, which could let a refresh clear the flag
    // before it is read.
    editor = std::make_unique<UlmaroomAudioProcessorEditor> (*processor);
    const auto ageAfter = processor->getMillisecondsSinceCreation();

    // The window was built at some moment between the two ages. Below 500 ms afterwards it was
    // surely young, and from 500 ms on beforehand surely old; if the limit was crossed in between,
    // neither result is demanded.
    if (ageAfter < 500)
    {
        EXPECT_TRUE (window().processorJustCreated);
    }
    else if (ageBefore >= 500)
    {
        EXPECT_FALSE (window().processorJustCreated);
    }

    refresh();
    // The first refresh uses the flag up, so the resync happens once.
    EXPECT_FALSE (window().processorJustCreated);
    editor.reset();

    // 520 ms takes the processor past the 500 ms limit, so a window opened now must not count as
    // built with it.
    juce::Thread::sleep (520);
    openEditor();
    EXPECT_FALSE (window().processorJustCreated);
}
