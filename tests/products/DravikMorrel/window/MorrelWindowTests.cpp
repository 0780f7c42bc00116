/*
 * Drives the Dravik Morrel window through its controls and compares the result with the
 * parameters, the host records and the processor's state. Many tests write a parameter directly,
 * which changes no control, then call the refresh and look at the controls; others click or drag a
 * control and look at the parameter. Clicks are posted, so messages are pumped before the result
 * is read. The tables of bounds are written out here in the 1400 x 1230 design space, apart from
 * the layout table in MorrelWindowLayout, so a change of layout has to be repeated here.
 */
#include "MorrelWindowFixture.h"
#include "SK_StandaloneServices.h"

#include <map>

using namespace MorrelParameters;
using widget_tests::pumpMessages;
namespace L = MorrelWindowLayout;

namespace
{
    using R = juce::Rectangle<int>;

    // Design bounds of every page control at the design size.
    const std::map<juce::String, R> expectedBounds {
        { "ngBoostSlider", { 522, 302, 120, 120 } }, { "ngGateSlider", { 782, 302, 120, 120 } },
        { "ngBoostLed", { 656, 838, 30, 30 } },      { "ngGateLed", { 718, 838, 30, 30 } },
        { "ngBoostButton", { 506, 870, 120, 120 } }, { "ngGateButton", { 778, 870, 120, 120 } },
        { "tsBoostSlider", { 406, 424, 94, 93 } },   { "distGainSlider", { 486, 606, 94, 93 } },
        { "distBassSlider", { 652, 672, 94, 93 } },  { "distTrebleSlider", { 820, 606, 94, 93 } },
        { "hmMidCutSlider", { 486, 246, 94, 93 } },  { "hmGrindSlider", { 652, 176, 94, 93 } },
        { "hmHighSlider", { 820, 246, 94, 93 } },    { "mrMixSlider", { 634, 402, 132, 134 } },
        { "mrMasterSlider", { 900, 424, 94, 93 } },  { "mrPhaseButton", { 1016, 406, 58, 114 } },
        { "tsBypassButton", { 330, 428, 59, 90 } },  { "fxLoopButton", { 1026, 782, 45, 95 } },
        { "hmWarmButton", { 840, 174, 60, 55 } },    { "powerLed", { 670, 892, 54, 54 } },
        { "powerButton", { 632, 960, 130, 120 } },
        { "0 Dozer", { 352, 374, 96, 95 } },         { "1 Cleansing", { 484, 250, 96, 95 } },
        { "2 Scoop", { 654, 180, 96, 95 } },         { "3 Chainsaw", { 820, 250, 96, 95 } },
        { "4 Blade", { 956, 374, 96, 95 } },         { "eqFiveInputSlider", { 352, 538, 96, 95 } },
        { "eqFiveOutputSlider", { 956, 538, 96, 95 } }, { "eqFiveLedAnim", { 664, 470, 171, 90 } },
        { "eqFiveButton", { 638, 964, 119, 113 } },  { "cabSelectorSlider", { 632, 402, 132, 132 } },
        { "cabLedAnimation0", { 510, 626, 54, 54 } }, { "cabLedAnimation1", { 430, 446, 54, 54 } },
        { "cabLedAnimation2", { 510, 266, 54, 54 } }, { "cabLedAnimation3", { 674, 200, 54, 54 } },
        { "cabLedAnimation4", { 840, 266, 54, 54 } }, { "cabLedAnimation5", { 920, 446, 54, 54 } },
        { "cabLedAnimation6", { 840, 626, 54, 54 } }, { "cabPowerLed", { 672, 894, 54, 54 } },
        { "cabSelectButton0", { 510, 626, 54, 54 } }, { "cabSelectButton1", { 430, 446, 54, 54 } },
        { "cabSelectButton2", { 510, 266, 54, 54 } }, { "cabSelectButton3", { 674, 200, 54, 54 } },
        { "cabSelectButton4", { 840, 266, 54, 54 } }, { "cabSelectButton5", { 920, 446, 54, 54 } },
        { "cabSelectButton6", { 840, 626, 54, 54 } }, { "cabPowerButton", { 634, 960, 130, 120 } },
    };

