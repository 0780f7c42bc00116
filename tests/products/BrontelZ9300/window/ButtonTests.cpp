/*
 * Clicks the window's buttons and checks the effects of a click: the parameter value, the gestures
 * and changes a host hears, the modified mark and the preset menu. A typical test sets parameters
 * on the processor, refreshes the window by hand, clears the records and then clicks, so that what
 * is left in the records comes from the click. The modified state lives in two places, the
 * processor's settings and the preset menu, and both have to be set or cleared together. Tests
 * that need new files on disk close the editor, write the files and open it again.
 */
#include "SK_StandaloneServices.h"
#include "Z9300WindowFixture.h"

#include <cstring>

using namespace Z9300Parameters;
using widget_tests::pumpMessages;

namespace
{
    // Host gestures and changes per parameter index.
    struct HostRecorder : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override  { changes.add (index); }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override       {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { begins.add (index); }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override   { ends.add (index); }
        juce::Array<int> changes, begins, ends;
    };
}

struct Z9300ButtonFixture : Z9300WindowFixture
{
    void SetUp() override
    {
        openEditor();
        editor->stopTimer();    // the tests run the refresh themselves
        processor->addListener (&host);
    }

    void TearDown() override
    {
        // The recorder is a member of this derived fixture and is destroyed before the base's
        // members, so it must leave the processor's listener list first.
        processor->removeListener (&host);
        Z9300WindowFixture::TearDown();
    }

    void click (const char* name)
    {
        auto* button = findAs<juce::Button> (name);
        ASSERT_NE (button, nullptr) << name;
        // triggerClick posts a message instead of calling the handler, so the click takes effect
        // while the messages are pumped.
        button->triggerClick();
        pumpMessages (20);
    }

    bool modified()  { return processor->getSettings().presetModified; }

    void clearRecords()
    {
        host.changes.clear();
        host.begins.clear();
        host.ends.clear();
        processor->getSettings().presetModified = false;
        window().presetMenu->setModified (false);
    }

    HostRecorder host;
};

TEST_F (Z9300ButtonFixture, SwitchesToggleTheirParameterWithHalfCountingAsOff)
{
    // before and after are the parameter's values around one click. The click switches on from 0.5
    // or less and off from above it: 0.5 becomes 1, 0.51 becomes 0.
    struct Case { const char* button; int page; int parameter; float before; float after; };
    const Case cases[] = {
        { "noiseGateButton",   0, NGATEPOW, 0.5f, 1.0f },
        { "noiseGateButton",   0, NGATEPOW, 1.0f, 0.0f },
        { "noiseGateButton",   0, NGATEPOW, 0.51f, 0.0f },
        { "odPowerButton",     5, ODPOW,    0.0f, 1.0f },
        { "eqBoostButton",     1, TEQPOW,   1.0f, 0.0f },
        { "cleanCrunchButton", 2, CRUNCH,   0.0f, 1.0f },
        { "channelButton",     2, CH,       1.0f, 0.0f },
        { "overdriveButton",   2, OD,       0.5f, 1.0f },
        { "powerButton",       2, POWER,    1.0f, 0.0f },
        { "cabButton",         2, CAB,      0.0f, 1.0f },
        { "eqFiveButton",      3, EQFPOW,   0.0f, 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.button) + " from " + juce::String (c.before));
        window().showPage (c.page);
        param (c.parameter).setValue (c.before);
        // The timer is stopped, so without this the button could still show the old value.
        // Clearing follows, because the setup may itself leave records and marks.
        window().refreshFromProcessor();
        clearRecords();

        click (c.button);

        EXPECT_EQ (param (c.parameter).getValue(), c.after);
        EXPECT_EQ (host.begins, juce::Array<int> ({ c.parameter }));
        EXPECT_EQ (host.ends, juce::Array<int> ({ c.parameter }));
        EXPECT_TRUE (host.changes.contains (c.parameter));
        EXPECT_TRUE (modified());
        // An empty text is accepted, since with no preset selected there is no name to carry the
        // star.
        EXPECT_TRUE (window().presetMenu->getText().endsWith ("*") || window().presetMenu->getText().isEmpty());
    }
}

