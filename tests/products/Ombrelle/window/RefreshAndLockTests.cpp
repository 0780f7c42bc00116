// Ombrelle window: the 50 ms refresh, knob gestures, captions and locks.
#include "OmbrelleWindowFixture.h"
#include "OmbrelleWindowLayout.h"

using namespace widget_tests;
namespace P = OmbrelleParameters;
namespace L = OmbrelleWindowLayout;

// Values go in through setValue, which does not notify listeners, one refresh carries them to the
// controls, and a listener on the processor shows whether the refresh sent anything back.
TEST_F (OmbrelleWindowFixture, EveryControlFollowsHostAutomationWithinOneTickWithoutTellingTheHost)
{
    openEditor();
    auto& w = window();
    w.refreshFromProcessor();

    HostCalls host;
    processor->addListener (&host);

    // The host sets values (setValue without notification), then one tick.
    // On the rate knobs' grid of 1/22, so every knob can show it exactly.
    for (const auto& row : L::knobs)
        param (row.parameter).setValue (6.0f / 22.0f);
    for (int index : L::footerKnobParameters)
        param (index).setValue (0.7f);
    setPlain (P::GMODE, 2.0f);
    setPlain (P::GFTYPE, 4.0f);
    setPlain (P::LFOW, 7.0f);
    setPlain (P::LFOD, 12.0f);
    setPlain (P::LFO2W, 1.0f);
    setPlain (P::LFO2D, 16.0f);
    setPlain (P::RNDDST1, 3.0f);
    setPlain (P::RNDDST2, 9.0f);
    setPlain (P::CHTYPE, 7.0f);
    setPlain (P::GPSP, 5.0f);
    param (P::HQ).setValue (1.0f);
    param (P::GSMP).setValue (1.0f);
    param (P::LEGMODE).setValue (1.0f);
    param (P::LFOU).setValue (1.0f);
    param (P::LFO2U).setValue (1.0f);
    param (P::GFRZSW).setValue (1.0f);
    param (P::GFRZ).setValue (0.0f);

    w.refreshFromProcessor();

    for (int i = 0; i < L::numKnobs; ++i)
        EXPECT_FLOAT_EQ ((float) w.knobs[i]->getValue(), param (L::knobs[i].parameter).getValue()) << L::knobs[i].name;
    for (auto* knob : w.colourKnobs)
        EXPECT_FLOAT_EQ ((float) knob->getValue(), 0.7f);

    // Each id is the plain value set above plus one, because a JUCE ComboBox keeps id 0 for no
    // selection: GMODE 2 gives id 3, LFO2D 16 gives id 17.
    const std::pair<const char*, int> menuIds[] = {
        { "modeMenu", 3 }, { "filterMenu", 5 }, { "lfoMenu", 8 }, { "lfoDestMenu", 13 }, { "lfo2Menu", 2 },
        { "lfo2DestMenu", 17 }, { "rand1Menu", 4 }, { "rand2Menu", 10 }, { "chordMenu", 8 }, { "grainPitchScaleMenu", 6 },
    };
    for (auto [name, id] : menuIds)
        EXPECT_EQ (findAs<juce::ComboBox> (name)->getSelectedId(), id) << name;

    for (auto* name : { "hqButton", "stretchModeButton", "legacyModeButton" })
        EXPECT_TRUE (findAs<juce::Button> (name)->getToggleState()) << name;
    for (auto* sw : w.imageSwitches)
        EXPECT_TRUE (sw->getToggleState());

    // A control updated with notification would run its callback, write the value back like a
    // user's edit and mark the preset as modified; these checks would catch that.
    EXPECT_EQ (host.changes, 0);
    EXPECT_EQ (host.gestures, 0);
    EXPECT_FALSE (processor->getSettings().presetModified);
    // The listener is a local object and the processor outlives the test body, so it has to be
    // detached before the scope ends.
    processor->removeListener (&host);
}

