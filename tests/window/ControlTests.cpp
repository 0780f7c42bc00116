/*
 * Checks how the window's controls pass changes on to the processor's parameters, preset mark and
 * lock table, and where the bars are placed. The window tests open a window on the fixture's
 * processor, act on a control through its handlers or by direct calls, and compare what the
 * processor holds with what the window shows. HostRecorder listens to the processor where gestures
 * matter and is removed before it goes out of scope. Locks travel both ways: a new window reads
 * the table, and refreshFromProcessor brings the controls' locks back into it.
 */
#include "WindowTestFixture.h"

using widget_tests::pumpMessages;
using widget_tests::mouseEvent;

namespace
{
    // Records what the host would see of gestures and values.
    struct HostRecorder : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override  { changes.add (index); }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override        {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { begins.add (index); }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override   { ends.add (index); }
        // Parameter indices in order of arrival with repeats kept, so a second gesture shows up as
        // an extra entry.
        juce::Array<int> changes, begins, ends;
    };

    // Plays a press, moves in steps of 10 pixels and a release at half the slider's height. The
    // last move may fall short of toX: from 5 to 90 the moves are at 5, 15 and so on to 85, and
    // the release is at 90.
    void drag (juce::Slider& slider, float fromX, float toX)
    {
        const float y = (float) slider.getHeight() / 2.0f;
        slider.mouseDown (mouseEvent (slider, widget_tests::leftButton, 1, juce::Point<float> (fromX, y)));

        for (float x = fromX; x <= toX; x += 10.0f)
        {
            auto e = mouseEvent (slider, widget_tests::leftButton, 1, juce::Point<float> (x, y));
            // Each event carries its own x as the press position, so the slider can see movement
            // only by comparing positions between calls.
            slider.mouseDrag (e.withNewPosition (juce::Point<float> (x, y)));
        }

        slider.mouseUp (mouseEvent (slider, widget_tests::leftButton, 1, juce::Point<float> (toX, y)));
    }
}

//==============================================================================
TEST_F (WindowFixture, SliderDragGivesOneGesturePairAndSetsTheMark)
{
    writePreset ("Clean");
    openWindow();
    window->presetMenu->selectPreset (0);
    pumpMessages (50);

    HostRecorder host;
    processor.addListener (&host);
    auto* knob = window->knobList[0];
    // No real button is held during the test, so the knob is told that the left one is down.
    knob->currentModifiers = [] { return widget_tests::leftButton; };

    drag (*knob, 10.0f, 150.0f);
    pumpMessages (30);

    const int index = processor.drive->getParameterIndex();
    // The whole drag has to be a single gesture, however many value changes lie between its begin
    // and its end.
    EXPECT_EQ (host.begins, juce::Array<int> ({ index }));
    EXPECT_EQ (host.ends, juce::Array<int> ({ index }));
    EXPECT_GT (host.changes.size(), 1);
    // The knob's value is compared with the normalised parameter value directly, without a
    // conversion.
    EXPECT_NEAR (processor.drive->getValue(), (float) knob->getValue(), 1e-6f);
    EXPECT_TRUE (processor.getSettings().presetModified);
    EXPECT_EQ (window->presetMenu->getText(), "Clean*");
    processor.removeListener (&host);
}

TEST_F (WindowFixture, ASliderWithoutParameterOnlyMarksThePreset)
{
    writePreset ("Clean");
    openWindow();
    window->presetMenu->selectPreset (0);
    pumpMessages (50);
    HostRecorder host;
    processor.addListener (&host);

    int sectionMarks = 0;
    // Takes the place of the window's own callback to count calls. One is expected for the whole
    // drag, not one for each of its nine moves.
    window->showSectionModifiedMarks = [&] { ++sectionMarks; };
    auto& slider = *window->productControls->freeSlider;
    const float before = processor.drive->getValue();

    drag (slider, 5.0f, 90.0f);
    pumpMessages (30);

    // The slider has no parameter, so the host must see nothing; drive is read before and after to
    // show that no other value was moved instead.
    EXPECT_TRUE (host.begins.isEmpty());
    EXPECT_TRUE (host.changes.isEmpty());
    EXPECT_EQ (processor.drive->getValue(), before);
    EXPECT_TRUE (processor.getSettings().presetModified);
    EXPECT_EQ (window->presetMenu->getText(), "Clean*");
    EXPECT_EQ (sectionMarks, 1);
    processor.removeListener (&host);
}

