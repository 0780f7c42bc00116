/*
 * Opens the editor window and compares it with the expected layout tables: which controls exist,
 * which of them a page shows and where, and how knobs, lamps and buttons are set up. The current
 * page is held both by the window and by the processor, so the tests read both after a change. The
 * fixture supplies the processor and `editor`; a test calls `openEditor` after it has set whatever
 * the window should find at construction, and resets `editor` before it opens another window on
 * the same processor.
 */
#include "ExpectedLayout.h"
#include "Z9300WindowFixture.h"

#include <set>

using namespace Z9300Parameters;

namespace
{
    // Looks at direct children only. Unnamed ones are counted apart, because in a set they would
    // collapse into a single empty entry; the count is reset here, so the caller's starting value
    // does not matter.
    std::set<juce::String> visibleNames (SK_Plugin_Window& w, int& unnamedVisible)
    {
        std::set<juce::String> names;
        unnamedVisible = 0;

        for (auto* child : w.getChildren())
            if (child->isVisible())
            {
                if (child->getName().isEmpty())
                    ++unnamedVisible;
                else
                    names.insert (child->getName());
            }

        return names;
    }
}

TEST_F (Z9300WindowFixture, EveryControlOfTheDesignExistsOnce)
{
    openEditor();

    for (const auto& c : expected::controls)
    {
        // Counting by name catches a control that was added twice as well as one that is missing.
        int count = 0;

        for (auto* child : window().getChildren())
            count += child->getName() == c.name ? 1 : 0;

        EXPECT_EQ (count, 1) << c.name;
    }

    for (auto* name : expected::bars)
        EXPECT_NE (find (name), nullptr) << name;

    EXPECT_NE (find ("audioSettingsButton"), nullptr);
    EXPECT_NE (find ("newsBell"), nullptr);
    EXPECT_EQ (window().knobList.size(), 55);
    EXPECT_EQ (window().animationList.size(), 9);
    EXPECT_EQ (window().buttonList.size(), 20);
    EXPECT_EQ (window().colorKnobList.size(), 2);
    EXPECT_EQ (window().sectionButtons.size(), 6);
}

TEST_F (Z9300WindowFixture, EachPageShowsExactlyItsControlsAndTheBarsAtTheirDesignBounds)
{
    openEditor();

    // Visited in an order that leaves each page after another.
    for (int page : { 4, 2, 0, 5, 1, 3, 2 })
    {
        SCOPED_TRACE ("page " + juce::String (page));
        window().showPage (page);
        EXPECT_EQ (window().currentPage, page);
        EXPECT_EQ (processor->getCurrentPage(), page);

        // The set is rebuilt for the page and compared as a whole, so a control left visible from
        // the page before fails the test just as a missing one does.
        std::set<juce::String> wanted (std::begin (expected::bars), std::end (expected::bars));

        for (const auto& c : expected::controls)
        {
            // The lookup comes before the page test, so controls of hidden pages must stay in the
            // window too: a page change alters visibility and does not remove children.
            auto* control = find (c.name);
            ASSERT_NE (control, nullptr) << c.name;

            if (c.page != page)
                continue;

            wanted.insert (c.name);
            EXPECT_EQ (control->getBounds(), juce::Rectangle<int> (c.x, c.y, c.w, c.h)) << c.name;
        }

        if (processor->isNewsfeedEnabled())
            wanted.insert ("newsBell");

        int unnamed = 0;
        EXPECT_EQ (visibleNames (window(), unnamed), wanted);
        EXPECT_EQ (unnamed, 9);     // logo, six section captions, IN and OUT captions
    }
}

TEST_F (Z9300WindowFixture, KnobsCarryTheirStripsAndSetUp)
{
    openEditor();

    for (const auto& c : expected::controls)
    {
        // The type found under the name picks the checks. Knobs must lead back to their own
        // parameter through the window, while lamps have none and must give a null pointer. A
        // control of any other type is passed over.
        if (auto* knob = findAs<sonderik::FilmStripKnob> (c.name))
        {
            SCOPED_TRACE (c.name);
            EXPECT_EQ (knob->frameWidth, c.w);
            EXPECT_EQ (knob->frameHeight, c.h);
            EXPECT_TRUE (knob->filmStrip.isValid());
            EXPECT_EQ (knob->getMinimum(), 0.0);
            EXPECT_EQ (knob->getMaximum(), 1.0);
            EXPECT_EQ (knob->getTextBoxPosition(), juce::Slider::NoTextBox);
            EXPECT_TRUE (knob->contextMenuEnabled);
            EXPECT_EQ (knob->popupParent, &window());
            EXPECT_EQ (window().getParameterForComponent (knob), knob->parameter);
        }
        else if (auto* lamp = findAs<SK_Animation> (c.name))
        {
            EXPECT_EQ (lamp->frameWidth, c.w) << c.name;
            EXPECT_EQ (lamp->frameHeight, c.h) << c.name;
            EXPECT_EQ (lamp->getInterval(), 0.5) << c.name;
            EXPECT_EQ (window().getParameterForComponent (lamp), nullptr) << c.name;
        }
    }

    auto* band = findAs<sonderik::FilmStripKnob> ("noiseGateBandSlider");
    EXPECT_EQ (band->getSliderStyle(), juce::Slider::LinearVertical);
    // On a range of 0 to 1 a step of 0.5 leaves three positions: 0, 0.5 and 1.
    EXPECT_EQ (band->getInterval(), 0.5);
    EXPECT_FALSE (band->isDoubleClickReturnEnabled());

    auto* attack = findAs<sonderik::FilmStripKnob> ("odAttackSlider");
    // Steps of 1/7 give eight positions from 0 to 1, both ends included.
    EXPECT_DOUBLE_EQ (attack->getInterval(), 1.0 / 7.0);
    EXPECT_EQ (attack->getSliderStyle(), juce::Slider::RotaryVerticalDrag);

    auto* gain = findAs<sonderik::FilmStripKnob> ("cleanTrebleSlider");
    EXPECT_TRUE (gain->isDoubleClickReturnEnabled());
    // The slider keeps a double and the parameter's default is a float, hence the cast and the
    // float comparison.
    EXPECT_FLOAT_EQ ((float) gain->getDoubleClickReturnValue(), param (TREBLE_N).getDefaultValue());

    for (auto* k : { window().inKnob.get(), window().outKnob.get() })
    {
        EXPECT_TRUE (k->isDoubleClickReturnEnabled());
        EXPECT_EQ (k->getDoubleClickReturnValue(), 0.5);
    }

    // The button pictures are the design's sizes.
    auto* power = findAs<sonderik::SK_ImageButton> ("powerButton");
    EXPECT_EQ (power->getNormalImage().getBounds(), juce::Rectangle<int> (0, 0, 162, 102));
    EXPECT_EQ (power->getDownImage().getBounds(), juce::Rectangle<int> (0, 0, 162, 102));
}