    // Always shown, at their design bounds.
    const std::map<juce::String, R> fixedBounds {
        { "inputGainKnob", { 374, 1166, 40, 40 } },  { "GATE section", { 494, 1166, 40, 40 } },
        { "MR section", { 614, 1166, 40, 40 } },     { "EQ section", { 734, 1166, 40, 40 } },
        { "CAB section", { 854, 1166, 40, 40 } },    { "outputGainKnob", { 974, 1166, 40, 40 } },
        { "logoMenu", { 20, 20, 206, 58 } },         { "presetMenu", { 475, 12, 450, 54 } },
        { "hqButton", { 259, 10, 54, 54 } },         { "randButton", { 313, 12, 54, 54 } },
        { "resetButton", { 367, 12, 54, 54 } },      { "prevButton", { 421, 12, 54, 54 } },
        { "nextButton", { 925, 12, 54, 54 } },       { "saveButton", { 979, 12, 54, 54 } },
        { "delButton", { 1033, 12, 54, 54 } },       { "pluginVersion", { 452, 50, 496, 54 } },
        { "inputLevelMeter", { 140, 260, 40, 800 } }, { "outputLevelMeter", { 1230, 260, 40, 800 } },
    };

    // By page number. All are centred on the 1400 wide design: 302 + 796 / 2 = 700, and 455 + 491
    // / 2 = 700.5 for the odd width.
    const std::map<int, R> pageBackgroundBounds {
        { 0, { 455, 199, 491, 832 } }, { 1, { 302, 129, 796, 973 } },
        { 2, { 302, 129, 796, 973 } }, { 3, { 302, 129, 796, 973 } },
    };

    const char* const backgroundNames[] = { "Zoridaru BG", "Plugin BG", "Out EQ BG", "Cab BG" };
}

//==============================================================================
TEST_F (MorrelWindowFixture, EditorOpensAtDefaultSizeWithLimitsAndHalfScale)
{
    // 700 x 615 is half of the design size, hence the scale of 0.5.
    EXPECT_EQ (editor->getWidth(), 700);
    EXPECT_EQ (editor->getHeight(), 615);
    EXPECT_EQ (window().getBounds(), R (0, 0, 1400, 1230));
    EXPECT_EQ (window().getTransform(), juce::AffineTransform::scale (0.5f));
    EXPECT_EQ (editor->getCorner()->defaultWidth, 700);
    EXPECT_EQ (editor->getCorner()->defaultHeight, 615);

    const auto& c = editor->getSizeConstrainer();
    EXPECT_EQ (c.getMinimumWidth(), 466);
    EXPECT_EQ (c.getMinimumHeight(), 410);
    EXPECT_EQ (c.getMaximumWidth(), 1050);
    EXPECT_EQ (c.getMaximumHeight(), 922);
    // The division is done in float and then widened; dividing in double gives a slightly
    // different number and the exact comparison would fail.
    EXPECT_EQ (c.getFixedAspectRatio(), (double) (700.0f / 615.0f));

    editor->setSize (1050, 922);
    EXPECT_FLOAT_EQ (window().getTransform().mat00, 0.75f);
    EXPECT_EQ (processor->currentWidth, 1050);
    EXPECT_EQ (processor->currentHeight, 922);
    // The window keeps its design space at any editor size.
    EXPECT_EQ (window().getBounds(), R (0, 0, 1400, 1230));
}