TEST_F (Z9300ButtonFixture, CabinetPowerSwitchesDeriveTheCabSwitch)
{
    struct Case { const char* button; float a, b; float aAfter, bAfter, cabAfter; };
    // The columns are A and B before, then A, B and CAB after. A click flips its own cabinet, and
    // CAB ends at 1 while either is on.
    const Case cases[] = {
        { "cabPowerButton0", 1, 0,  0, 0,  0 },   // A on, B off: A off, so the cabinet goes off
        { "cabPowerButton0", 1, 1,  0, 1,  1 },   // B still on
        { "cabPowerButton1", 1, 1,  1, 0,  1 },
        { "cabPowerButton1", 0, 0,  0, 1,  1 },
        { "cabPowerButton0", 0, 1,  1, 1,  1 },
    };

    window().showPage (4);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.button) + " with A " + juce::String (c.a) + ", B " + juce::String (c.b));
        param (CAB1).setValue (c.a);
        param (CAB2).setValue (c.b);
        param (CAB).setValue (c.a + c.b > 0 ? 1.0f : 0.0f);
        window().refreshFromProcessor();
        clearRecords();

        click (c.button);

        EXPECT_EQ (param (CAB1).getValue(), c.aAfter);
        EXPECT_EQ (param (CAB2).getValue(), c.bAfter);
        EXPECT_EQ (param (CAB).getValue(), c.cabAfter);
        // CAB gets a gesture even when its value stays, as in the second row, where B keeps it at
        // 1.
        EXPECT_TRUE (host.begins.contains (CAB));
        EXPECT_TRUE (modified());
    }
}

TEST_F (Z9300ButtonFixture, NoiseBandButtonsSetTheBandWithoutGestureOrMark)
{
    window().showPage (0);
    // The buttons run from high to low: button 0 gives 1, button 2 gives 0.
    const float bands[] = { 1.0f, 0.5f, 0.0f };

    // In this order each click picks another band than the click before it, so there is a change
    // to report.
    for (int i : { 2, 0, 1 })
    {
        clearRecords();
        // The temporary string lives until the end of the whole expression, so the raw pointer
        // stays valid during click.
        click (("noiseBandButton" + juce::String (i)).toRawUTF8());
        EXPECT_EQ (param (NGBAND).getValue(), bands[i]);
        EXPECT_TRUE (host.begins.isEmpty());
        EXPECT_TRUE (host.changes.contains (NGBAND));    // listeners hear the value
        EXPECT_FALSE (modified());

        // The band slider shows it at the next refresh.
        window().refreshFromProcessor();
        EXPECT_EQ (findAs<juce::Slider> ("noiseGateBandSlider")->getValue(), bands[i]);
    }

    Z9300Window::setNoiseGateBand (window(), 0);
    EXPECT_EQ (param (NGBAND).getValue(), 1.0f);
    // Indices outside 0 to 2 are ignored: the band keeps the 1 set just before.
    Z9300Window::setNoiseGateBand (window(), 3);
    Z9300Window::setNoiseGateBand (window(), -1);
    EXPECT_EQ (param (NGBAND).getValue(), 1.0f);
}

TEST_F (Z9300ButtonFixture, HqButtonSetsHqWithoutGestureOrMark)
{
    clearRecords();
    click ("hqButton");
    EXPECT_EQ (param (HQ).getValue(), 1.0f);
    EXPECT_TRUE (host.begins.isEmpty());
    EXPECT_TRUE (host.changes.contains (HQ));
    EXPECT_FALSE (modified());

    click ("hqButton");
    EXPECT_EQ (param (HQ).getValue(), 0.0f);
}

TEST_F (Z9300ButtonFixture, RandomizeSkipsHqGainsAndLockedParameters)
{
    processor->parameterLocks[(size_t) NGATE] = true;
    processor->parameterLocks[(size_t) CVOL1] = true;

    // An odd value that a random draw is unlikely to hit marks each parameter, so another value
    // afterwards means it was moved.
    for (int i = 0; i < Z9300Parameters::count; ++i)
        param (i).setValue (0.123f);

    clearRecords();
    click ("randButton");

    int changed = 0;

    for (int i = 0; i < Z9300Parameters::count; ++i)
    {
        const bool kept = i == HQ || i == IGAIN || i == OGAIN || i == NGATE || i == CVOL1;

        if (kept)
            EXPECT_EQ (param (i).getValue(), 0.123f) << Z9300Parameters::table[(size_t) i].id;
        else
            changed += param (i).getValue() != 0.123f ? 1 : 0;
    }

    // Five parameters are kept: HQ, IGAIN, OGAIN and the two locked ones. The sixth allows for one
    // random value that happens to land on 0.123.
    EXPECT_GE (changed, Z9300Parameters::count - 6);
    EXPECT_TRUE (host.begins.isEmpty());
    EXPECT_TRUE (modified());
    EXPECT_TRUE (window().presetMenu->getText().endsWith ("*") || window().presetMenu->getText().isEmpty());
}

