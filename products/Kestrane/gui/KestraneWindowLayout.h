/*
 * Holds the window's knobs and page arrangement as compile-time tables. Knob rows tie a component
 * name to a parameter index, a strip and editing values; Place rows tie the same names to bounds,
 * so the name joins the two. showPage takes one row of pages, walks its places and finds the
 * controls by name, and refreshFromProcessor walks the knob rows to set the sliders. That refresh
 * also picks rows of mainKnobs by position (10 to 14, 15, and 16 to the end), so a change of their
 * order has to be carried over there.
 */
#pragma once

// The Kestrane window as data: its knobs, and for each page the controls it
// shows with their bounds in the 1960 x 592 design. The construction, the
// page switch and the refresh walk these rows.
#include "KestraneParameters.h"

#include <array>

namespace KestraneWindowLayout
{
    namespace P = KestraneParameters;

    // The values index pages and the window's pageImages, so their order is that of the rows in
    // pages. numPages stays last: it is the count that sizes both arrays and bounds the check in
    // showPage.
    enum Page : int { mainPage, erPage, diffusionPage, echoPage, numPages };

    enum class Strip { large, small, input };

    inline constexpr int largeFrames = 256, smallFrames = 256, inputFrames = 128;
    // Lies outside the normalised range of 0 to 1, so it can't be mistaken for a real double-click
    // value.
    inline constexpr float useParameterDefault = -1.0f;

    // Rows are filled by position, so a new member in the middle would shift the values of the
    // tables and the two knob functions below. The double-click value is normalised, not in the
    // parameter's own units.
    struct Knob
    {
        // The refresh finds the slider by this text and showPage by the equal text in a Place, so
        // a renamed knob has to change in both tables.
        const char* id;             // parameter ID, also the knob's component name
        int parameter;              // table index
        Strip strip;
        double step;
        float doubleClickValue;     // or useParameterDefault
        bool main;                  // on the main page: lockable, with the parameter menu
        bool greyTextBox;
    };

    // One 256th of the travel, 0.00390625, against the 0.01 of the coarser knobs.
    inline constexpr double fine = 1.0 / 256.0;

    // Main knobs in the order of the lock list; the EQ, tap and diffuser knobs follow.
    inline constexpr std::array<Knob, 22> mainKnobs {{
        { "INPUT",   P::input,      Strip::input, 0.01, 0.5f, true, false },
        { "LFCUT",   P::lfCut,      Strip::small, 0.01, 1.0f, true, false },
        { "HFCUT",   P::hfCut,      Strip::small, 0.01, 1.0f, true, false },
        { "PREDLY",  P::preDelay,   Strip::small, fine, 0.0f, true, false },
        { "DRY",     P::dry,        Strip::small, 0.01, 0.5f, true, false },
        { "WET",     P::wet,        Strip::small, 0.01, 0.5f, true, false },
        { "DECIM",   P::sampleRate, Strip::small, 0.01, 0.0f, true, false },
        { "SHIMMER", P::shimmer,    Strip::small, 0.01, 0.5f, true, false },
        { "WIDTH",   P::width,      Strip::small, 0.01, 0.5f, true, false },
        { "SWELL",   P::swell,      Strip::small, 0.01, 0.0f, true, false },
        { "ER12",    P::er12,       Strip::large, fine, 0.5f, true, false },
        { "ER34",    P::er34,       Strip::large, fine, 0.5f, true, false },
        { "ER56",    P::er56,       Strip::large, fine, 0.5f, true, false },
        { "ER78",    P::er78,       Strip::large, fine, 0.5f, true, false },
        { "ERMIX",   P::erMix,      Strip::large, fine, 1.0f, true, false },
        { "DIFF",    P::diffusion,  Strip::large, 1.0 / 255.0, useParameterDefault, true, false },
        { "ECHO",    P::echo,       Strip::large, fine, 0.5f, true, false },
        { "EFBK",    P::feedback,   Strip::large, fine, 0.5f, true, false },
        { "SMOOTH",  P::smooth,     Strip::large, fine, 0.3f, true, false },
        { "LFOW",    P::lfoWave,    Strip::large, fine, 0.0f, true, false },
        { "MODR",    P::modRate,    Strip::large, fine, 0.0f, true, false },
        { "MODAMT",  P::modAmount,  Strip::large, fine, 0.0f, true, false },
    }};

