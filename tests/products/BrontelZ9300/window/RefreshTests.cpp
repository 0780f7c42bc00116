/*
 * Drives the window's refresh, which copies processor state into the controls, and checks what it
 * may and may not touch. Control values follow for the page on show and for the fixed bars, while
 * locks are copied from the controls to the processor's table whatever the page. A test usually
 * opens the editor, shows a page, sets parameters with setValue, which does not notify the host,
 * and then refreshes. The refresh comes either from a direct refreshFromProcessor call or, during
 * pumpMessages, from the editor's timer.
 */
#include "Z9300WindowFixture.h"

using namespace Z9300Parameters;
using widget_tests::pumpMessages;

namespace
{
    // Counts everything that would reach a host.
    struct HostRecorder : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override   { ++changes; }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override  {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestures; }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override   { ++gestures; }
        int changes = 0, gestures = 0;
    };

    // Counts slider callbacks. A value set with dontSendNotification raises none, so a count above
    // 0 means that a refresh acted like a user's movement.
    struct SliderRecorder : juce::Slider::Listener
    {
        void sliderValueChanged (juce::Slider*) override   { ++calls; }
        int calls = 0;
    };
}

TEST_F (Z9300WindowFixture, RefreshFollowsAutomationOnTheVisiblePageOnly)
{
    openEditor();
    window().showPage (0);

    auto* gate = findAs<juce::Slider> ("noiseGateSlider");
    auto* drive = findAs<juce::Slider> ("odDriveSlider");
    const double driveBefore = drive->getValue();

    param (NGATE).setValue (0.7f);
    param (ODDRV).setValue (0.3f);

    // The editor's own 50 ms timer does it.
    pumpMessages (120);
    EXPECT_FLOAT_EQ ((float) gate->getValue(), 0.7f);
    EXPECT_EQ (drive->getValue(), driveBefore);

    window().showPage (5);
    EXPECT_EQ (drive->getValue(), driveBefore);     // showPage sets no values
    // 120 ms leaves room for two ticks of the 50 ms timer, the first of which brings in the value
    // that waited while the page was hidden.
    pumpMessages (120);
    EXPECT_FLOAT_EQ ((float) drive->getValue(), 0.3f);
}

TEST_F (Z9300WindowFixture, RefreshNeverNotifiesTheHostOrTheListeners)
{
    openEditor();
    pumpMessages (60);
    HostRecorder host;
    processor->addListener (&host);

    // Knobs keep raw listener pointers; holding each recorder by unique_ptr keeps its address
    // fixed when the vector grows.
    std::vector<std::unique_ptr<SliderRecorder>> recorders;

    for (auto* knob : window().knobList)
    {
        recorders.push_back (std::make_unique<SliderRecorder>());
        knob->addListener (recorders.back().get());
    }

    for (int index = 0; index < Z9300Parameters::count; ++index)
        param (index).setValue (index % 2 == 0 ? 0.8f : 0.2f);

    // Each page has to be shown and refreshed, because a refresh skips the values of hidden pages.
    for (int page = 0; page < 6; ++page)
    {
        window().showPage (page);
        window().refreshFromProcessor();
    }

    pumpMessages (60);
    EXPECT_EQ (host.changes, 0);
    EXPECT_EQ (host.gestures, 0);

    for (auto& r : recorders)
        EXPECT_EQ (r->calls, 0);

    // Recorder i belongs to knob i, as both follow knobList order. They are detached here because
    // the recorders die with the test body while the window lives on in the fixture.
    for (int i = 0; i < window().knobList.size(); ++i)
        window().knobList[i]->removeListener (recorders[(size_t) i].get());

    processor->removeListener (&host);
}