TEST_F (WindowFixture, InAndOutCaptionsShowTheValueOnlyWhileDragging)
{
    openWindow();
    auto& knob = *window->inKnob;

    // The listener method is called by hand, so the caption enters its value state without a
    // mouse.
    window->sliderDragStarted (&knob);
    EXPECT_EQ (window->inCaption->getText(), processor.gain->getText (processor.gain->getValue(), 2));

    // The synchronous notification runs the listeners before setValue returns, so the caption can
    // be read at once without pumping. The top of the range, 1.0, reads as 24.0 dB.
    knob.setValue (1.0, juce::sendNotificationSync);
    EXPECT_EQ (window->inCaption->getText(), "24.0 dB");
    EXPECT_FLOAT_EQ (processor.gain->getValue(), 1.0f);
    EXPECT_EQ (window->outCaption->getText(), "OUT");

    window->sliderDragEnded (&knob);
    EXPECT_EQ (window->inCaption->getText(), "IN");
}

TEST_F (WindowFixture, ToggleThroughSetParameterFromUIIsOneGesture)
{
    openWindow();
    HostRecorder host;
    processor.addListener (&host);

    auto& button = *window->productControls->hqSwitch;
    window->showPage (1);
    // triggerClick only posts the click; the switch toggles while the messages below are pumped.
    button.triggerClick();
    pumpMessages (50);

    const int index = processor.hq->getParameterIndex();
    EXPECT_EQ (host.begins, juce::Array<int> ({ index }));
    EXPECT_EQ (host.ends, juce::Array<int> ({ index }));
    EXPECT_EQ (host.changes, juce::Array<int> ({ index }));
    EXPECT_EQ (processor.hq->getValue(), 1.0f);
    EXPECT_TRUE (processor.getSettings().presetModified);
    processor.removeListener (&host);
}

TEST (WindowHelpers, SetParameterAsGestureSendsOnePairWithoutMarking)
{
    WindowTestProcessor processor;
    HostRecorder host;
    processor.addListener (&host);
    // Works on a bare processor without a window. It wraps the change in one gesture but leaves
    // presetModified alone, whereas the control tests above expect the mark to be set.
    setParameterAsGesture (*processor.drive, 0.75f);
    EXPECT_EQ (host.begins.size(), 1);
    EXPECT_EQ (host.ends.size(), 1);
    EXPECT_FLOAT_EQ (processor.drive->getValue(), 0.75f);
    EXPECT_FALSE (processor.getSettings().presetModified);
    processor.removeListener (&host);
}

//==============================================================================
TEST_F (WindowFixture, LocksFollowTheTableIntoANewWindowAndBack)
{
    const int drive = processor.drive->getParameterIndex();
    const int gain = processor.gain->getParameterIndex();
    const int hq = processor.hq->getParameterIndex();

    // The table is indexed by parameter index. The three entries cover a knob and a button, which
    // keep their lock in a context menu, and a colour knob, which keeps it in isLocked.
    processor.parameterLocks[(size_t) drive] = true;
    processor.parameterLocks[(size_t) gain] = true;
    processor.parameterLocks[(size_t) hq] = true;
    openWindow();

    // Table -> controls at construction.
    EXPECT_TRUE (window->knobList[0]->contextMenu->isParameterLocked());
    EXPECT_TRUE (window->buttonList[0]->contextMenu->isParameterLocked());
    EXPECT_TRUE (window->inKnob->isLocked);

    // Controls -> table on the refresh: a lock toggled in a context menu.
    sonderik::SK_ControlContextualMenu::menuCallback (sonderik::SK_ControlContextualMenu::lockItem,
                                                      window->buttonList[0]->contextMenu.get());
    // The unlocked state has to win over the table's old entry, and drive has to stay locked, so
    // only the toggled control may change.
    window->refreshFromProcessor();
    EXPECT_FALSE (processor.parameterLocks[(size_t) hq]);
    EXPECT_TRUE (processor.parameterLocks[(size_t) drive]);

    // "Unlock All" from any control clears every control and then the table.
    sonderik::SK_ControlContextualMenu::menuCallback (sonderik::SK_ControlContextualMenu::unlockAllItem,
                                                      window->knobList[0]->contextMenu.get());
    window->refreshFromProcessor();
    EXPECT_FALSE (window->knobList[0]->contextMenu->isParameterLocked());
    // The request has to be cleared once it is served; left set, it would wipe newly made locks on
    // the next refresh.
    EXPECT_FALSE (window->knobList[0]->contextMenu->unlockAllRequested);
    EXPECT_FALSE (window->inKnob->isLocked);
    for (bool locked : processor.parameterLocks)
        EXPECT_FALSE (locked);

    // A colour knob's own request does the same.
    window->inKnob->isLocked = true;
    window->inKnob->unlockAllRequested = true;
    window->refreshFromProcessor();
    EXPECT_FALSE (window->inKnob->isLocked);
    EXPECT_FALSE (processor.parameterLocks[(size_t) gain]);

    // A new window shows the table as it stands.
    processor.parameterLocks[(size_t) gain] = true;
    // No refresh may come between setting the table and closing this window: its knob is still
    // unlocked, and that state would be copied over the new entry.
    window.reset();
    openWindow();
    EXPECT_TRUE (window->inKnob->isLocked);
    EXPECT_FALSE (window->knobList[0]->contextMenu->isParameterLocked());
}