TEST_F (Z9300ButtonFixture, RandomizeMarksModifiedEvenWithEverythingLocked)
{
    for (int i = 0; i < Z9300Parameters::count; ++i)
    {
        processor->parameterLocks[(size_t) i] = true;
        param (i).setValue (0.25f);
    }

    clearRecords();
    click ("randButton");

    for (int i = 0; i < Z9300Parameters::count; ++i)
        EXPECT_EQ (param (i).getValue(), 0.25f);

    // The button marks the state as changed even though no value moved.
    EXPECT_TRUE (modified());
}

TEST_F (Z9300ButtonFixture, ControlMapNamesEveryKnobsParameter)
{
    const std::pair<const char*, const char*> map[] = {
        { "noiseGateSlider", "NGATE" }, { "noiseGateBandSlider", "NGBAND" },
        { "odLevelSlider", "ODLEV" }, { "odBrightSlider", "ODTONE" }, { "odAttackSlider", "ODATK" }, { "odDriveSlider", "ODDRV" },
        { "tenBandEqSlider0", "TEQ1" }, { "tenBandEqSlider4", "TEQ5" }, { "tenBandEqSlider9", "TEQ10" },
        { "eqBoostGainSlider", "TEQBST" },
        { "cleanGainSlider", "GAIN_N" }, { "cleanBassSlider", "BASS_N" }, { "cleanMidSlider", "MID_N" }, { "cleanTrebleSlider", "TREBLE_N" },
        { "boostGainSlider", "GAIN_B" }, { "boostBassSlider", "BASS_B" }, { "boostMidSlider", "MID_B" },
        { "boostTrebleSlider", "TREBLE_B" }, { "boostContourSlider", "CONTOUR" }, { "boostVolumeSlider", "VOL_B" },
        { "reverbSlider", "REVERB" }, { "masterVolumeSlider", "VOL_M" },
        { "eqFiveInputSlider", "EQFIN" }, { "eqFiveOutputSlider", "EQFOUT" },
        { "eqFiveBandSlider0", "EQF1" }, { "eqFiveBandSlider4", "EQF5" },
        { "cabAirFreqSlider0", "CAIRF" }, { "cabAirAmountSlider0", "CAIRA" }, { "cabResFreqSlider0", "CRESF" },
        { "cabResAmountSlider0", "CRESA" }, { "cabHPFreqSlider0", "CHPF1" }, { "cabLPFreqSlider0", "CLPF1" },
        { "cabDelSlider0", "CDEL1" }, { "cabPanSlider0", "CPAN1" }, { "cabVolSlider0", "CVOL1" },
        { "cabAirFreqSlider1", "CAIRF2" }, { "cabAirAmountSlider1", "CAIRA2" }, { "cabResFreqSlider1", "CRESF2" },
        { "cabResAmountSlider1", "CRESA2" }, { "cabHPFreqSlider1", "CHPF2" }, { "cabLPFreqSlider1", "CLPF2" },
        { "cabDelSlider1", "CDEL2" }, { "cabPanSlider1", "CPAN2" }, { "cabVolSlider1", "CVOL2" },
        { "cabBlendSlider", "CBLEND" }, { "inKnob", "IGAIN" }, { "outKnob", "OGAIN" },
    };

    for (auto [name, id] : map)
    {
        // A name that finds no slider ends up as a null lookup, which also returns null, so the
        // ASSERT below stops with that name.
        auto* parameter = dynamic_cast<juce::AudioProcessorParameterWithID*> (
            window().getParameterForComponent (findAs<juce::Slider> (name)));
        ASSERT_NE (parameter, nullptr) << name;
        EXPECT_EQ (parameter->paramID, juce::String (id)) << name;
    }

    juce::Slider stranger;
    EXPECT_EQ (window().getParameterForComponent (&stranger), nullptr);
    EXPECT_EQ (window().getParameterForComponent (nullptr), nullptr);
}