TEST_F (MorrelWindowFixture, EveryControlExistsWithItsPictureAndParameter)
{
    auto& c = *window().productControls;

    // Walks the whole layout table, so a new row is checked without a change to this loop, but it
    // needs an entry in expectedBounds.
    for (int i = 0; i < L::numControls; ++i)
    {
        const auto& row = L::controls[i];
        SCOPED_TRACE (row.name);
        auto* control = find (row.name);
        ASSERT_NE (control, nullptr);
        // rows keeps the table's order, so a table index also finds the control.
        EXPECT_EQ (control, c.rows[(size_t) i]);
        EXPECT_EQ (expectedBounds.count (row.name), 1u);

        if (auto* knob = dynamic_cast<sonderik::FilmStripKnob*> (control))
        {
            EXPECT_TRUE (knob->filmStrip.isValid());
            // The frames are stacked from top to bottom, so the picture is as high as one frame
            // times their number.
            EXPECT_EQ (knob->filmStrip.getHeight(), row.height * row.frames);
            EXPECT_EQ (window().getParameterForComponent (knob), processor->getParameterAt (row.parameter));
            // Every knob in the table has its context menu enabled but these two.
            EXPECT_EQ (knob->contextMenuEnabled, juce::String (row.name) != "eqFiveInputSlider"
                                                     && juce::String (row.name) != "eqFiveOutputSlider");
        }
        else if (auto* button = dynamic_cast<sonderik::SK_ImageButton*> (control))
        {
            // A row without an image is allowed: its button then has neither picture.
            EXPECT_EQ (button->getNormalImage().isValid(), row.image != nullptr);
            EXPECT_EQ (button->getDownImage().isValid(), row.image != nullptr);
            EXPECT_FALSE (button->contextMenuEnabled);
        }
        else
        {
            EXPECT_NE (dynamic_cast<SK_Animation*> (control), nullptr);
        }
    }

    // The gain knobs are not in the layout table, so the loop has not covered them.
    EXPECT_EQ (window().getParameterForComponent (window().inKnob.get()), processor->getParameterAt (IGAIN));
    EXPECT_EQ (window().getParameterForComponent (window().outKnob.get()), processor->getParameterAt (OGAIN));
}

TEST_F (MorrelWindowFixture, ShowPageLeavesExactlyThatPageWithFixedPartsAtDesignBounds)
{
    EXPECT_EQ (window().currentPage, 1);

    for (int page = 0; page < L::numPages; ++page)
    {
        SCOPED_TRACE ("page " + juce::String (page));
        // Goes through the section button rather than showPage, so the button's own wiring is
        // tested too.
        window().sectionButtons[page]->triggerClick();
        pumpMessages (10);
        EXPECT_EQ (window().currentPage, page);
        EXPECT_EQ (processor->currentPage, page);

        for (int i = 0; i < L::numControls; ++i)
        {
            const auto& row = L::controls[i];
            auto* control = find (row.name);
            // Checked for every row, so a control left over from the page before is caught as
            // well.
            EXPECT_EQ (control->isVisible(), row.page == page) << row.name;

            if (row.page == page)
            {
                EXPECT_EQ (control->getBounds(), expectedBounds.at (row.name)) << row.name;
            }
        }

        for (int p = 0; p < L::numPages; ++p)
        {
            auto* background = find (backgroundNames[p]);
            ASSERT_NE (background, nullptr);
            EXPECT_EQ (background->isVisible(), p == page);
        }

        EXPECT_EQ (find (backgroundNames[page])->getBounds(), pageBackgroundBounds.at (page));

        // Repeated on each page, as a page change must neither hide nor move these.
        for (const auto& [name, bounds] : fixedBounds)
        {
            auto* component = find (name);
            ASSERT_NE (component, nullptr) << name;
            EXPECT_TRUE (component->isVisible()) << name;
            EXPECT_EQ (component->getBounds(), bounds) << name;
        }

        int on = 0;

        // The count finds a second button left on, and the check after it finds a wrong one.
        for (int s = 0; s < window().sectionButtons.size(); ++s)
            on += window().sectionButtons[s]->getToggleState() ? 1 : 0;

        EXPECT_EQ (on, 1);
        EXPECT_TRUE (window().sectionButtons[page]->getToggleState());
    }
}

TEST_F (MorrelWindowFixture, FxLoopShowsItsPictureAndHidesThePreampKnobs)
{
    auto& c = *window().productControls;
    const auto hidden = { "distGainSlider", "distBassSlider", "distTrebleSlider" };

    // Comparing images asks whether both share the same pixel data, not whether they look alike.
    auto pictureIsFxLoop = [&] { return c.pageImages[1] == c.preampFxLoopImage; };

    EXPECT_FALSE (pictureIsFxLoop());
    for (auto* name : hidden)
        EXPECT_TRUE (find (name)->isVisible()) << name;

    // Follows the parameter within one refresh.
    param (MRFX).setValue (1.0f);
    // Setting the parameter alone changes no control, as the timer is stopped; this call stands
    // for one tick.
    window().refreshFromProcessor();
    EXPECT_TRUE (pictureIsFxLoop());
    for (auto* name : hidden)
        EXPECT_FALSE (find (name)->isVisible()) << name;
    EXPECT_TRUE (find ("tsBoostSlider")->isVisible());

    param (MRFX).setValue (0.0f);
    window().refreshFromProcessor();
    EXPECT_FALSE (pictureIsFxLoop());
    for (auto* name : hidden)
        EXPECT_TRUE (find (name)->isVisible()) << name;

    // A window opened with the loop on starts with it.
    param (MRFX).setValue (1.0f);
    // c and pictureIsFxLoop belong to the editor closed here, so the checks below fetch the
    // controls again.
    editor.reset();
    openEditor();
    EXPECT_TRUE (window().productControls->pageImages[1] == window().productControls->preampFxLoopImage);
    for (auto* name : hidden)
        EXPECT_FALSE (find (name)->isVisible()) << name;
}