//==============================================================================
TEST_F (WindowFixture, BarsSitAtTheirDesignCoordinates)
{
    openWindow();
    auto& w = *window;

    struct Case { const juce::Component* c; juce::Rectangle<int> bounds; };
    // Bounds are x, y, width and height within the parent. The section buttons are 120 apart (658
    // + 5 * 120 = 1258), and each caption shares its control's centre: IN has 503 + 55 = 538 + 20
    // = 558.
    const Case cases[] = {
        { w.presetMenu.get(),   { 735, 12, 450, 54 } },
        { w.logoMenu.get(),     { 20, 20, 206, 58 } },
        { w.prevButton.get(),   { 681, 12, 54, 54 } },
        { w.nextButton.get(),   { 1185, 12, 54, 54 } },
        { w.saveButton.get(),   { 1239, 12, 54, 54 } },
        { w.delButton.get(),    { 1293, 12, 54, 54 } },
        { w.resetButton.get(),  { 627, 12, 54, 54 } },
        { w.randButton.get(),   { 573, 12, 54, 54 } },
        { w.hqButton.get(),     { 519, 10, 54, 54 } },
        { w.pluginVersion.get(), { 1387, 12, 496, 54 } },
        { w.inKnob.get(),       { 538, 1016, 40, 40 } },
        { w.sectionButtons[0],  { 658, 1016, 40, 40 } },
        { w.sectionButtons[5],  { 1258, 1016, 40, 40 } },
        { w.outKnob.get(),      { 1378, 1016, 40, 40 } },
        { w.audioSettingsButton.get(), { 20, 1016, 40, 40 } },
        { w.inCaption,          { 503, 968, 110, 40 } },
        { w.sectionCaptions[2], { 822, 968, 192, 40 } },
        { w.outCaption,         { 1343, 968, 110, 40 } },
        { w.aboutComponent.get(), { 0, 0, 1920, 1080 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.c->getBounds(), c.bounds) << c.c->getName();

    // The joining line runs from the IN knob to the OUT knob.
    auto image = widget_tests::render (w);
    // x 600 lies in the gap between the IN knob, which ends at 578, and the first section button
    // at 658. y 1035 is next to the knob's centre at 1036; y 1040 has to be clear of the line,
    // which limits its thickness.
    EXPECT_EQ (image.getPixelAt (600, 1035).getARGB(), 0xffdcdcdcu);
    EXPECT_NE (image.getPixelAt (600, 1040).getARGB(), 0xffdcdcdcu);
}

TEST (WindowHelpers, CentreVerticallyOnHalvesInIntegers)
{
    juce::Component reference, component;
    reference.setBounds (0, 1016, 40, 40);
    component.setBounds (7, 0, 30, 30);
    centreVerticallyOn (component, reference);
    EXPECT_EQ (component.getBounds(), juce::Rectangle<int> (7, 1021, 30, 30));

    component.setBounds (7, 0, 31, 31);
    centreVerticallyOn (component, reference);
    // The two heights are halved separately: 20 - 15 gives 1021. Halving the difference instead,
    // (40 - 31) / 2 = 4, would give 1020.
    EXPECT_EQ (component.getY(), 1016 + 20 - 15);
}