    // Knobs of the detail pages: hidden until their page shows, no parameter menu.
    inline constexpr Knob erTimeKnob (int n) noexcept
    {
        // n counts from 0 and is not checked: 0 to 7 are valid, and n = 2 gives "ER3S" with
        // er1Time + 2. The times are consecutive table entries, unlike those of the diffusers.
        constexpr const char* ids[] = { "ER1S", "ER2S", "ER3S", "ER4S", "ER5S", "ER6S", "ER7S", "ER8S" };
        return { ids[n], P::er1Time + n, Strip::small, 0.01, 0.5f, false, false };
    }

    inline constexpr Knob diffuserTimeKnob (int n) noexcept
    {
        // Valid for n from 0 to 15, unchecked; the names count from 1, so n = 0 is "DIFF1S".
        constexpr const char* ids[] = { "DIFF1S", "DIFF2S", "DIFF3S", "DIFF4S", "DIFF5S", "DIFF6S", "DIFF7S", "DIFF8S",
                                        "DIFF9S", "DIFF10S", "DIFF11S", "DIFF12S", "DIFF13S", "DIFF14S", "DIFF15S", "DIFF16S" };
        // Two rows differ from the rest: n = 13 ("DIFF14S", parameter diff1Time + 26) returns to
        // 0.01 on a double click instead of 0.5, and n = 0 alone has the grey text box.
        return { ids[n], P::diff1Time + 2 * n, Strip::small, 0.01, n == 13 ? 0.01f : 0.5f, false, n == 0 };
    }

    // Placed on the echo page and nowhere else. The order here has no meaning for the refresh,
    // which walks the whole array.
    inline constexpr std::array<Knob, 8> eqKnobs {{
        { "DLOWF", P::eqLowFreq,  Strip::small, 0.01, 0.5f, false, true },
        { "DLOWG", P::eqLowGain,  Strip::small, 0.01, 0.5f, false, true },
        { "DMIDF", P::eqMidFreq,  Strip::small, 0.01, 0.5f, false, true },
        { "DMIDQ", P::eqMidQ,     Strip::small, 0.01, 0.5f, false, true },
        { "DMIDG", P::eqMidGain,  Strip::small, 0.01, 0.5f, false, true },
        { "DHIF",  P::eqHighFreq, Strip::small, 0.01, 0.5f, false, true },
        { "DHIG",  P::eqHighGain, Strip::small, 0.01, 0.5f, false, true },
        { "DEQG",  P::eqGain,     Strip::small, 0.01, 0.5f, false, true },
    }};

    // Parameter index of the mute of diffuser n, counted from 0: n = 0 is diff1Mute itself and n =
    // 15 is diff1Mute + 30. Clicks, the random generator and the refresh go through it, so the
    // stride is kept in one place.
    inline constexpr int muteParameter (int n) noexcept  { return P::diff1Mute + 2 * n; }

    //==============================================================================
    // A control on a page: its component name and bounds; a knob (width 0)
    // takes the size of one frame of its strip.
    struct Place
    {
        // Has to equal the control's key in the body map; showPage passes over a name it can't
        // find, so a misspelt row shows nothing and reports nothing.
        const char* name;
        int x, y, width, height;
    };

    // Stands for "size from the strip". showPage replaces it for film strip knobs alone, so a
    // button or picture needs its real width and height.
    inline constexpr int frame = 0;