TEST_F (MorrelWindowFixture, RefreshFollowsTheShownPageOnlyAndNeverNotifies)
{
    auto* gain = findAs<juce::Slider> ("distGainSlider");
    auto* gate = findAs<juce::Slider> ("ngGateSlider");
    host.changes.clear();

    param (GAIN).setValue (0.8f);
    param (NGATE).setValue (0.6f);
    // Page 1 is shown, so GAIN reaches its knob while NGATE stays behind until page 0 is shown.
    window().refreshFromProcessor();
    EXPECT_FLOAT_EQ ((float) gain->getValue(), 0.8f);
    EXPECT_NE ((float) gate->getValue(), 0.6f);       // page 0 is hidden

    window().showPage (0);
    window().refreshFromProcessor();
    EXPECT_FLOAT_EQ ((float) gate->getValue(), 0.6f);

    // Power lights show 1 - on (their lit picture is frame 0), the gate lights the value.
    window().showPage (1);
    param (POWER).setValue (1.0f);
    window().refreshFromProcessor();
    EXPECT_EQ (findAs<juce::Slider> ("powerLed")->getValue(), 0.0);
    param (POWER).setValue (0.4f);
    window().refreshFromProcessor();
    EXPECT_EQ (findAs<juce::Slider> ("powerLed")->getValue(), 1.0);

    // Cabinet lights: the plain value truncated.
    window().showPage (3);
    // plain runs from 0 to 6 and is divided by 6 for the parameter: 3.9 is set as 0.65, comes back
    // as 3.9 and lights number 3, where rounding would light 4.
    struct Case { float plain; int lit; };
    for (auto c : { Case { 3.9f, 3 }, Case { 0.0f, 0 }, Case { 5.0f, 5 }, Case { 6.0f, 6 } })
    {
        param (CABSEL).setValue (c.plain / 6.0f);
        window().refreshFromProcessor();

        for (int i = 0; i < 7; ++i)
            EXPECT_EQ (findAs<juce::Slider> ("cabLedAnimation" + juce::String (i))->getValue(), i == c.lit ? 1.0 : 0.0)
                << c.plain << " light " << i;
    }

    // Section buttons light from 0.5.
    param (EQFPOW).setValue (0.49f);
    param (CABPOW).setValue (0.5f);
    window().refreshFromProcessor();
    auto& c = *window().productControls;
    EXPECT_FALSE (c.sectionButtons[2]->isLit());
    EXPECT_TRUE (c.sectionButtons[3]->isLit());

    host.changes.clear();
    // With nothing changed, repeated refreshes must not write back, or the host would see edits
    // nobody made.
    for (int i = 0; i < 3; ++i)
        window().refreshFromProcessor();
    EXPECT_TRUE (host.changes.isEmpty());
    EXPECT_TRUE (host.begins.isEmpty());
}

