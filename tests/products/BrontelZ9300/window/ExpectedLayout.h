/*
 * Supplies fixed reference tables for layout checks and has no logic of its own. The first table
 * gives each listed control a page and a rectangle, the second just names controls that do not
 * belong to one page. Coordinates are those of the unscaled 1920 by 1080 window, so they have to
 * be compared with bounds taken before the editor's scale: at an editor width of 960, x 874
 * appears at 437. The numbers are written out and not computed, so a deliberate move in the window
 * needs the same change here.
 */
#pragma once

// The window's controls as the design gives them: name, page and bounds in
// design coordinates (knobs and lamps at their frame size).
namespace expected
{
    // An aggregate filled by position, so the field order is part of every row. Five of the six
    // fields are int, and two swapped numbers would still compile and show up only as a failed
    // comparison.
    struct Control
    {
        // Points to a string literal, so it needs no owner and stays valid for the whole run.
        // Compare the text and not the pointer. RefreshTests.cpp finds controls by the same names,
        // such as noiseGateSlider, so a renamed control has to change in both places.
        const char* name;
        // Counted from 0 to 5, as showPage takes it, whereas the background names count from 1:
        // "Plugin BG 1" is on page 0 and "Plugin BG 6" on page 5.
        int page;
        // Top left corner and size, not a second corner: noiseGateSlider runs from x 874 to 874 +
        // 174 = 1048.
        int x, y, w, h;
    };