    // A control may stand in several page lists with other bounds: it is one component that
    // showPage moves. ER12 is at 74, 362 here and at 642, 180 on the reflection page. Large knobs
    // are 140 apart, small ones 100.
    inline constexpr Place mainPlaces[] = {
        { "INPUT", 88, 158, frame, frame },
        { "LFCUT", 228, 158, frame, frame }, { "HFCUT", 328, 158, frame, frame }, { "PREDLY", 428, 158, frame, frame },
        { "DRY", 528, 158, frame, frame },   { "WET", 628, 158, frame, frame },
        { "DECIM", 1094, 158, frame, frame }, { "SHIMMER", 1194, 158, frame, frame },
        { "WIDTH", 1294, 158, frame, frame }, { "SWELL", 1394, 158, frame, frame },
        { "erPageTab", 230, 300, 328, 26 },
        { "ER12", 74, 362, frame, frame },  { "ER34", 214, 362, frame, frame }, { "ER56", 354, 362, frame, frame },
        { "ER78", 494, 362, frame, frame }, { "ERMIX", 634, 362, frame, frame },
        { "diffusionPageTab", 806, 300, 200, 26 },
        { "DIFF", 862, 362, frame, frame },
        { "echoPageTab", 1416, 300, 116, 26 },
        { "ECHO", 1082, 362, frame, frame }, { "EFBK", 1222, 362, frame, frame }, { "SMOOTH", 1362, 362, frame, frame },
        { "LFOW", 1502, 362, frame, frame }, { "MODR", 1642, 362, frame, frame }, { "MODAMT", 1782, 362, frame, frame },
        { "echoTimeMode", 1112, 494, 86, 52 },
        { "echoTimeModeBg", 1112, 494, 56, 52 },
        { "modRateSyncButton", 1646, 494, 110, 52 },
        { "modBoostButton", 1796, 552, 88, 22 },
    };

    // The five large knobs are the main page's group moved by 568 to the right and 182 up: ERMIX
    // goes from 634, 362 to 1202, 180. The tab moves by 570, so it needs its own figures.
    inline constexpr Place erPlaces[] = {
        { "erPageTab", 800, 118, 328, 26 },
        { "ER12", 642, 180, frame, frame },  { "ER34", 782, 180, frame, frame }, { "ER56", 922, 180, frame, frame },
        { "ER78", 1062, 180, frame, frame }, { "ERMIX", 1202, 180, frame, frame },
        { "ER1S", 588, 402, frame, frame },  { "ER2S", 688, 402, frame, frame },  { "ER3S", 788, 402, frame, frame },
        { "ER4S", 888, 402, frame, frame },  { "ER5S", 988, 402, frame, frame },  { "ER6S", 1088, 402, frame, frame },
        { "ER7S", 1188, 402, frame, frame }, { "ER8S", 1288, 402, frame, frame },
        { "resetERTapsButton", 1868, 518, 26, 30 },
        { "randomizeERTapsButton", 64, 518, 34, 30 },
    };