TEST_F (MorrelWindowFixture, SwitchesWriteWithoutAGesture)
{
    // before is written to the parameter, after is expected from the click. 0.3 and 0.7 both go to
    // 0, so a flip takes 0.3 as on, though the power light shows 0.4 as off.
    struct Case { const char* button; int page; int parameter; float before; float after; };
    const Case flips[] = {
        { "powerButton", 1, POWER, 0.3f, 0.0f },
        { "powerButton", 1, POWER, 0.0f, 1.0f },
        { "ngGateButton", 0, NGATEPOW, 1.0f, 0.0f },
        { "ngBoostButton", 0, NGATEBPOW, 0.0f, 1.0f },
        { "eqFiveButton", 2, EQFPOW, 0.7f, 0.0f },
        { "cabPowerButton", 3, CABPOW, 0.0f, 1.0f },
    };

    for (const auto& c : flips)
    {
        SCOPED_TRACE (juce::String (c.button) + " from " + juce::String (c.before));
        window().showPage (c.page);
        // No refresh follows, so the click has to start from the parameter's value and not from
        // what the button shows.
        param (c.parameter).setValue (c.before);
        // Cleared last, so the records hold the click alone.
        clearRecords();
        click (c.button);
        EXPECT_EQ (param (c.parameter).getValue(), c.after);
        // The host hears of the change, but without the begin and end a knob drag sends.
        EXPECT_TRUE (host.changes.contains (c.parameter));
        EXPECT_TRUE (host.begins.isEmpty());
        EXPECT_TRUE (host.ends.isEmpty());
    }

    // Toggles follow the button's state.
    window().showPage (1);
    for (auto [name, parameter] : { std::pair { "mrPhaseButton", MRPH }, std::pair { "tsBypassButton", TSBYP },
                                    std::pair { "fxLoopButton", MRFX }, std::pair { "hmWarmButton", HMWARM } })
    {
        SCOPED_TRACE (name);
        // Brings the button's state in line with the parameter, since the expected values are
        // derived from that state.
        window().refreshFromProcessor();
        auto* button = findAs<juce::Button> (name);
        const bool wasOn = button->getToggleState();
        clearRecords();
        click (name);
        EXPECT_EQ (param (parameter).getValue(), wasOn ? 0.0f : 1.0f);
        EXPECT_TRUE (host.begins.isEmpty());
        click (name);
        EXPECT_EQ (param (parameter).getValue(), wasOn ? 1.0f : 0.0f);
    }

    // Cabinet select buttons set the exact cabinet.
    window().showPage (3);
    for (int i = 0; i < 7; ++i)
    {
        clearRecords();
        click ("cabSelectButton" + juce::String (i));
        // The raw value is the cabinet number itself, 0 to 6, not the 0 to 1 form.
        EXPECT_EQ (param (CABSEL).getRawValue(), (float) i);
        EXPECT_EQ (processor->getCabinetIndex(), i);
        EXPECT_TRUE (host.begins.isEmpty());
    }
    // The loop went upwards and ended on 6; going back to 5 shows that a button sets its own
    // number rather than stepping on.
    EXPECT_EQ (param (CABSEL).getRawValue(), 6.0f);
    click ("cabSelectButton5");
    EXPECT_EQ (param (CABSEL).getRawValue(), 5.0f);
}

TEST_F (MorrelWindowFixture, KnobDragIsOneGestureAndMarksThePresetModified)
{
    auto* grind = findAs<sonderik::FilmStripKnob> ("hmGrindSlider");
    clearRecords();

    // The window's drag calls stand for the mouse going down and up; the values in between arrive
    // as a drag would send them.
    window().sliderDragStarted (grind);
    grind->setValue (0.2, juce::sendNotificationSync);
    grind->setValue (0.3, juce::sendNotificationSync);
    window().sliderDragEnded (grind);

    // Two values were sent, yet there is a single begin and a single end; the last value stays.
    EXPECT_EQ (host.begins, juce::Array<int> ({ GRIND }));
    EXPECT_EQ (host.ends, juce::Array<int> ({ GRIND }));
    EXPECT_FLOAT_EQ (param (GRIND).getValue(), 0.3f);
    EXPECT_TRUE (modified());
    EXPECT_TRUE (window().presetMenu->getText().endsWith ("*"));

    // A double click returns every knob to its parameter's default.
    for (int i = 0; i < L::numControls; ++i)
    {
        // Null for rows that are buttons or animations, which are skipped.
        auto* knob = findAs<sonderik::FilmStripKnob> (L::controls[i].name);

        if (knob == nullptr)
            continue;

        SCOPED_TRACE (L::controls[i].name);
        window().showPage (L::controls[i].page);
        auto& p = param (L::controls[i].parameter);
        // Moves to the far end from the default, so the two differ: a default of 0.8 starts from
        // 0, one of 0.5 from 1.
        p.setValue (p.getDefaultValue() > 0.5f ? 0.0f : 1.0f);
        // Sets the knob silently, so the double click is the only thing left to write the
        // parameter.
        knob->setValue (p.getValue(), juce::dontSendNotification);
        knob->mouseDoubleClick (widget_tests::mouseEvent (*knob, widget_tests::leftButton, 2));
        pumpMessages (5);
        EXPECT_FLOAT_EQ (p.getValue(), p.getDefaultValue());
    }

    auto* inKnob = window().inKnob.get();
    param (IGAIN).setValue (0.9f);
    inKnob->setValue (0.9, juce::dontSendNotification);
    inKnob->mouseDoubleClick (widget_tests::mouseEvent (*inKnob, widget_tests::leftButton, 2));
    pumpMessages (5);
    EXPECT_FLOAT_EQ (param (IGAIN).getValue(), 0.5f);
}

