/*
 * Clicks the buttons and chooses from the menus of an open editor, then compares parameter values,
 * the gestures the host saw and the preset's modified mark. The controls differ in which of these
 * they touch, and the tests pin that down for each. Where a control asks for confirmation, the
 * fixture collects the question and the test replies with answer, so a click has to come before
 * its answer. Notices to the user are collected in messages. Preset files are written before the
 * editor opens, so that its menu can list them.
 */
#include "KestraneWindowFixture.h"

using namespace KestraneParameters;
using widget_tests::pumpMessages;

TEST_F (KestraneWindowFixture, TapMuteButtonTurnsOnlyAnExactZeroIntoOne)
{
    openEditor();
    window().showPage (2);
    auto& c = controls();

    struct Case { int tap; float before, after; };
    // The button compares with exactly 0 and allows no tolerance: 0 becomes 1, while 1, 0.5 and
    // even 0.000001 become 0.
    const Case cases[] = { { 0, 0.0f, 1.0f }, { 1, 1.0f, 0.0f }, { 2, 0.5f, 0.0f }, { 3, 1.0e-6f, 0.0f } };

    for (const auto& k : cases)
    {
        param (diff1Mute + 2 * k.tap).setValue (k.before);
        // A new recorder for each case starts the counts at zero, so one begin and one end belong
        // to this click alone.
        HostRecorder host;
        processor->addListener (&host);
        click (*c.tapMuteButtons[(size_t) k.tap]);
        processor->removeListener (&host);

        EXPECT_EQ (param (diff1Mute + 2 * k.tap).getValue(), k.after) << k.tap;
        EXPECT_EQ (host.begins, 1) << "a gesture, as any edit from the window";
        EXPECT_EQ (host.ends, 1);
    }

    EXPECT_TRUE (processor->getSettings().presetModified);
}

TEST_F (KestraneWindowFixture, EchoModeSelectorSetsTheModeQuietly)
{
    openEditor();
    auto& selector = controls().echoTimeMode;
    EXPECT_EQ (selector.getNumItems(), 4);

    HostRecorder host;
    processor->addListener (&host);

    // The selector writes id / 4, not the thirds at which the modes lie when set by number. Id 4
    // gives 1.0, which is mode 3.
    const float expected[] = { 0.25f, 0.5f, 0.75f, 1.0f };

    for (int id = 1; id <= 4; ++id)
    {
        selector.setSelectedId (id, juce::sendNotificationSync);
        EXPECT_FLOAT_EQ (param (echoMode).getValue(), expected[id - 1]) << id;
    }

    processor->removeListener (&host);
    // Unlike the mute buttons, the selector changes the parameter with no gesture, no change
    // message to the host and no modified mark.
    EXPECT_EQ (host.changes, 0);
    EXPECT_EQ (host.begins + host.ends, 0);
    EXPECT_FALSE (processor->getSettings().presetModified);

    // The caption shows the processor's mode.
    EXPECT_EQ (processor->echoMode.load(), 3);
    // Called directly so that the caption is brought up to date without waiting for a refresh.
    KestraneWindow::updateEchoModeImage (window());
    EXPECT_TRUE (controls().echoTimeModeBg.isVisible());
}

TEST_F (KestraneWindowFixture, HqNeverMarksThePresetWhileModRateMarksItThroughAGesture)
{
    openEditor();
    HostRecorder host;
    processor->addListener (&host);

    click (*window().hqButton);
    EXPECT_EQ (param (hq).getValue(), 1.0f);
    // The host is told about the new value even though the preset stays unmarked.
    EXPECT_EQ (host.changes, 1);
    EXPECT_FALSE (processor->getSettings().presetModified);
    click (*window().hqButton);
    EXPECT_EQ (param (hq).getValue(), 0.0f);
    EXPECT_FALSE (processor->getSettings().presetModified);

    click (*controls().modRateSyncButton);
    EXPECT_EQ (param (lfoRateMode).getValue(), 1.0f);
    EXPECT_EQ (processor->lfoRateMode.load(), 1);
    // The recorder has been counting since before the two HQ clicks, so a total of one begin also
    // shows that those opened no gesture.
    EXPECT_EQ (host.begins, 1);
    EXPECT_EQ (host.ends, 1);
    EXPECT_TRUE (processor->getSettings().presetModified);

    click (*controls().modRateSyncButton);
    EXPECT_EQ (processor->lfoRateMode.load(), 0);

    processor->removeListener (&host);
}