TEST_F (OmbrelleWindowFixture, InATempoFreezeModeTheSwitchFollowsTheEngine)
{
    openEditor();
    auto& w = window();
    auto& sw = *w.freezeSwitch;

    // The switch parameter is applied first: it sets freeze mode itself.
    param (P::GFRZSW).setValue (1.0f);
    setPlain (P::GFRZ, 3.0f);
    ASSERT_GE (processor->current.freezeMode, 2);
    // The engine is switched directly although GFRZSW was set to 1, so the two disagree and an off
    // switch can only come from the engine.
    processor->getEngine().setFreeze (false);
    w.refreshFromProcessor();
    EXPECT_FALSE (sw.getToggleState());

    processor->getEngine().setFreeze (true);
    w.refreshFromProcessor();
    EXPECT_TRUE (sw.getToggleState());

    // Freeze mode 0: the switch shows "GFRZSW".
    param (P::GFRZ).setValue (0.0f);
    param (P::GFRZSW).setValue (0.0f);
    processor->getEngine().setFreeze (true);
    w.refreshFromProcessor();
    EXPECT_FALSE (sw.getToggleState());
}

TEST_F (OmbrelleWindowFixture, AKnobDragIsOneGesturePairAndMarksThePresetAtItsStart)
{
    openEditor();
    auto* knob = findAs<juce::Slider> ("grainSizeSlider");
    ParameterCalls calls (param (P::GSIZE));
    HostCalls host;
    processor->addListener (&host);

    window().sliderDragStarted (knob);
    // Checked before a value has changed, so the mark has to come from the start of the drag.
    EXPECT_TRUE (presetShownModified());
    // Synchronous notification runs the listeners inside the call, so the counts are final without
    // a message loop. The two values differ because a JUCE slider ignores being set to the value
    // it already has.
    knob->setValue (0.2, juce::sendNotificationSync);
    knob->setValue (0.4, juce::sendNotificationSync);
    window().sliderDragEnded (knob);

    EXPECT_EQ (calls.begins, 1);
    EXPECT_EQ (calls.ends, 1);
    EXPECT_EQ (calls.values, 2);
    EXPECT_FLOAT_EQ (param (P::GSIZE).getValue(), 0.4f);
    EXPECT_EQ (host.changes, 2);
    processor->removeListener (&host);
}

TEST_F (OmbrelleWindowFixture, AWheelStepOnMixShowsItsValueThenTheCaptionAgain)
{
    openEditor();
    auto& w = window();
    auto& mix = *w.mixKnob;
    w.refreshFromProcessor();
    EXPECT_EQ (w.mixLabel.getText(), "MIX");

    // A negative deltaY turns the knob down; the check after it confirms that Mix went below its
    // top value of 1.0, otherwise there might be no change to show.
    const juce::MouseWheelDetails wheel { 0.0f, -0.25f, false, false, false };
    mix.mouseWheelMove (mouseEvent (mix), wheel);
    ASSERT_LT (param (P::MIX).getValue(), 1.0f);

    w.refreshFromProcessor();
    EXPECT_EQ (w.mixLabel.getText(), param (P::MIX).getText (param (P::MIX).getValue(), 2));
    EXPECT_TRUE (w.mixLabel.getText().endsWith (" %")) << w.mixLabel.getText();

    // About 300 ms after the last step the caption comes back.
    EXPECT_TRUE (sktest::pumpUntil ([&] { w.refreshFromProcessor(); return w.mixLabel.getText() == "MIX"; }, 1000));
    EXPECT_EQ (w.inputLabel.getText(), "INPUT");
    EXPECT_EQ (w.outputLabel.getText(), "OUTPUT");
}

TEST_F (OmbrelleWindowFixture, AutomatingFilterRandomnessChangesNoControl)
{
    openEditor();
    auto& w = window();
    w.refreshFromProcessor();
    const auto before = render (w);
    param (P::GFRAND).setValue (0.9f);
    w.refreshFromProcessor();
    const auto after = render (w);

    int differing = 0;
    // Every seventh pixel in both directions is compared, 119 rows by 302 columns; the rows above
    // 100 are left out.
    for (int y = 100; y < 932; y += 7)
        for (int x = 0; x < 2112; x += 7)
            differing += before.getPixelAt (x, y) != after.getPixelAt (x, y) ? 1 : 0;
    EXPECT_EQ (differing, 0);
}