TEST_F (MorrelWindowFixture, RandomSkipsExcludedAndLockedParametersAndMarksModified)
{
    // The lock is set in the processor, so it has to be passed on to the controls; a refresh
    // carries locks the other way, from the controls to lockFlags.
    processor->lockFlags[(size_t) GRIND] = true;
    window().syncControlLocks();

    // 0.25 is exact in binary, so an untouched parameter still compares equal.
    for (auto* p : processor->getParameters())
        p->setValue (0.25f);

    // One round could leave a value in place by chance, so the click is repeated.
    for (int round = 0; round < 3; ++round)
    {
        clearRecords();
        click ("randButton");
        EXPECT_TRUE (modified());
        EXPECT_TRUE (host.begins.isEmpty());

        // GRIND is here because of its lock; the others are left out of every random change.
        for (int index : { (int) HQ, (int) NGATE, (int) MRFX, (int) IGAIN, (int) OGAIN, (int) GRIND })
            EXPECT_EQ (param (index).getValue(), 0.25f) << MorrelParameters::table[(size_t) index].id;
    }

    int moved = 0;
    for (auto* p : processor->getParameters())
        moved += p->getValue() != 0.25f ? 1 : 0;
    // Guards against a random button that does next to nothing and so passes the checks above.
    EXPECT_GT (moved, 20);
}

TEST_F (MorrelWindowFixture, GainKnobLocksAndUnlockAllReachTheProcessorInOneRefresh)
{
    // "Lock" and "Unlock All" as the gain knobs' menus report them.
    auto* inKnob = window().inKnob.get();
    // 1 is the menu result for Lock and 2 for Unlock All; calling the callback directly avoids
    // opening the menu.
    sonderik::SK_ColorKnob::contextMenuCallback (1, inKnob);
    window().refreshFromProcessor();
    EXPECT_TRUE (processor->lockFlags[(size_t) IGAIN]);

    auto* bass = findAs<sonderik::FilmStripKnob> ("distBassSlider");
    ASSERT_NE (bass->contextMenu, nullptr);
    // This page knob is locked through its menu's parameter instead of the callback, and the
    // refresh has to pick up that route too.
    bass->contextMenu->getParameter()->locked = true;
    window().refreshFromProcessor();
    EXPECT_TRUE (processor->lockFlags[(size_t) BASS]);

    // Unlock All comes from the output knob, which is not locked itself, and has to clear the
    // locks of the other knobs too.
    sonderik::SK_ColorKnob::contextMenuCallback (2, window().outKnob.get());
    window().refreshFromProcessor();
    EXPECT_FALSE (processor->lockFlags[(size_t) IGAIN]);
    EXPECT_FALSE (processor->lockFlags[(size_t) BASS]);
    EXPECT_FALSE (inKnob->isLocked);
}