TEST_F (Z9300WindowFixture, StoredPageChoosesPageAndSectionButtonAndABadOneShowsTheAmp)
{
    struct Case { int stored; int shown; const char* toggled; };
    // Pages run from 0 to 5. The value 6 is the first one past the end and -1 the first one below;
    // both must lead to page 2, with its AMP button lit.
    const Case cases[] = {
        { 4, 4, "CAB section" }, { 2, 2, "AMP section" }, { 0, 0, "GATE section" }, { 5, 5, "OD section" },
        { 6, 2, "AMP section" }, { -1, 2, "AMP section" }, { 1000, 2, "AMP section" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("stored page " + juce::String (c.stored));
        // Stored before the window is opened, since the window picks its first page from this
        // value.
        processor->setCurrentPage (c.stored);
        openEditor();

        EXPECT_EQ (window().currentPage, c.shown);
        // The processor's own value is corrected as well: a stored 1000 reads 2 once the window is
        // open.
        EXPECT_EQ (processor->getCurrentPage(), c.shown);
        EXPECT_TRUE (find (expected::controls[0].name) != nullptr);

        for (auto* b : window().sectionButtons)
            EXPECT_EQ (b->getToggleState(), b->getName() == c.toggled) << b->getName();

        // showPage itself never indexes outside the six pages.
        window().showPage (c.stored);
        EXPECT_EQ (window().currentPage, c.shown);
        // The window goes but the processor stays, so the next case again builds a window from a
        // stored page.
        editor.reset();
    }
}

TEST_F (Z9300WindowFixture, SectionButtonsShowTheirPages)
{
    openEditor();

    const std::pair<const char*, int> sections[] = {
        { "GATE section", 0 }, { "OD section", 5 }, { "EQ/BOOST section", 1 },
        { "AMP section", 2 }, { "OUT EQ section", 3 }, { "CAB section", 4 },
    };

    for (auto [name, page] : sections)
    {
        auto* button = findAs<juce::Button> (name);
        button->triggerClick();
        // `triggerClick` only posts a message; the page changes once the message loop has run.
        widget_tests::pumpMessages (20);
        EXPECT_EQ (window().currentPage, page) << name;

        // The button clicked before must have gone out, so exactly one of the section buttons is
        // lit.
        for (auto* b : window().sectionButtons)
            EXPECT_EQ (b->getToggleState(), b == button) << b->getName();
    }
}

TEST_F (Z9300WindowFixture, TopBarAtConstruction)
{
    // Exactly 0.5 is the value at which construction and refresh disagree, so one setting shows
    // both rules.
    param (HQ).setValue (0.5f);
    openEditor();

    EXPECT_EQ (findAs<juce::Label> ("pluginVersion")->getText(), "v1.3");
    EXPECT_FALSE (window().hqButton->getToggleState());   // above 0.5 only
    EXPECT_FALSE (find ("audioSettingsButton")->isVisible());
    EXPECT_EQ (find ("newsBell")->isVisible(), processor->isNewsfeedEnabled());

    window().refreshFromProcessor();
    EXPECT_TRUE (window().hqButton->getToggleState());    // the refresh: from 0.5
    EXPECT_EQ (findAs<juce::Label> ("pluginVersion")->getText(), "v1.3");
}

TEST_F (Z9300WindowFixture, PresetResyncOnlyForAWindowBuiltRightAfterItsProcessor)
{
    openEditor();
    EXPECT_TRUE (window().presetResyncPending);
    // The first refresh uses up the pending resync.
    window().refreshFromProcessor();
    EXPECT_FALSE (window().presetResyncPending);
    editor.reset();

    // The age counts from the processor's creation, not from the last window, so a second window
    // on a processor this old must start with nothing pending.
    while (processor->getMillisecondsSinceCreation() < 500)
        juce::Thread::sleep (10);

    openEditor();
    EXPECT_FALSE (window().presetResyncPending);
}
