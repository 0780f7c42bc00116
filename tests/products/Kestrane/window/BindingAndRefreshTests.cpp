/*
 * Opens the editor on a live processor and checks the link between knobs and parameters in both
 * directions. An edit on a knob must reach the host as one gesture and mark the preset as
 * modified, while a value arriving from outside must show on the visible page without sending
 * anything back. Most tests set parameters, choose a page, let the window refresh and then read
 * the controls, so the order of these steps matters. The refresh is either called directly or left
 * to the window's own timing by pumping messages. The lock tests also follow the flags between
 * parameters, knob menus and the processor's table.
 */
#include "KestraneWindowFixture.h"

using namespace KestraneParameters;
namespace P = KestraneParameters;
using widget_tests::mouseEvent;
using widget_tests::pumpMessages;

namespace
{
    // The order counts: the window's knobList is compared with these names index by index.
    const char* const mainIds[] = { "INPUT", "LFCUT", "HFCUT", "PREDLY", "DRY", "WET", "DECIM", "SHIMMER", "WIDTH", "SWELL",
                                    "ER12", "ER34", "ER56", "ER78", "ERMIX", "DIFF", "ECHO", "EFBK", "SMOOTH", "LFOW",
                                    "MODR", "MODAMT" };
}

TEST_F (KestraneWindowFixture, KnobDragIsOneGestureAndMarksThePresetAtItsStart)
{
    openEditor();
    HostRecorder host;
    processor->addListener (&host);

    auto* knob = findAs<juce::Slider> ("WET");
    ASSERT_NE (knob, nullptr);
    // The mark has to be clear beforehand, or the check after mouseDown would prove nothing.
    ASSERT_FALSE (processor->getSettings().presetModified);

    knob->mouseDown (mouseEvent (*knob, widget_tests::leftButton));
    EXPECT_EQ (host.begins, 1);
    EXPECT_TRUE (processor->getSettings().presetModified) << "marked at the start, before any value changes";
    EXPECT_TRUE (window().presetMenu->getText().endsWith ("*"));

    // Synchronous notification makes both changes arrive before the next line, inside the gesture
    // opened by mouseDown. Two changes are expected, but still one begin and one end.
    knob->setValue (0.8, juce::sendNotificationSync);
    knob->setValue (0.2, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (param (wet).getValue(), 0.2f);
    EXPECT_EQ (host.changes, 2);

    knob->mouseUp (mouseEvent (*knob, widget_tests::leftButton));
    EXPECT_EQ (host.begins, 1);
    EXPECT_EQ (host.ends, 1);

    // The recorder lives on the stack and the processor outlives it, so it has to be removed
    // before the test returns.
    processor->removeListener (&host);
}

TEST_F (KestraneWindowFixture, EveryKnobIsBoundToItsOwnParameter)
{
    openEditor();
    ASSERT_EQ (controls().knobParameters.size(), 54u);

    for (auto& [slider, parameter] : controls().knobParameters)
    {
        auto* p = dynamic_cast<SK_NewFloatParameter*> (parameter);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (slider->getName(), p->paramID);
        // The map holds const slider pointers while the lookup takes a plain one, hence the cast.
        // The lookup has to agree with the map for each of the 54 knobs.
        EXPECT_EQ (window().getParameterForComponent (const_cast<juce::Slider*> (slider)), parameter);
        // Knobs work on the normalised value, so their range is 0 to 1 whatever unit the parameter
        // shows.
        EXPECT_EQ (slider->getMinimum(), 0.0);
        EXPECT_EQ (slider->getMaximum(), 1.0);
    }

    EXPECT_EQ (window().getParameterForComponent (nullptr), nullptr);
}

TEST_F (KestraneWindowFixture, RefreshShowsOnlyTheCurrentPageAndNeverNotifies)
{
    openEditor();
    window().showPage (0);
    window().refreshFromProcessor();

    HostRecorder host;
    processor->addListener (&host);
    widget_tests::SliderCalls calls;

    for (auto& [slider, parameter] : controls().knobParameters)
        const_cast<juce::Slider*> (slider)->addListener (&calls);

    auto* er3 = findAs<juce::Slider> ("ER3S");
    auto* wet = findAs<juce::Slider> ("WET");
    // Kept for an exact comparison: a knob on a hidden page must not move at all.
    const double er3Before = er3->getValue();

    // Automation arrives while the main page is shown.
    param (er1Time + 2).setValue (0.9f);
    param (P::wet).setValue (0.7f);
    // Nothing calls refreshFromProcessor here, so the new wet value can only arrive through the
    // window's own periodic refresh.
    pumpMessages (130);

    EXPECT_FLOAT_EQ ((float) wet->getValue(), 0.7f);
    EXPECT_EQ (er3->getValue(), er3Before) << "a hidden page is left alone";

    window().showPage (1);
    // Switching the page does not update its knobs by itself. The 0.9 set earlier appears with the
    // next periodic refresh.
    EXPECT_EQ (er3->getValue(), er3Before);
    pumpMessages (130);
    EXPECT_FLOAT_EQ ((float) er3->getValue(), 0.9f);

    // Going through the four pages refreshes their knobs while both listeners are attached, so the
    // zero counts below cover more than the main page.
    for (int page = 0; page < 4; ++page)
    {
        window().showPage (page);
        window().refreshFromProcessor();
    }

    EXPECT_EQ (host.changes, 0);
    EXPECT_EQ (host.begins + host.ends, 0);
    EXPECT_EQ (calls.changes, 0);
    EXPECT_FALSE (processor->getSettings().presetModified);

    // The listener is a local object while the knobs belong to the open editor, so it is detached
    // before it goes out of scope.
    for (auto& [slider, parameter] : controls().knobParameters)
        const_cast<juce::Slider*> (slider)->removeListener (&calls);

    processor->removeListener (&host);
}

TEST_F (KestraneWindowFixture, RefreshShowsSwitchesEchoModeAndModulationOnTheirPages)
{
    openEditor();
    auto& c = controls();

    // Mute rows are two apart, so + 2 * 3 is the row behind tapMuteButtons[3].
    param (diff1Mute + 2 * 3).setValue (0.0f);
    param (diff1Mute + 2 * 5).setValue (0.5f);
    param (lfoRateMode).setValue (1.0f);
    param (modBoost).setValue (1.0f);
    param (echoMode).setValue (1.0f);       // Long

    window().showPage (2);
    window().refreshFromProcessor();
    EXPECT_FALSE (c.tapMuteButtons[3]->getToggleState());
    EXPECT_TRUE (c.tapMuteButtons[5]->getToggleState()) << "on whenever not exactly 0";
    EXPECT_TRUE (c.tapMuteButtons[0]->getToggleState());
    EXPECT_FALSE (c.modRateSyncButton->getToggleState()) << "not on the diffusion page";

    window().showPage (3);
    window().refreshFromProcessor();
    EXPECT_TRUE (c.modRateSyncButton->getToggleState());
    // Item ids start at 1, so mode 3 is shown as id 4.
    EXPECT_EQ (c.echoTimeMode.getSelectedId(), 4);

    // The sync button is kept up to date on the main page too, so clearing the mode has to show
    // there after a refresh.
    param (lfoRateMode).setValue (0.0f);
    window().showPage (0);
    window().refreshFromProcessor();
    EXPECT_FALSE (c.modRateSyncButton->getToggleState());
    EXPECT_TRUE (c.modBoostButton->getToggleState());
    EXPECT_EQ (c.echoTimeMode.getSelectedId(), 4);
    EXPECT_TRUE (c.echoTimeModeBg.isVisible());

    param (hq).setValue (1.0f);
    window().refreshFromProcessor();
    EXPECT_TRUE (window().hqButton->getToggleState());
}

TEST_F (KestraneWindowFixture, LockTableFollowsTheMainKnobsOnly)
{
    // Set before the editor opens, so that the window finds an existing lock in the table when it
    // is built.
    processor->parameterLocks[(size_t) param (echo).getParameterIndex()] = true;
    openEditor();

    ASSERT_EQ (window().knobList.size(), 22);

    for (int i = 0; i < 22; ++i)
        EXPECT_EQ (window().knobList[i]->getName(), mainIds[i]);

    // A new window takes its locks from the processor's table.
    EXPECT_TRUE (param (echo).locked);

    // Sets the flag on the parameter behind the menu and leaves the table alone. Copying it across
    // is the window's job, which the pumped messages below give it time to do.
    for (auto id : { "WET", "ER78", "MODAMT" })
        findAs<sonderik::FilmStripKnob> (id)->contextMenu->getParameter()->locked = true;

    // Locks on the detail knobs stay on their parameters but never reach the table.
    auto* tapKnob = findAs<sonderik::FilmStripKnob> ("ER2S");
    ASSERT_NE (tapKnob->contextMenu, nullptr);
    tapKnob->contextMenu->getParameter()->locked = true;

    pumpMessages (80);

    auto locked = [this] (int index) { return processor->parameterLocks[(size_t) param (index).getParameterIndex()]; };
    EXPECT_TRUE (locked (P::wet));
    EXPECT_TRUE (locked (er78));
    EXPECT_TRUE (locked (modAmount));
    EXPECT_TRUE (locked (echo));
    EXPECT_FALSE (locked (er1Time + 1));
    EXPECT_FALSE (locked (input));

    // "Unlock All" on one main knob clears the 22 within two ticks, not the tap lock.
    findAs<sonderik::FilmStripKnob> ("SMOOTH")->contextMenu->unlockAllRequested = true;
    // Two direct calls take the place of two timer ticks, so the result does not depend on timing.
    window().refreshFromProcessor();
    window().refreshFromProcessor();

    for (auto id : mainIds)
    {
        auto* knob = findAs<sonderik::FilmStripKnob> (id);
        EXPECT_FALSE (knob->contextMenu->getParameter()->locked) << id;
        EXPECT_FALSE (processor->parameterLocks[(size_t) knob->contextMenu->getParameter()->getParameterIndex()]) << id;
    }

    // The tap knob is not in knobList, so the unlock passes it by.
    EXPECT_TRUE (param (er1Time + 1).locked);

    // An unlock request outside the lock list is never looked at.
    findAs<sonderik::FilmStripKnob> ("WET")->contextMenu->getParameter()->locked = true;
    tapKnob->contextMenu->unlockAllRequested = true;
    // WET was locked again just above. Two refreshes would be enough to clear it if the request on
    // the tap knob counted.
    window().refreshFromProcessor();
    window().refreshFromProcessor();
    EXPECT_TRUE (locked (P::wet));
}

TEST_F (KestraneWindowFixture, OnlyTheMainKnobsOfferTheParameterMenu)
{
    openEditor();

    for (auto& [slider, parameter] : controls().knobParameters)
    {
        auto* knob = dynamic_cast<const sonderik::FilmStripKnob*> (slider);
        ASSERT_NE (knob, nullptr);
        const bool isMain = window().knobList.contains (const_cast<sonderik::FilmStripKnob*> (knob));
        // Detail knobs can have a contextMenu object as well, as ER2S does in the lock test, so it
        // is this flag that tells the two groups apart.
        EXPECT_EQ (knob->contextMenuEnabled, isMain) << knob->getName();
    }
}