TEST_F (MorrelWindowFixture, GainCaptionsShowTheValueWhileDraggedThenReturn)
{
    auto* caption = window().inCaption;
    auto* knob = window().inKnob.get();
    param (IGAIN).setValue (0.75f);
    window().refreshFromProcessor();
    EXPECT_EQ (caption->getText(), "IN");

    window().sliderDragStarted (knob);
    knob->setValue (0.75, juce::sendNotificationSync);
    window().refreshFromProcessor();
    EXPECT_EQ (caption->getText(), param (IGAIN).getText (param (IGAIN).getValue(), 2));
    EXPECT_NE (caption->getText(), "IN");

    // It stays while the mouse is over the knob, and goes when it leaves.
    window().sliderDragEnded (knob);
    window().refreshFromProcessor();
    EXPECT_NE (caption->getText(), "IN");
    // The end of the drag was not enough; the mouse leaving is what lets the caption go back.
    knob->mouseExit (widget_tests::mouseEvent (*knob));
    window().refreshFromProcessor();
    EXPECT_EQ (caption->getText(), "IN");
    EXPECT_EQ (window().outCaption->getText(), "OUT");

    // Hovering the output knob shows its value once the hover delay has passed.
    auto* out = window().outKnob.get();
    out->mouseEnter (widget_tests::mouseEvent (*out));
    pumpMessages (400);
    window().refreshFromProcessor();
    EXPECT_EQ (window().outCaption->getText(), param (OGAIN).getText (param (OGAIN).getValue(), 2));
    out->mouseExit (widget_tests::mouseEvent (*out));
    window().refreshFromProcessor();
    EXPECT_EQ (window().outCaption->getText(), "OUT");
}

TEST_F (MorrelWindowFixture, EveryOptionsItemWorksTwiceAndSizesKeepThePosition)
{
    // A position away from 0, 0, so a size change that moves the editor is noticed.
    editor->setTopLeftPosition (40, 30);
    auto& menu = *window().logoMenu;

    struct Case { int id; int width; };
    // Smallest, largest, then default, so the first choice of each size is a real change and the
    // second repeats it at the same size.
    for (auto c : { Case { 203, 466 }, Case { 205, 1050 }, Case { 204, 700 } })
        for (int twice = 0; twice < 2; ++twice)
        {
            menu.setSelectedId (c.id, juce::sendNotificationSync);
            pumpMessages (20);
            EXPECT_EQ (editor->getWidth(), c.width);
            EXPECT_EQ (editor->getPosition(), juce::Point<int> (40, 30));
            // The menu goes back to no selection; otherwise choosing the same item again would be
            // no change and would do nothing.
            EXPECT_EQ (menu.getSelectedId(), 0);
        }

    for (int twice = 0; twice < 2; ++twice)
    {
        // Hidden first, so the menu item has to show it both times.
        window().aboutComponent->setVisible (false);
        menu.setSelectedId (4, juce::sendNotificationSync);
        pumpMessages (20);
        EXPECT_TRUE (window().aboutComponent->isVisible());
    }

    for (int twice = 0; twice < 2; ++twice)
    {
        window().settingsWindow->window.setVisible (false);
        menu.setSelectedId (5, juce::sendNotificationSync);
        pumpMessages (20);
        EXPECT_TRUE (window().settingsWindow->window.isVisible());
        EXPECT_EQ (menu.getSelectedId(), 0);
    }
    window().settingsWindow->window.setVisible (false);

    // The web addresses are empty settings of this release: nothing opens.
    for (int id : { 1, 2, 100, 101, 102, 103 })
        for (int twice = 0; twice < 2; ++twice)
        {
            menu.setSelectedId (id, juce::sendNotificationSync);
            pumpMessages (10);
            EXPECT_EQ (menu.getSelectedId(), 0);
        }
    // openedPages is filled by the replacement set in openEditor, so an opened address would show
    // up here.
    EXPECT_TRUE (openedPages.isEmpty());
}

TEST_F (MorrelWindowFixture, AudioSettingsButtonOnlyInTheApplication)
{
    auto* button = findAs<juce::Button> ("audioSettingsButton");
    ASSERT_NE (button, nullptr);
    EXPECT_FALSE (button->isVisible());

    int opened = 0;
    // The opener is shared and refers to the local counter, so it is taken away again before the
    // test ends.
    SK_StandaloneServices::setAudioSettingsOpener ([&opened] { ++opened; });
    reopenAs (juce::AudioProcessor::wrapperType_Standalone);

    // The first button went with the old editor, so it has to be looked up again.
    button = findAs<juce::Button> ("audioSettingsButton");
    EXPECT_TRUE (button->isVisible());
    EXPECT_EQ (button->getBounds(), R (30, 1166, 40, 40));
    button->triggerClick();
    pumpMessages (20);
    EXPECT_EQ (opened, 1);
    SK_StandaloneServices::setAudioSettingsOpener (nullptr);
}