    // The time knobs run from 186 to 1686 in steps of 100. Their mute buttons sit 34 or 36 to the
    // right of the knob's left edge (320 for the knob at 286, 422 for the one at 386), so their
    // positions can't be computed from one offset.
    inline constexpr Place diffusionPlaces[] = {
        { "diffusionPageTab", 870, 118, 200, 26 },
        { "DIFF", 922, 180, frame, frame },
        { "DIFF1S", 186, 402, frame, frame },   { "DIFF2S", 286, 402, frame, frame },   { "DIFF3S", 386, 402, frame, frame },
        { "DIFF4S", 486, 402, frame, frame },   { "DIFF5S", 586, 402, frame, frame },   { "DIFF6S", 686, 402, frame, frame },
        { "DIFF7S", 786, 402, frame, frame },   { "DIFF8S", 886, 402, frame, frame },   { "DIFF9S", 986, 402, frame, frame },
        { "DIFF10S", 1086, 402, frame, frame }, { "DIFF11S", 1186, 402, frame, frame }, { "DIFF12S", 1286, 402, frame, frame },
        { "DIFF13S", 1386, 402, frame, frame }, { "DIFF14S", 1486, 402, frame, frame }, { "DIFF15S", 1586, 402, frame, frame },
        { "DIFF16S", 1686, 402, frame, frame },
        { "tapMuteButton1", 222, 552, 22, 22 },   { "tapMuteButton2", 320, 552, 22, 22 },
        { "tapMuteButton3", 422, 552, 22, 22 },   { "tapMuteButton4", 522, 552, 22, 22 },
        { "tapMuteButton5", 620, 552, 22, 22 },   { "tapMuteButton6", 722, 552, 22, 22 },
        { "tapMuteButton7", 822, 552, 22, 22 },   { "tapMuteButton8", 920, 552, 22, 22 },
        { "tapMuteButton9", 1022, 552, 22, 22 },  { "tapMuteButton10", 1122, 552, 22, 22 },
        { "tapMuteButton11", 1220, 552, 22, 22 }, { "tapMuteButton12", 1322, 552, 22, 22 },
        { "tapMuteButton13", 1422, 552, 22, 22 }, { "tapMuteButton14", 1520, 552, 22, 22 },
        { "tapMuteButton15", 1622, 552, 22, 22 }, { "tapMuteButton16", 1722, 552, 22, 22 },
        { "resetDiffusionTapsButton", 1868, 518, 26, 30 },
        { "randomizeDiffusionTapsButton", 64, 518, 34, 30 },
    };

    // The six large knobs are those of the main page moved 514 to the left and 182 up. The
    // selector and the switches move by slightly different amounts, for example 512 for
    // echoTimeMode and 516 for modRateSyncButton.
    inline constexpr Place echoPlaces[] = {
        { "echoPageTab", 908, 118, 116, 26 },
        { "ECHO", 568, 180, frame, frame },  { "EFBK", 708, 180, frame, frame }, { "SMOOTH", 848, 180, frame, frame },
        { "LFOW", 988, 180, frame, frame },  { "MODR", 1128, 180, frame, frame }, { "MODAMT", 1268, 180, frame, frame },
        { "echoTimeMode", 600, 312, 86, 52 },
        { "echoTimeModeBg", 600, 312, 56, 52 },
        { "modRateSyncButton", 1130, 312, 110, 52 },
        { "modBoostButton", 1286, 368, 88, 22 },
        { "DLOWF", 588, 402, frame, frame }, { "DLOWG", 688, 402, frame, frame }, { "DMIDF", 788, 402, frame, frame },
        { "DMIDQ", 888, 402, frame, frame }, { "DMIDG", 988, 402, frame, frame }, { "DHIF", 1088, 402, frame, frame },
        { "DHIG", 1188, 402, frame, frame }, { "DEQG", 1288, 402, frame, frame },
    };

    struct PageRow
    {
        const Place* places;
        // Needed because the pointer no longer knows the length of its array.
        int count;
        const char* background;
    };

    // One row per Page value, in the enum's order. The counts come from std::size, so a control
    // added to a place list is picked up without another change here.
    inline constexpr std::array<PageRow, numPages> pages {{
        { mainPlaces, (int) std::size (mainPlaces), "kestrane_page_main.png" },
        { erPlaces, (int) std::size (erPlaces), "kestrane_page_er.png" },
        { diffusionPlaces, (int) std::size (diffusionPlaces), "kestrane_page_diffusion.png" },
        { echoPlaces, (int) std::size (echoPlaces), "kestrane_page_echo.png" },
    }};

    // In the order of the echo mode, 0 to 3, as updateEchoModeImage uses the mode as an index into
    // its pictures.
    inline constexpr const char* echoModeCaptions[] = { "kestrane_echo_mode_ms.png", "kestrane_echo_mode_sync.png",
                                                        "kestrane_echo_mode_tune.png", "kestrane_echo_mode_long.png" };
    // Same order as the captions, so a mode added or moved has to change in both lists.
    inline constexpr const char* echoModeItems[] = { "Ms", "Sync", "Tune", "Long" };
}