TEST_F (Z9300WindowFixture, RefreshSetsTogglesAndLampsByTheirRules)
{
    openEditor();

    struct Case
    {
        int page;
        int parameter;
        float value;
        const char* control;
        double shown;      // slider value, or 1/0 for a toggle state
    };

    // The rules differ by control: the gate switch is on at 0.5 and off at 0.49, the five-band and
    // cabinet switches are on at 0.2 and 0.1, and overdriveLedAnim shows 0.5 itself while
    // crunchLedAnim turns 0.7 into 1. Values stay set from row to row, so a lamp that depends on a
    // second parameter would also depend on row order.
    const Case cases[] = {
        { 0, NGATEPOW, 0.5f,  "noiseGateButton",       1 },
        { 0, NGATEPOW, 0.49f, "noiseGateButton",       0 },
        { 0, NGATEPOW, 0.5f,  "noiseGatePowerLedAnim", 1 },
        { 0, NGATEPOW, 0.0f,  "noiseGateLedAnim",      0 },   // a switched-off gate never shows working
        { 0, NGBAND,   0.5f,  "noiseGateBandSlider",   0.5 },
        { 1, TEQPOW,   1.0f,  "eqBoostButton",         1 },
        { 1, TEQPOW,   0.4f,  "eqBoostLedAnim",        0 },
        { 1, TEQ9,     0.25f, "tenBandEqSlider8",      0.25 },
        { 2, CH,       0.5f,  "boostLedAnim",          1 },
        { 2, CH,       0.5f,  "cleanLedAnim",          0 },
        { 2, CH,       0.4f,  "cleanLedAnim",          1 },
        { 2, CH,       0.4f,  "boostLedAnim",          0 },
        { 2, OD,       0.5f,  "overdriveLedAnim",      0.5 },
        { 2, OD,       1.0f,  "overdriveButton",       1 },
        { 2, CRUNCH,   0.7f,  "crunchLedAnim",         1 },
        { 2, CAB,      0.5f,  "cabButton",             1 },
        { 2, POWER,    0.0f,  "powerButton",           0 },
        { 2, VOL_M,    0.33f, "masterVolumeSlider",    0.33 },
        { 3, EQFPOW,   0.2f,  "eqFiveButton",          1 },   // any value above 0
        { 3, EQFPOW,   0.2f,  "eqFiveLedAnim",         1 },
        { 3, EQFPOW,   0.0f,  "eqFiveLedAnim",         0 },
        { 3, EQF5,     0.9f,  "eqFiveBandSlider4",     0.9 },
        { 4, CAB1,     0.1f,  "cabPowerButton0",       1 },
        { 4, CAB2,     0.0f,  "cabPowerButton1",       0 },
        { 4, CPAN2,    0.6f,  "cabPanSlider1",         0.6 },
        { 4, CBLEND,   0.8f,  "cabBlendSlider",        0.8 },
        { 5, ODPOW,    0.5f,  "odLedAnim",             1 },
        { 5, ODPOW,    0.5f,  "odPowerButton",         1 },
        { 5, ODTONE,   0.1f,  "odBrightSlider",        0.1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.control) + " at " + juce::String (c.value));
        window().showPage (c.page);
        param (c.parameter).setValue (c.value);
        window().refreshFromProcessor();

        auto* control = find (c.control);
        ASSERT_NE (control, nullptr);

        // Lamps are sliders too, so they take the second branch. The tolerance covers float to
        // double: 0.33f is about 1.3e-8 away from 0.33.
        if (auto* button = dynamic_cast<juce::Button*> (control))
            EXPECT_EQ (button->getToggleState(), c.shown == 1);
        else
            EXPECT_NEAR (dynamic_cast<juce::Slider*> (control)->getValue(), c.shown, 1e-6);
    }

    // The channel switch itself is not set: the lamps show the channel.
    window().showPage (2);
    auto* channel = findAs<juce::Button> ("channelButton");
    // Start from off without notifying, so that CH at 1.0 would turn the switch on if the refresh
    // set it.
    channel->setToggleState (false, juce::dontSendNotification);
    param (CH).setValue (1.0f);
    window().refreshFromProcessor();
    EXPECT_FALSE (channel->getToggleState());
}

TEST_F (Z9300WindowFixture, FixedBarsFollowOnEveryPage)
{
    openEditor();

    for (int page = 0; page < 6; ++page)
    {
        window().showPage (page);
        // Values change with the page, so a bar left stale on one page fails: page 3 expects 0.3
        // in, 0.6 out and HQ off.
        param (IGAIN).setValue (0.1f * (float) page);
        param (OGAIN).setValue (0.9f - 0.1f * (float) page);
        param (HQ).setValue (page % 2 == 0 ? 1.0f : 0.0f);
        window().refreshFromProcessor();

        EXPECT_FLOAT_EQ ((float) window().inKnob->getValue(), 0.1f * (float) page);
        EXPECT_FLOAT_EQ ((float) window().outKnob->getValue(), 0.9f - 0.1f * (float) page);
        EXPECT_EQ (window().hqButton->getToggleState(), page % 2 == 0);
    }
}

TEST_F (Z9300WindowFixture, SectionButtonsLightFromAThousandth)
{
    openEditor();

    const std::pair<const char*, int> sections[] = {
        { "GATE section", NGATEPOW }, { "OD section", ODPOW }, { "EQ/BOOST section", TEQPOW },
        { "AMP section", POWER }, { "OUT EQ section", EQFPOW }, { "CAB section", CAB },
    };

    for (auto [name, parameter] : sections)
    {
        auto* button = findAs<sonderik::SK_EffectsCircleButton> (name);

        // The limit is inclusive and far lower than that of the page's own switch: 0.001 lights
        // the section button, while noiseGateButton is still off at 0.49.
        param (parameter).setValue (0.0005f);
        window().refreshFromProcessor();
        EXPECT_FALSE (button->isLit()) << name;

        param (parameter).setValue (0.001f);
        window().refreshFromProcessor();
        EXPECT_TRUE (button->isLit()) << name;
    }
}