//==============================================================================
TEST_F (MorrelWindowFixture, ResetReloadsThePresetOnlyWhenItCanAndSaysSoOtherwise)
{
    writePreset ("A", { { GAIN, 0.2f } });
    writePreset ("B", { { GAIN, 0.9f } });
    window().presetMenu->scanFolder (processor->getSettings().getPresetsPath());
    window().presetMenu->selectPreset (window().presetMenu->indexOfPreset ("A"));
    pumpMessages (30);
    EXPECT_FLOAT_EQ (param (GAIN).getValue(), 0.2f);

    // Cancel changes nothing.
    param (GAIN).setValue (0.6f);
    // The parameter was written directly and not through a control, so the flag and the menu's
    // mark are set by hand.
    processor->getSettings().presetModified = true;
    window().presetMenu->setModified (true);
    click ("resetButton");
    // The click only asks; nothing is reloaded before answer passes on the reply.
    ASSERT_EQ (questions.size(), 1);
    answer (false);
    EXPECT_FLOAT_EQ (param (GAIN).getValue(), 0.6f);
    EXPECT_TRUE (modified());

    // OK reloads from disk and clears the mark.
    click ("resetButton");
    answer (true);
    EXPECT_FLOAT_EQ (param (GAIN).getValue(), 0.2f);
    EXPECT_FALSE (modified());
    EXPECT_FALSE (window().presetMenu->getText().endsWith ("*"));

    // A preset file that has gone keeps the changes and the mark, and says so.
    param (GAIN).setValue (0.6f);
    processor->getSettings().presetModified = true;
    window().presetMenu->setModified (true);
    // The test does not scan the folder again, so A stays the chosen preset and the failure comes
    // when its file is needed.
    juce::File (processor->getSettings().getPresetsPath()).getChildFile ("A.skp").deleteFile();
    click ("resetButton");
    answer (true);
    EXPECT_FLOAT_EQ (param (GAIN).getValue(), 0.6f);
    EXPECT_TRUE (modified());
    EXPECT_TRUE (window().presetMenu->getText().endsWith ("*"));
    ASSERT_EQ (messages.size(), 1);

    // ... and so does a file that is not one of ours.
    messages.clear();
    // The file is back and is valid XML, but with a foreign root tag, so this is another failure
    // than a missing file.
    juce::File (processor->getSettings().getPresetsPath()).getChildFile ("A.skp").replaceWithText ("<Other_Preset/>");
    click ("resetButton");
    answer (true);
    EXPECT_FLOAT_EQ (param (GAIN).getValue(), 0.6f);
    EXPECT_TRUE (modified());
    EXPECT_EQ (messages.size(), 1);
}

TEST_F (MorrelWindowFixture, FailedPresetChoiceKeepsTheSoundTheNameAndTheIndex)
{
    writePreset ("A", { { GAIN, 0.2f } });
    auto broken = writePreset ("B", { { GAIN, 0.9f } });
    // This is not XML at all, a different failure from the foreign root tag in the reset test.
    broken.replaceWithText ("not a preset");
    auto& menu = *window().presetMenu;
    menu.scanFolder (processor->getSettings().getPresetsPath());

    const int a = menu.indexOfPreset ("A"), b = menu.indexOfPreset ("B");
    menu.selectPreset (a);
    pumpMessages (30);
    EXPECT_EQ (processor->currentPresetIndex, (float) a);
    EXPECT_EQ (processor->getCurrentPresetName(), "A");

    menu.selectPreset (b);
    pumpMessages (30);
    // The sound, index and name must all stay with A, so they do not end up describing different
    // presets.
    EXPECT_FLOAT_EQ (param (GAIN).getValue(), 0.2f);
    EXPECT_EQ (processor->currentPresetIndex, (float) a);
    EXPECT_EQ (processor->getCurrentPresetName(), "A");
    // The choice was made in the menu itself, so its text has to return to A; startsWith leaves
    // room for a mark after the name.
    EXPECT_TRUE (menu.getText().startsWith ("A"));
    EXPECT_EQ (messages.size(), 1);
}