TEST_F (KestraneWindowFixture, RandomButtonKeepsItsRules)
{
    openEditor();

    // Values the random button must never touch.
    const int untouched[] = { input, lfCut, hfCut, preDelay, dry, wet, sampleRate, shimmer, width, swell,
                              eqLowFreq, eqLowGain, eqMidFreq, eqMidQ, eqMidGain, eqHighFreq, eqHighGain, eqGain, hq };
    for (int i : untouched)
        param (i).setValue (0.123f);

    // Locks do not protect against it.
    param (er12).locked = true;
    processor->parameterLocks[(size_t) param (er12).getParameterIndex()] = true;
    const float er12Before = param (er12).getValue();
    bool er12Changed = false;

    // The outcome is random, so many rounds are run to give a broken rule a fair chance to show.
    // The test cannot prove that a rare case never happens.
    for (int round = 0; round < 40; ++round)
    {
        click (*window().randButton);

        EXPECT_LT (processor->echoMode.load(), 3) << "never Long";
        EXPECT_LT (param (echoMode).getValue(), 1.0f);

        for (int n = 0; n < numDiffusers; ++n)
        {
            // Mutes have to be exactly 0 or 1. A value in between would show as "Muted" in the
            // parameter text while the window lights the button as on.
            const float v = param (diff1Mute + 2 * n).getValue();
            EXPECT_TRUE (v == 0.0f || v == 1.0f) << v;
        }

        const float boost = param (modBoost).getValue();
        EXPECT_TRUE (boost == 0.0f || boost == 1.0f) << boost;
        // Collected over the rounds, because a single one could happen to land on the old value.
        er12Changed = er12Changed || param (er12).getValue() != er12Before;
    }

    for (int i : untouched)
        EXPECT_FLOAT_EQ (param (i).getValue(), 0.123f) << param (i).paramID;

    EXPECT_TRUE (er12Changed);
    EXPECT_TRUE (processor->getSettings().presetModified);
}

TEST_F (KestraneWindowFixture, TapResetsRestoreDefaultsOnOkAndNothingOnCancel)
{
    openEditor();
    auto& c = controls();

    // Gives each tap in a group its own value, so a reset that reached the wrong tap would be
    // noticed. The third ER tap gets 0.03 and the third diffusion tap 0.06. The mutes are set to 0
    // to tell them from a restored default.
    auto scramble = [this]
    {
        for (int n = 0; n < numErTaps; ++n)
            param (er1Time + n).setValue (0.01f * (float) (n + 1));
        for (int n = 0; n < numDiffusers; ++n)
        {
            param (diff1Time + 2 * n).setValue (0.02f * (float) (n + 1));
            param (diff1Mute + 2 * n).setValue (0.0f);
        }
    };

    auto defaults = [this] (int index) { return param (index).getDefaultValue(); };

    struct Case { sonderik::SK_ImageButton* button; const char* title; };
    const Case cases[] = { { c.resetERTapsButton, "Reset ER taps" }, { c.resetDiffusionTapsButton, "Reset diffusion taps" } };

    for (const auto& k : cases)
    {
        // Run again for the second button, since the first pass has already put the ER taps back
        // to their defaults.
        scramble();
        // Emptied so that the size check below counts the question from this click and not those
        // of the previous case.
        questions.clear();
        click (*k.button);
        ASSERT_EQ (questions.size(), 1);
        EXPECT_TRUE (questions[0].startsWith (k.title));
        answer (false);

        for (int n = 0; n < numErTaps; ++n)
            EXPECT_FLOAT_EQ (param (er1Time + n).getValue(), 0.01f * (float) (n + 1));
        for (int n = 0; n < numDiffusers; ++n)
            EXPECT_FLOAT_EQ (param (diff1Time + 2 * n).getValue(), 0.02f * (float) (n + 1));

        // Cancel closed the first question, so the button is clicked again to get one that can be
        // answered with OK.
        click (*k.button);
        answer (true);

        // Tells which group should now hold defaults. The other group has to keep its scrambled
        // values, so each button is also checked for what it leaves alone.
        const bool er = k.button == c.resetERTapsButton;

        for (int n = 0; n < numErTaps; ++n)
            EXPECT_FLOAT_EQ (param (er1Time + n).getValue(), er ? defaults (er1Time + n) : 0.01f * (float) (n + 1));

        for (int n = 0; n < numDiffusers; ++n)
        {
            EXPECT_FLOAT_EQ (param (diff1Time + 2 * n).getValue(), er ? 0.02f * (float) (n + 1) : defaults (diff1Time + 2 * n));
            EXPECT_FLOAT_EQ (param (diff1Mute + 2 * n).getValue(), er ? 0.0f : defaults (diff1Mute + 2 * n));
        }
    }

    EXPECT_FALSE (processor->getSettings().presetModified) << "a tap reset leaves the mark alone";
}