TEST_F (Z9300WindowFixture, LockTableSyncsBothWays)
{
    // Locks are set before the editor opens, because the table is read when the controls are
    // built. After that the controls win, and a refresh would overwrite an entry changed here.
    processor->parameterLocks[(size_t) NGATE] = true;
    processor->parameterLocks[(size_t) NGATEPOW] = true;
    processor->parameterLocks[(size_t) IGAIN] = true;
    openEditor();

    // Table to controls when built.
    auto* gate = findAs<sonderik::FilmStripKnob> ("noiseGateSlider");
    auto* gateSwitch = findAs<sonderik::SK_ImageButton> ("noiseGateButton");
    EXPECT_TRUE (gate->contextMenu->getParameter()->locked);
    EXPECT_TRUE (gateSwitch->contextMenu->getParameter()->locked);
    // The gain knobs carry isLocked themselves; the film-strip knobs and image buttons hold their
    // lock in the context menu's parameter.
    EXPECT_TRUE (window().inKnob->isLocked);
    EXPECT_FALSE (window().outKnob->isLocked);
    EXPECT_FALSE (findAs<sonderik::FilmStripKnob> ("odDriveSlider")->contextMenu->getParameter()->locked);

    // Controls to table on every tick, from any page.
    window().showPage (4);
    // The three controls changed through their context menus sit on pages 0, 4 and 2 with page 4
    // on show, so the copy is seen to include hidden controls.
    gate->contextMenu->getParameter()->locked = false;
    findAs<sonderik::FilmStripKnob> ("cabVolSlider1")->contextMenu->getParameter()->locked = true;
    findAs<sonderik::SK_ImageButton> ("powerButton")->contextMenu->getParameter()->locked = true;
    window().outKnob->isLocked = true;
    window().refreshFromProcessor();

    EXPECT_FALSE (processor->parameterLocks[(size_t) NGATE]);
    EXPECT_TRUE (processor->parameterLocks[(size_t) NGATEPOW]);
    EXPECT_TRUE (processor->parameterLocks[(size_t) CVOL2]);
    EXPECT_TRUE (processor->parameterLocks[(size_t) POWER]);
    EXPECT_TRUE (processor->parameterLocks[(size_t) IGAIN]);
    EXPECT_TRUE (processor->parameterLocks[(size_t) OGAIN]);

    // "Unlock All" from any control clears every control's lock at once; the
    // knobs and switches copied before the colour knobs reach the table a tick later.
    window().outKnob->unlockAllRequested = true;
    window().refreshFromProcessor();
    EXPECT_FALSE (gateSwitch->contextMenu->getParameter()->locked);
    window().refreshFromProcessor();

    for (bool locked : processor->parameterLocks)
        EXPECT_FALSE (locked);
}

TEST_F (Z9300WindowFixture, SectionPresetBarFollowsAReloadOnItsPage)
{
    openEditor();
    window().showPage (1);
    // Both sections ask for a reload at once; the hidden one must keep its flag, or the reload
    // would be lost before its bar is shown.
    processor->eqTenSection.reloadPending = true;
    processor->eqFiveSection.reloadPending = true;
    window().refreshFromProcessor();

    EXPECT_FALSE (processor->eqTenSection.reloadPending);
    EXPECT_TRUE (processor->eqFiveSection.reloadPending);    // its page is hidden

    window().showPage (3);
    window().refreshFromProcessor();
    EXPECT_FALSE (processor->eqFiveSection.reloadPending);
}

TEST_F (Z9300WindowFixture, GateLampShowsTheGateAtWork)
{
    openEditor();
    editor->stopTimer();
    window().showPage (0);
    auto* lamp = findAs<juce::Slider> ("noiseGateLedAnim");

    processor->prepareToPlay (48000.0, 512);
    param (NGATEPOW).setValue (1.0f);
    param (NGATE).setValue (1.0f);

    // A quiet signal under the highest threshold: the gate closes.
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;

    // 40 blocks of 512 samples are 20480 samples, about 427 ms at 48 kHz, which gives the gate
    // time to close. The sine's phase runs on through block * 512 + i, so no jump at a block edge
    // adds a click.
    for (int block = 0; block < 40; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (ch, i, 0.0005f * std::sin (0.05f * (float) (block * 512 + i)));

        processor->processBlock (buffer, midi);
    }

    window().refreshFromProcessor();
    // Checking the processor first separates a gate that did not close from a lamp that did not
    // follow.
    EXPECT_TRUE (processor->isGateAttenuating());
    EXPECT_EQ (lamp->getValue(), 1.0);

    // Switched off, the lamp goes dark whatever the gate's last state.
    param (NGATEPOW).setValue (0.0f);
    window().refreshFromProcessor();
    EXPECT_EQ (lamp->getValue(), 0.0);
}