TEST_F (Z9300ButtonFixture, InAndOutKnobsDriveTheGainsAsGestures)
{
    clearRecords();
    // sendNotificationSync calls the slider's listeners before setValue returns, so no messages
    // need pumping before the check.
    window().inKnob->setValue (0.75, juce::sendNotificationSync);
    window().outKnob->setValue (0.25, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (param (IGAIN).getValue(), 0.75f);
    EXPECT_FLOAT_EQ (param (OGAIN).getValue(), 0.25f);

    window().sliderDragStarted (window().outKnob.get());
    window().sliderDragEnded (window().outKnob.get());
    // The list holds this one drag alone, so the two setValue calls above opened no gesture.
    EXPECT_EQ (host.begins, juce::Array<int> ({ OGAIN }));
    EXPECT_TRUE (modified());
}

TEST_F (Z9300ButtonFixture, PreviousAndNextWrapAround)
{
    // The editor is closed first so that the reopened window builds its menu with the new files in
    // place.
    editor.reset();
    writePreset ("A First", {});
    writePreset ("B Middle", {});
    writePreset ("C Last", {});
    openEditor();

    window().presetMenu->selectPreset (0);
    pumpMessages (30);
    ASSERT_EQ (processor->getCurrentPresetName(), "A First");

    // Stepping back from index 0 lands on the last of the three, and the next step forward returns
    // to the first.
    click ("prevButton");
    pumpMessages (30);
    EXPECT_EQ (processor->getCurrentPresetName(), "C Last");

    click ("nextButton");
    pumpMessages (30);
    EXPECT_EQ (processor->getCurrentPresetName(), "A First");
}

TEST_F (Z9300ButtonFixture, ResetAsksAndReloadsOnlyOnOk)
{
    editor.reset();
    writePreset ("Crunchy", { { GAIN_N, 0.8f } });
    openEditor();

    window().presetMenu->selectPreset (0);
    pumpMessages (30);
    ASSERT_FLOAT_EQ (param (GAIN_N).getValue(), 0.8f);

    // 0.1 stands for an unsaved edit over the preset's 0.8. Both marks are then set by hand, so
    // that a cancelled reset has something to preserve.
    param (GAIN_N).setValue (0.1f);
    processor->getSettings().presetModified = true;
    window().presetMenu->setModified (true);

    click ("resetButton");
    ASSERT_EQ (questions.size(), 1);
    const auto title = questions[0].upToFirstOccurrenceOf ("|", false, false);
    const auto message = questions[0].fromFirstOccurrenceOf ("|", false, false);
    EXPECT_EQ (title.length(), 12);
    EXPECT_EQ (message.length(), 35);

    answer (false);
    EXPECT_FLOAT_EQ (param (GAIN_N).getValue(), 0.1f);
    EXPECT_TRUE (modified());
    EXPECT_TRUE (window().presetMenu->getText().endsWith ("*"));

    click ("resetButton");
    answer (true);
    EXPECT_FLOAT_EQ (param (GAIN_N).getValue(), 0.8f);
    EXPECT_FALSE (modified());
    EXPECT_EQ (window().presetMenu->getText(), "Crunchy");
}

TEST_F (Z9300ButtonFixture, ResetOfAMissingPresetKeepsTheModifiedMark)
{
    editor.reset();
    const auto file = writePreset ("Gone Soon", { { GAIN_N, 0.8f } });
    openEditor();
    window().presetMenu->selectPreset (0);
    pumpMessages (30);

    // The preset is already loaded, so it is still the current one when its file disappears and
    // the reset has nothing to read.
    file.deleteFile();
    param (GAIN_N).setValue (0.3f);
    processor->getSettings().presetModified = true;
    window().presetMenu->setModified (true);

    click ("resetButton");
    answer (true);

    // Nothing was reloaded, so the changes are still unsaved.
    EXPECT_FLOAT_EQ (param (GAIN_N).getValue(), 0.3f);
    EXPECT_TRUE (modified());
    EXPECT_TRUE (window().presetMenu->getText().endsWith ("*"));
}

TEST_F (Z9300ButtonFixture, AudioSettingsButtonIsHiddenAndHarmlessInAPlugIn)
{
    auto* button = findAs<juce::Button> ("audioSettingsButton");
    ASSERT_NE (button, nullptr);
    EXPECT_FALSE (button->isVisible());
    EXPECT_FALSE (button->getClickingTogglesState());
    EXPECT_FALSE (SK_StandaloneServices::showAudioSettings());

    clearRecords();
    // triggerClick also reaches a hidden button, so the handler can run here and must change
    // nothing.
    button->triggerClick();
    pumpMessages (20);
    EXPECT_TRUE (host.changes.isEmpty());
    EXPECT_FALSE (modified());
}

TEST_F (Z9300ButtonFixture, AudioSettingsButtonOpensTheRegisteredStandaloneDialog)
{
    int opened = 0;
    // The opener is shared by the whole program and this lambda refers to a local variable, so it
    // is cleared again at the end of the test.
    SK_StandaloneServices::setAudioSettingsOpener ([&opened] { ++opened; });

    editor.reset();
    processor.reset();
    // The wrapper type is read when a processor is constructed, so it is set just before and put
    // back right after, or later processors in this run could count as standalone. The window
    // opened next must therefore take the type from the processor.
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Standalone;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    processor = std::make_unique<Z9300AudioProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Undefined;
    openEditor();

    auto* button = findAs<juce::Button> ("audioSettingsButton");
    EXPECT_TRUE (button->isVisible());
    button->triggerClick();
    pumpMessages (20);
    EXPECT_EQ (opened, 1);

    SK_StandaloneServices::setAudioSettingsOpener (nullptr);
}

TEST_F (Z9300ButtonFixture, CabinetBrowserButtonsMoveTheirOwnBrowser)
{
    // Three impulse files in the impulse-response folder.
    const juce::File irs (processor->getSettings().irFilesPath);
    irs.createDirectory();

    for (auto name : { "a.wav", "b.wav", "c.wav" })
    {
        juce::AudioBuffer<float> ir (1, 256);
        ir.clear();
        ir.setSample (0, 0, 0.5f);
        auto file = irs.getChildFile (name);
        // FileOutputStream appends to an existing file, so a leftover from an earlier run has to
        // go first.
        file.deleteFile();
        juce::WavAudioFormat wav;
        // The writer owns the stream once it is created. It is destroyed at the end of each pass,
        // which completes the header and closes the file before the browsers read it.
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file),
                                                                              48000.0, 1, 24, {}, 0));
        ASSERT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (ir, 0, ir.getNumSamples());
    }

    editor.reset();
    openEditor();
    editor->stopTimer();
    window().showPage (4);

    auto* listA = findAs<sonderik::SK_CabLoaderList> ("cabLoaderList0");
    auto* listB = findAs<sonderik::SK_CabLoaderList> ("cabLoaderList1");
    ASSERT_NE (listA, nullptr);
    ASSERT_NE (listB, nullptr);
    EXPECT_EQ (&listA->channel, &processor->getDualCab().cabA);
    EXPECT_EQ (&listB->channel, &processor->getDualCab().cabB);

    // The folder is scanned in the background, so this waits until both lists show three rows, for
    // at most 100 rounds of 10 ms, about a second.
    for (int i = 0; i < 100 && (listA->getFileList()->getModel()->getNumRows() < 3
                                || listB->getFileList()->getModel()->getNumRows() < 3); ++i)
        pumpMessages (10);

    auto selectedA = [listA] { return listA->getFileList()->getSelectedRow(); };
    auto selectedB = [listB] { return listB->getFileList()->getSelectedRow(); };
    const int startB = selectedB();

    click ("cabDownButton0");
    // The first step may start with nothing selected, so the row it reaches is taken as the base
    // instead of being assumed.
    const int afterDown = selectedA();
    click ("cabDownButton0");
    EXPECT_EQ (selectedA(), afterDown + 1);
    click ("cabUpButton0");
    EXPECT_EQ (selectedA(), afterDown);
    EXPECT_EQ (selectedB(), startB);     // B's browser did not move

    click ("cabDownButton1");
    EXPECT_NE (selectedB(), startB);

    // A file chosen with the buttons is loaded into that cabinet only.
    pumpMessages (50);
    EXPECT_TRUE (processor->getCabinetFile (0).endsWith (".wav"));

    click ("cabHomeButton0");
    // Both paths pass through juce::File, so a difference such as a trailing slash does not
    // matter.
    EXPECT_EQ (juce::File (listA->browser->getRoot()).getFullPathName(),
               juce::File (processor->getDualCab().cabA.impulseFolder).getFullPathName());

    // Files left here would show up in browsers opened later on the same folder.
    irs.deleteRecursively();
}
