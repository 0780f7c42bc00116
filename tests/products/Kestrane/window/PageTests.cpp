/*
 * Checks which body controls the window shows on each of its four pages and where they sit.
 * expectedPage() builds a table of names and design bounds, and the tests compare it with the real
 * controls after showPage(), while visibleBody() collects what is visible so that leftovers of
 * another page are caught too. Controls such as ER12 or DIFF belong to several pages and are moved
 * between them, so a control's bounds have meaning only together with the current page. The
 * remaining tests cover invalid page numbers, resizing and the tabs that switch pages.
 */
#include "KestraneWindowFixture.h"

#include <map>
#include <set>

namespace
{
    struct Expected { juce::String name; juce::Rectangle<int> bounds; };

    // Sizes as width and height in a Point: x is the width and y the height. They match the knob
    // frame sizes checked in the header tests.
    const juce::Point<int> small { 88, 90 }, large { 116, 118 };

    // Appends one horizontal row of equally sized controls, with step measured from left edge to
    // left edge. With x 228 and step 100, LFCUT lands at 228, HFCUT at 328 and WET, the fifth, at
    // 628. An empty name list adds nothing.
    void addRow (std::vector<Expected>& rows, juce::StringArray names, int x, int step, int y, juce::Point<int> size)
    {
        for (auto& n : names)
        {
            rows.push_back ({ n, { x, y, size.x, size.y } });
            x += step;
        }
    }

    // Counts from 1 up to and including count: ("ER", 8, "S") gives ER1S to ER8S, matching the
    // names of the controls.
    juce::StringArray numbered (const char* prefix, int count, const char* suffix)
    {
        juce::StringArray names;
        for (int i = 1; i <= count; ++i)
            names.add (juce::String (prefix) + juce::String (i) + suffix);
        return names;
    }

    // The visible body controls of each page with their bounds.
    std::vector<Expected> expectedPage (int page)
    {
        // The order of the rows doesn't matter, since the test looks controls up by name and
        // compares the names as a set. A page number without a case gives an empty list.
        std::vector<Expected> rows;

        switch (page)
        {
            case 0:
                rows.push_back ({ "INPUT", { 88, 158, 88, 90 } });
                addRow (rows, { "LFCUT", "HFCUT", "PREDLY", "DRY", "WET" }, 228, 100, 158, small);
                addRow (rows, { "DECIM", "SHIMMER", "WIDTH", "SWELL" }, 1094, 100, 158, small);
                rows.push_back ({ "erPageTab", { 230, 300, 328, 26 } });
                addRow (rows, { "ER12", "ER34", "ER56", "ER78", "ERMIX" }, 74, 140, 362, large);
                rows.push_back ({ "diffusionPageTab", { 806, 300, 200, 26 } });
                rows.push_back ({ "DIFF", { 862, 362, 116, 118 } });
                rows.push_back ({ "echoPageTab", { 1416, 300, 116, 26 } });
                addRow (rows, { "ECHO", "EFBK", "SMOOTH", "LFOW", "MODR", "MODAMT" }, 1082, 140, 362, large);
                rows.push_back ({ "echoTimeMode", { 1112, 494, 86, 52 } });
                rows.push_back ({ "echoTimeModeBg", { 1112, 494, 56, 52 } });
                rows.push_back ({ "modRateSyncButton", { 1646, 494, 110, 52 } });
                rows.push_back ({ "modBoostButton", { 1796, 552, 88, 22 } });
                break;

            case 1:
                rows.push_back ({ "erPageTab", { 800, 118, 328, 26 } });
                addRow (rows, { "ER12", "ER34", "ER56", "ER78", "ERMIX" }, 642, 140, 180, large);
                addRow (rows, numbered ("ER", 8, "S"), 588, 100, 402, small);
                rows.push_back ({ "resetERTapsButton", { 1868, 518, 26, 30 } });
                rows.push_back ({ "randomizeERTapsButton", { 64, 518, 34, 30 } });
                break;

            case 2:
            {
                rows.push_back ({ "diffusionPageTab", { 870, 118, 200, 26 } });
                rows.push_back ({ "DIFF", { 922, 180, 116, 118 } });
                addRow (rows, numbered ("DIFF", 16, "S"), 186, 100, 402, small);
                // The gaps vary between 98 and 102, so the places are listed instead of computed
                // with a fixed step as for the knobs above them.
                const int muteX[] = { 222, 320, 422, 522, 620, 722, 822, 920, 1022, 1122, 1220, 1322, 1422, 1520, 1622, 1722 };
                for (int i = 0; i < 16; ++i)
                    rows.push_back ({ "tapMuteButton" + juce::String (i + 1), { muteX[i], 552, 22, 22 } });
                rows.push_back ({ "resetDiffusionTapsButton", { 1868, 518, 26, 30 } });
                rows.push_back ({ "randomizeDiffusionTapsButton", { 64, 518, 34, 30 } });
                break;
            }

            case 3:
                // The six echo knobs keep their order and their step of 140 from page 0; the row
                // starts at x 568 instead of 1082 and at y 180 instead of 362.
                rows.push_back ({ "echoPageTab", { 908, 118, 116, 26 } });
                addRow (rows, { "ECHO", "EFBK", "SMOOTH", "LFOW", "MODR", "MODAMT" }, 568, 140, 180, large);
                rows.push_back ({ "echoTimeMode", { 600, 312, 86, 52 } });
                rows.push_back ({ "echoTimeModeBg", { 600, 312, 56, 52 } });
                rows.push_back ({ "modRateSyncButton", { 1130, 312, 110, 52 } });
                rows.push_back ({ "modBoostButton", { 1286, 368, 88, 22 } });
                addRow (rows, { "DLOWF", "DLOWG", "DMIDF", "DMIDQ", "DMIDG", "DHIF", "DHIG", "DEQG" }, 588, 100, 402, small);
                break;

            default:
                break;
        }

        return rows;
    }