//==============================================================================
TEST_F (OmbrelleWindowFixture, ALockReachesTheProcessorWithinATickAndSurvivesReopening)
{
    openEditor();
    auto& w = window();

    // The lock flag sits in a different place for each kind of control: on the context menu's
    // parameter for a film strip knob, on the knob itself for the mix knob, on the parameter for
    // an image switch. The refresh gathers them into lockTable.
    auto* knob = findAs<sonderik::FilmStripKnob> ("chordDecaySlider");
    knob->contextMenu->getParameter()->locked = true;
    w.mixKnob->isLocked = true;
    w.imageSwitches[1]->parameter->locked = true;
    w.refreshFromProcessor();

    EXPECT_EQ (processor->lockTable[P::CHDEC], 1);
    EXPECT_EQ (processor->lockTable[P::MIX], 1);
    EXPECT_EQ (processor->lockTable[P::LFOU], 1);
    EXPECT_EQ (processor->lockTable[P::GSIZE], 0);

    // Destroying the editor takes its window with it, so w and knob must not be used after this;
    // the locks have to come back from the processor.
    editor.reset();
    openEditor();
    auto& reopened = window();
    EXPECT_TRUE (reopened.mixKnob->isLocked);
    EXPECT_TRUE (findAs<sonderik::FilmStripKnob> ("chordDecaySlider")->contextMenu->getParameter()->locked);
    EXPECT_FALSE (findAs<sonderik::FilmStripKnob> ("grainSizeSlider")->contextMenu->getParameter()->locked);
    // A refresh copies the window's flags into the table, so a reopened window that had not
    // restored them would clear the locks here.
    reopened.refreshFromProcessor();
    EXPECT_EQ (processor->lockTable[P::CHDEC], 1);
    EXPECT_EQ (processor->lockTable[P::MIX], 1);
}

TEST_F (OmbrelleWindowFixture, UnlockAllClearsEveryLock)
{
    openEditor();
    auto& w = window();

    for (auto* knob : w.filmStripKnobs)
        knob->contextMenu->getParameter()->locked = true;
    for (auto* knob : w.colourKnobs)
        knob->isLocked = true;
    for (auto* sw : w.imageSwitches)
        sw->parameter->locked = true;
    w.refreshFromProcessor();
    // Proves that the locks arrived; with an empty table the checks for zero below would pass
    // without testing anything.
    ASSERT_EQ (processor->lockTable[P::RMIX], 1);

    // "Unlock All" from one knob's context menu (a colour knob's works the same).
    w.filmStripKnobs[4]->contextMenu->unlockAllRequested = true;
    w.refreshFromProcessor();
    w.refreshFromProcessor();

    for (auto* knob : w.filmStripKnobs)
        EXPECT_FALSE (knob->contextMenu->getParameter()->locked) << knob->getName();
    for (auto* knob : w.colourKnobs)
        EXPECT_FALSE (knob->isLocked);
    for (auto* sw : w.imageSwitches)
        EXPECT_FALSE (sw->parameter->locked);
    for (int i = 0; i < P::count; ++i)
        EXPECT_EQ (processor->lockTable[(size_t) i], 0) << i;

    // The request comes from a different knob than the locked one, so it has to reach across
    // controls. The request flag must be dropped in the same tick, or later ticks would unlock
    // again.
    w.colourKnobs[0]->isLocked = true;
    w.colourKnobs[2]->unlockAllRequested = true;
    w.refreshFromProcessor();
    EXPECT_FALSE (w.colourKnobs[0]->isLocked);
    EXPECT_FALSE (w.colourKnobs[2]->unlockAllRequested);
}