    // Spacing is not regular, so rows should not be replaced by a formula: the ten-band sliders
    // mostly step by 64, yet tenBandEqSlider6 sits at 870 and not 872, and tenBandEqSlider8 is 23
    // wide instead of 24. The two cabinets differ as well, with cabHPFreqSlider0 at y 800 and
    // cabHPFreqSlider1 at 798. Rows may overlap, as noiseGateBandSlider and noiseBandButton0 do at
    // 1082, 210, so the name identifies a control and the position does not.
    inline constexpr Control controls[] = {
        { "noiseGateSlider",       0,  874, 192, 174, 173 },
        { "noiseGateBandSlider",   0, 1082, 210,  84, 134 },
        { "noiseBandButton0",      0, 1082, 210,  84,  45 },
        { "noiseBandButton1",      0, 1082, 300,  84,  45 },
        { "noiseBandButton2",      0, 1082, 390,  84,  45 },
        { "noiseGateLedAnim",      0, 1056, 156,  39,  38 },
        { "noiseGatePowerLedAnim", 0,  932, 582,  51,  51 },
        { "noiseGateButton",       0,  904, 662, 105,  94 },

        { "tenBandEqSlider0", 1,  488, 402, 24, 237 },
        { "tenBandEqSlider1", 1,  552, 402, 24, 237 },
        { "tenBandEqSlider2", 1,  616, 402, 24, 237 },
        { "tenBandEqSlider3", 1,  680, 402, 24, 237 },
        { "tenBandEqSlider4", 1,  744, 402, 24, 237 },
        { "tenBandEqSlider5", 1,  808, 402, 24, 237 },
        { "tenBandEqSlider6", 1,  870, 402, 24, 237 },
        { "tenBandEqSlider7", 1,  934, 402, 24, 237 },
        { "tenBandEqSlider8", 1,  998, 402, 23, 237 },
        { "tenBandEqSlider9", 1, 1062, 402, 24, 237 },
        { "eqBoostGainSlider", 1, 1308, 286, 157, 150 },
        { "eqBoostLedAnim",    1, 1376, 230,  23,  22 },
        { "eqBoostButton",     1, 1344, 670,  83,  87 },

        { "cleanGainSlider",    2,  204, 344, 102, 108 },
        { "cleanBassSlider",    2,  320, 344, 102, 108 },
        { "cleanMidSlider",     2,  424, 344, 102, 108 },
        { "cleanTrebleSlider",  2,  526, 344, 102, 108 },
        { "cleanCrunchButton",  2,  300, 418,  20,  20 },
        { "crunchLedAnim",      2,  284, 472,  51,  39 },
        { "channelButton",      2,  648, 420,  20,  40 },
        { "cleanLedAnim",       2,  616, 436,  13,  13 },
        { "boostLedAnim",       2,  686, 436,  14,  13 },
        { "boostGainSlider",    2,  696, 344, 102, 108 },
        { "overdriveButton",    2,  790, 420,  20,  20 },
        { "boostBassSlider",    2,  806, 344, 102, 108 },
        { "overdriveLedAnim",   2,  794, 486,  13,  14 },
        { "boostMidSlider",     2,  912, 344, 102, 108 },
        { "boostTrebleSlider",  2, 1012, 344, 102, 108 },
        { "boostContourSlider", 2, 1112, 344, 102, 108 },
        { "boostVolumeSlider",  2, 1214, 344, 102, 108 },
        { "reverbSlider",       2, 1358, 344, 102, 108 },
        { "masterVolumeSlider", 2, 1458, 344, 102, 108 },
        { "cabButton",          2, 1580, 408,  39,  60 },
        { "powerButton",        2, 1628, 398, 162, 102 },

        { "eqFiveInputSlider",  3, 1182, 220, 112, 112 },
        { "eqFiveOutputSlider", 3,  638, 220, 112, 112 },
        { "eqFiveBandSlider0",  3,  768, 312,  67, 232 },
        { "eqFiveBandSlider1",  3,  850, 312,  67, 232 },
        { "eqFiveBandSlider2",  3,  934, 312,  67, 232 },
        { "eqFiveBandSlider3",  3, 1016, 312,  67, 232 },
        { "eqFiveBandSlider4",  3, 1096, 312,  67, 232 },
        { "eqFiveLedAnim",      3,  940, 632,  52,  53 },
        { "eqFiveButton",       3,  910, 700, 107,  99 },

        { "cabAirFreqSlider0",   4,  224, 458, 82, 81 }, { "cabAirFreqSlider1",   4, 1604, 458, 82, 81 },
        { "cabAirAmountSlider0", 4,  224, 562, 82, 81 }, { "cabAirAmountSlider1", 4, 1604, 562, 82, 81 },
        { "cabResFreqSlider0",   4,  224, 242, 82, 81 }, { "cabResFreqSlider1",   4, 1604, 242, 82, 81 },
        { "cabResAmountSlider0", 4,  224, 352, 82, 81 }, { "cabResAmountSlider1", 4, 1604, 352, 82, 81 },
        { "cabHPFreqSlider0",    4,  374, 800, 82, 81 }, { "cabHPFreqSlider1",    4, 1036, 798, 82, 81 },
        { "cabLPFreqSlider0",    4,  478, 800, 82, 81 }, { "cabLPFreqSlider1",    4, 1140, 798, 82, 81 },
        { "cabDelSlider0",       4,  580, 800, 82, 81 }, { "cabDelSlider1",       4, 1242, 798, 82, 81 },
        { "cabPanSlider0",       4,  686, 800, 82, 81 }, { "cabPanSlider1",       4, 1348, 798, 82, 81 },
        { "cabVolSlider0",       4,  786, 800, 82, 81 }, { "cabVolSlider1",       4, 1448, 798, 82, 81 },
        { "cabHomeButton0",      4,  410, 694, 93, 55 }, { "cabHomeButton1",      4, 1062, 694, 93, 55 },
        { "cabUpButton0",        4,  522, 694, 93, 55 }, { "cabUpButton1",        4, 1174, 694, 93, 55 },
        { "cabDownButton0",      4,  634, 694, 93, 55 }, { "cabDownButton1",      4, 1286, 694, 93, 55 },
        { "cabPowerButton0",     4,  746, 694, 93, 55 }, { "cabPowerButton1",     4, 1398, 694, 93, 55 },
        { "cabBlendSlider",      4,  912, 798, 82, 81 },

        { "odLevelSlider",  5,  794, 124, 117, 114 },
        { "odBrightSlider", 5, 1002, 124, 117, 114 },
        { "odAttackSlider", 5,  746, 304, 117, 114 },
        { "odDriveSlider",  5, 1046, 304, 117, 114 },
        { "odLedAnim",      5,  924, 574,  55,  56 },
        { "odPowerButton",  5,  898, 652, 112, 101 },

        // Page backgrounds, sized to their images.
        { "Plugin BG 1", 0, 700, 100,  518, 846 },
        { "Plugin BG 2", 1, 330, 160, 1221, 699 },
        { "Plugin BG 3", 2,   0, 178, 1920, 715 },
        { "Plugin BG 4", 3, 552, 160,  825, 692 },
        { "Plugin BG 5", 4,   2, 112, 1918, 844 },
        { "Plugin BG 6", 5, 700, 100,  510, 829 },

        // Impulse-response browsers of cabinets A and B.
        { "cabLoaderList0", 4,  368, 248, 520, 396 },
        { "cabLoaderList1", 4, 1020, 248, 520, 396 },

        // Section preset bars.
        { "eqBoostPresetBar", 1, 600, 876, 500, 40 },
        { "eqFivePresetBar",  3, 780, 876, 500, 40 },
    };

    // Always visible, whatever the page.
    inline constexpr const char* bars[] = {
        "logoMenu", "presetMenu", "prevButton", "nextButton", "saveButton", "delButton",
        "randButton", "resetButton", "hqButton", "pluginVersion", "inKnob", "outKnob",
        "GATE section", "OD section", "EQ/BOOST section", "AMP section", "OUT EQ section", "CAB section",
    };
}