    // Reads the visible flag of the body controls only; header controls stay out of the result. A
    // set makes the comparison independent of the order in the container.
    std::set<juce::String> visibleBody (SK_ProductWindowControls& c)
    {
        std::set<juce::String> names;
        for (auto& [name, control] : c.body)
            if (control->isVisible())
                names.insert (juce::String (name));
        return names;
    }
}

TEST_F (KestraneWindowFixture, EveryPageShowsExactlyItsControlsAtTheirBounds)
{
    openEditor();
    // The sum is 54 + 25 + 2 = 81. The 25 buttons are three page tabs, 16 tap mutes, two reset,
    // two randomize, modRateSyncButton and modBoostButton. A new body control changes this number
    // and needs a row in expectedPage().
    ASSERT_EQ (controls().body.size(), 81u) << "54 knobs, 25 image buttons, the selector and its caption";

    // From the detail pages back to the main page too, so leftovers would show.
    for (int page : { 0, 1, 2, 3, 0, 2, 1, 3 })
    {
        SCOPED_TRACE ("page " + juce::String (page));
        window().showPage (page);
        EXPECT_EQ (window().currentPage, page);

        const auto expected = expectedPage (page);
        std::set<juce::String> expectedNames;

        for (const auto& e : expected)
        {
            expectedNames.insert (e.name);
            auto* c = find (e.name);
            ASSERT_NE (c, nullptr) << e.name;
            EXPECT_TRUE (c->isVisible()) << e.name;
            EXPECT_EQ (c->getBounds(), e.bounds) << e.name;
        }

        // Equality works both ways: the loop above finds missing or misplaced controls, and this
        // finds additional ones that should have been hidden.
        EXPECT_EQ (visibleBody (controls()), expectedNames);
    }

    window().showPage (2);
    // One tab, DIFF, 16 tap knobs, 16 mute buttons, reset and randomize: 1 + 1 + 16 + 16 + 2 = 36.
    EXPECT_EQ (visibleBody (controls()).size(), 36u);
    EXPECT_FALSE (find ("echoTimeMode")->isVisible());
}

TEST_F (KestraneWindowFixture, PageNumbersOutsideTheFourChangeNothing)
{
    openEditor();
    // Starts from page 1 because a fallback to page 0 would go unnoticed if the window were
    // already there.
    window().showPage (1);
    const auto before = visibleBody (controls());

    // 4 is the first number past the last page and -1 the first below the range.
    for (int page : { 4, -1, 99 })
    {
        window().showPage (page);
        EXPECT_EQ (window().currentPage, 1) << page;
        EXPECT_EQ (visibleBody (controls()), before) << page;
    }
}

TEST_F (KestraneWindowFixture, ResizingKeepsTheCurrentPageAndItsLayout)
{
    openEditor();
    window().showPage (3);
    // The scale becomes 1470 / 1960 = 0.75. The explicit resized() afterwards runs the layout
    // again even if the window's own design size has not changed, and that must not bring back
    // page 0.
    editor->setSize (1470, 444);
    window().resized();

    EXPECT_EQ (window().currentPage, 3);
    EXPECT_EQ (find ("modBoostButton")->getBounds(), juce::Rectangle<int> (1286, 368, 88, 22));
    // DEQG belongs to page 3 alone and INPUT to page 0 alone, so the pair tells which page was
    // laid out.
    EXPECT_TRUE (find ("DEQG")->isVisible());
    EXPECT_FALSE (find ("INPUT")->isVisible());
}

TEST_F (KestraneWindowFixture, SectionTabsOpenTheirPageAndASecondClickReturns)
{
    openEditor();

    struct Tab { const char* name; int page; };
    const Tab tabs[] = { { "erPageTab", 1 }, { "diffusionPageTab", 2 }, { "echoPageTab", 3 } };

    for (const auto& t : tabs)
    {
        auto* tab = findAs<juce::Button> (t.name);
        ASSERT_NE (tab, nullptr);
        // click() also pumps messages, which is needed because triggerClick() delivers the click
        // asynchronously.
        click (*tab);
        EXPECT_EQ (window().currentPage, t.page) << t.name;
        // The tab has to stay visible on the page it opened, since it is also the way back. The
        // second click leaves the window on page 0, where the next tab's turn starts.
        EXPECT_TRUE (tab->isVisible());
        click (*tab);
        EXPECT_EQ (window().currentPage, 0) << t.name;
    }
}