TEST_F (KestraneWindowFixture, ChoosingTheCurrentPresetAgainLoadsNothing)
{
    // The value is set before each writePreset call because the file stores the processor's
    // present state: A holds 0.2 and B holds 0.9.
    param (wet).setValue (0.2f);
    writePreset ("A");
    param (wet).setValue (0.9f);
    writePreset ("B");
    openEditor();

    auto& menu = *window().presetMenu;
    const int a = menu.indexOfPreset ("A");
    ASSERT_GE (a, 0);

    // selectPreset is followed by a direct call to the change handler, so the load has finished
    // before the next line reads the value.
    menu.selectPreset (a);
    window().comboBoxChanged (&menu);
    EXPECT_FLOAT_EQ (param (wet).getValue(), 0.2f);
    EXPECT_EQ (processor->currentPresetIndex, (float) a);

    // Changed by hand, then the same item again: no reload.
    param (wet).setValue (0.5f);
    // A reload would bring back 0.2 from the file, so a value still at 0.5 shows that nothing was
    // loaded.
    window().comboBoxChanged (&menu);
    EXPECT_FLOAT_EQ (param (wet).getValue(), 0.5f);
}

TEST_F (KestraneWindowFixture, ResetClearsTheMarkOnlyWhenThePresetWasReloaded)
{
    param (wet).setValue (0.2f);
    const auto file = writePreset ("A");
    openEditor();

    auto& menu = *window().presetMenu;
    menu.selectPreset (menu.indexOfPreset ("A"));
    window().comboBoxChanged (&menu);

    // An edit, then OK: the file is reloaded and the mark cleared.
    auto* knob = findAs<juce::Slider> ("WET");
    // Edits through the knob, because setting the parameter directly does not mark the preset as
    // modified.
    knob->mouseDown (widget_tests::mouseEvent (*knob, widget_tests::leftButton));
    knob->setValue (0.7, juce::sendNotificationSync);
    knob->mouseUp (widget_tests::mouseEvent (*knob, widget_tests::leftButton));
    ASSERT_TRUE (processor->getSettings().presetModified);

    click (*window().resetButton);
    // Cancel is tried first, while the mark and the edited 0.7 are still there to be lost.
    answer (false);
    EXPECT_TRUE (processor->getSettings().presetModified) << "Cancel changes nothing";
    EXPECT_FLOAT_EQ (param (wet).getValue(), 0.7f);

    click (*window().resetButton);
    answer (true);
    EXPECT_FLOAT_EQ (param (wet).getValue(), 0.2f);
    EXPECT_FALSE (processor->getSettings().presetModified);
    EXPECT_FALSE (menu.getText().endsWith ("*"));
    EXPECT_TRUE (messages.isEmpty());

    // The file goes away: the edit stays marked and the user is told.
    param (wet).setValue (0.7f);
    // The reset above cleared the mark. This call sets it again in the way an edit from the window
    // does, which the plain setValue before it does not.
    window().setParameterFromUI (&param (wet), 0.7f);
    ASSERT_TRUE (file.deleteFile());

    click (*window().resetButton);
    answer (true);
    EXPECT_TRUE (processor->getSettings().presetModified);
    EXPECT_TRUE (menu.getText().endsWith ("*"));
    // A failed reload must not touch the values either: the edit stays at 0.7 and does not fall
    // back to a default.
    EXPECT_FLOAT_EQ (param (wet).getValue(), 0.7f);
    ASSERT_EQ (messages.size(), 1);
    EXPECT_TRUE (messages[0].contains ("could not be reloaded"));

    // A file that is there but not a Kestrane preset is no reload either.
    ASSERT_TRUE (file.replaceWithText ("<Something_Else/>"));
    // Cleared so that the count of one below belongs to this second failure.
    messages.clear();
    click (*window().resetButton);
    answer (true);
    EXPECT_TRUE (processor->getSettings().presetModified);
    EXPECT_EQ (messages.size(), 1);
}

TEST_F (KestraneWindowFixture, LogoMenuOpensTheKestranePages)
{
    openEditor();
    juce::StringArray opened;
    // Replaces the opener with one that records the address, so no browser is started. It holds a
    // reference to the local list and is valid only while this test runs.
    window().openWebPage = [&opened] (const juce::URL& url) { opened.add (url.toString (false)); };

    auto& logoMenu = *findAs<juce::ComboBox> ("logoMenu");

    for (int id : { 1, 2, 103 })
    {
        logoMenu.setSelectedId (id, juce::sendNotificationSync);
        // Gives the window time to handle one choice before the next is made, which keeps the
        // recorded order the same as the order of the ids.
        pumpMessages (20);
    }

    // Three entries have to be there before the list is indexed. For the last two, the end of the
    // address is compared as well.
    ASSERT_EQ (opened.size(), 3);
    EXPECT_TRUE (opened[1].endsWith ("/manuals/Sonderik_Kestrane_Manual.pdf"));
    EXPECT_TRUE (opened[2].endsWith ("/user-area/"));
}
