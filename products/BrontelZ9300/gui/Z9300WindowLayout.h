/*
 * Compile-time tables that describe the window, so that a control is added or moved by editing a
 * row instead of code. A control's position in the table is its identity: SK_ProductWindowControls
 * stores the widget pointers under the same row numbers, and the click and slider handlers go from
 * a widget to its row and read there which parameter or action belongs to it. The knob, lamp and
 * button builders fill the rows and give neutral values to fields that a kind does not use. Pages
 * are referred to by index throughout, and parameters by their index from Z9300Parameters.
 */
#pragma once

// The Brontel Z9300 window as data: pages, page controls in creation order,
// section buttons. Positions and sizes are in design coordinates (1920 x 1080).
#include "Z9300Parameters.h"

#include <array>
#include <cstddef>

namespace Z9300WindowLayout
{
    using namespace Z9300Parameters;

    // Sizes the page, creation-order and section tables here and the per-page arrays of
    // SK_ProductWindowControls. When it is raised, each table needs a new entry: a std::array with
    // too few initialisers still compiles and fills the rest with zeros, which would read as page
    // 0 or a null name.
    inline constexpr int numPages = 6;
    // Zero-based indices into pages, so they are one lower than the number in the background name:
    // cabinetPage is 4 and its entry is "Plugin BG 5".
    inline constexpr int tenBandPage = 1, ampPage = 2, fiveBandPage = 3, cabinetPage = 4;

    // Section preset bars: the ten-band one at its design bounds, the
    // five-band one through the bar's scaled placement (giving 780, 876, 500 x 40).
    struct Bounds { int x, y, width, height; };
    // The bar starts below the artwork of its page: that background ends at 160 + 699 = 859, and
    // the bar begins at 876.
    inline constexpr Bounds tenBandPresetBar { 600, 876, 500, 40 };
    inline constexpr float fiveBandPresetBarScale = 2.0f;

    // Impulse-response browsers of cabinets A and B.
    inline constexpr std::array<Bounds, 2> cabinetBrowsers {{ { 368, 248, 520, 396 }, { 1020, 248, 520, 396 } }};
    // Lies outside the valid index range on purpose. Code that reads a row must rule it out, by
    // value or by the row's kind or click, before it asks the processor for the parameter.
    inline constexpr int noParameter = -1;

    // Pages are built in this order; later ones lie on top.
    inline constexpr std::array<int, numPages> pageCreationOrder { 0, 5, 1, 2, 3, 4 };

    // One background picture and its place in the window. Control rows hold window coordinates of
    // their own, not offsets from the page: the input knob of page 3 ends at 1182 + 112 = 1294,
    // inside the background's right edge at 552 + 825 = 1377. A page that moves therefore needs
    // its rows changed too.
    struct Page
    {
        const char* backgroundName;
        const char* image;
        int x, y, width, height;
    };

    // Ordered by page index, which differs from the build order in pageCreationOrder. Reordering
    // entries here would change what the page number in each control and section row means.
    inline constexpr std::array<Page, numPages> pages {{
        { "Plugin BG 1", "background_noisegate_hq.png",           700, 100,  518, 846 },
        { "Plugin BG 2", "background-eqboost-hd-b.png",           330, 160, 1221, 699 },
        { "Plugin BG 3", "z9300_background_hq_transparent_c.png",   0, 178, 1920, 715 },
        { "Plugin BG 4", "background-eqfive-hd-naked.png",        552, 160,  825, 692 },
        { "Plugin BG 5", "background_cabDuo_hd.png",                2, 112, 1918, 844 },
        { "Plugin BG 6", "background_odpedal_hq.png",             700, 100,  510, 829 },
    }};

    // Decides which widget class stands behind a row. Code casts the stored component pointer on
    // the strength of it, so the kind and the widget created for the row must agree.
    enum class Kind { knob, animation, button };

    // How the refresh shows a parameter on a control.
    enum class Shows
    {
        // Also used for a button whose state is visible elsewhere: channelButton shows nothing
        // itself, because two lamps display CH.
        nothing,
        value,            // slider = normalised value
        onFromHalf,       // toggle / lamp on when the value is at least 0.5
        // The exact complement of onFromHalf. The clean and boost lamps both watch CH with these
        // two rules, so one of them is lit at any value: 0.49 lights clean, 0.5 lights boost.
        onBelowHalf,      // lamp on while the value is below 0.5
        // Differs from onFromHalf for values between the ends: 0.2 is on here and off there. The
        // page 3 power controls and the two cabinet switches use this rule.
        onWhenNonZero,    // toggle / lamp on when the value is not 0
        gateAttenuating   // lamp on while the gate works
    };

    // What a click does (buttons only).
    enum class Click
    {
        nothing,
        toggleParameter,  // the bound parameter, as a host gesture
        cabinetPower,     // the bound cabinet switch, then CAB from both switches
        // The band is an index into noiseBandValues, so side 2 stands for the value 0.0, not for
        // 2.
        noiseBand,        // NGBAND to the band of `side` (0 Full, 1 Mid, 2 Hiss)
        cabinetHome, cabinetUp, cabinetDown   // the browser of `side`
    };

    // Slider set-ups that differ from the common one.
    enum class Slider { rotary, bandSelector, eightSteps };

    // The builders return this struct as a positional list, so a field that is inserted or moved
    // here has to be inserted or moved in all three of them as well.
    struct Control
    {
        // Serves as a lookup key for rowNamed, so it should be unique. The cabinet power click
        // finds "cabPowerButton0" and "cabPowerButton1" by these strings, and renaming either row
        // means changing that code too.
        const char* name;
        int page;
        Kind kind;
        const char* image;        // strip, or a button's normal image (nullptr: hit area only)
        const char* downImage;    // buttons
        // Has to match the picture. The rows use 128 for ordinary knobs, 3 for the band selector,
        // 8 for the stepped attack knob, 2 for lamps and 1 for buttons.
        int frames;
        bool horizontal;
        // What a user action writes. Lamps hold noParameter here because they only display.
        int parameter;            // bound parameter index, or noParameter
        // Kept apart from the bound parameter so that a lamp can follow a value it cannot change.
        // For knobs and buttons the two are the same.
        int shownParameter;       // parameter the refresh shows, or noParameter
        Shows shows;
        Click click;
        // Meaningful only together with a click action that uses it. Knob rows hold 0 even for
        // cabinet B, so cabVolSlider1 has side 0 and its cabinet cannot be told from this field.
        int side;                 // cabinet 0/1, band 0..2
        int x, y, width, height;  // knobs and lamps: frame size
        // Matters for knobs alone; lamps and buttons carry rotary as a filler.
        Slider slider;
    };

    // Builds a row for a control that both edits and displays one parameter. The last argument is
    // needed only for a slider with fixed positions, such as the three-way band selector or the
    // eight-step attack knob.
    constexpr Control knob (const char* name, int page, const char* strip, int frames, bool horizontal,
                            int parameter, int x, int y, int w, int h, Slider slider = Slider::rotary)
    {
        // The parameter is passed twice, once as the bound and once as the shown one, so the knob
        // follows the same value that it writes.
        return { name, page, Kind::knob, strip, nullptr, frames, horizontal, parameter, parameter,
                 Shows::value, Click::nothing, 0, x, y, w, h, slider };
    }

    // Builds a display-only row with a two-frame strip, one frame for off and one for on. The
    // caller picks the rule that turns the value into a state, since lamps on the same parameter
    // may need opposite rules.
    constexpr Control lamp (const char* name, int page, const char* strip, int shown, Shows shows,
                            int x, int y, int w, int h)
    {
        return { name, page, Kind::animation, strip, nullptr, 2, false, noParameter, shown,
                 shows, Click::nothing, 0, x, y, w, h, Slider::rotary };
    }

    // Builds a clickable row. A click of toggleParameter or cabinetPower needs a real parameter,
    // as the handler uses it without a check; the browser and noise-band buttons pass noParameter
    // together with Shows::nothing. Both images may be null, which leaves an invisible hit area,
    // as for the band buttons.
    constexpr Control button (const char* name, int page, const char* normal, const char* down, int parameter,
                              Shows shows, Click click, int side, int x, int y, int w, int h)
    {
        return { name, page, Kind::button, normal, down, 1, false, parameter, parameter,
                 shows, click, side, x, y, w, h, Slider::rotary };
    }

    inline constexpr auto onHalf = Shows::onFromHalf;
    inline constexpr auto onNonZero = Shows::onWhenNonZero;
    // Shorthand for the plain on/off rows. The cabinet switches do not use it, because their click
    // must also update CAB; cabButton on the amp page does, and toggles CAB directly.
    inline constexpr auto toggle = Click::toggleParameter;

    // Page controls, page by page in creation order; within a page in the
    // order they are created (later ones on top).
    inline constexpr Control controls[] = {
        // Page 0: noise gate
        knob ("noiseGateSlider", 0, "knob_noiseGate.png", 128, false, NGATE, 874, 192, 174, 173),
        knob ("noiseGateBandSlider", 0, "knob_noiseGate_band.png", 3, false, NGBAND, 1082, 210, 84, 134, Slider::bandSelector),
        button ("noiseBandButton0", 0, nullptr, nullptr, noParameter, Shows::nothing, Click::noiseBand, 0, 1082, 210, 84, 45),
        button ("noiseBandButton1", 0, nullptr, nullptr, noParameter, Shows::nothing, Click::noiseBand, 1, 1082, 300, 84, 45),
        button ("noiseBandButton2", 0, nullptr, nullptr, noParameter, Shows::nothing, Click::noiseBand, 2, 1082, 390, 84, 45),
        lamp ("noiseGateLedAnim", 0, "anim_led_gate.png", NGATEPOW, Shows::gateAttenuating, 1056, 156, 39, 38),
        lamp ("noiseGatePowerLedAnim", 0, "anim_led_gatePower.png", NGATEPOW, onHalf, 932, 582, 51, 51),
        button ("noiseGateButton", 0, "button_gatePower_off.png", "button_gatePower_on.png", NGATEPOW, onHalf, toggle, 0, 904, 662, 105, 94),

        // Page 5: overdrive pedal
        knob ("odLevelSlider", 5, "knob_odPedal_128.png", 128, false, ODLEV, 794, 124, 117, 114),
        knob ("odBrightSlider", 5, "knob_odPedal_128.png", 128, false, ODTONE, 1002, 124, 117, 114),
        knob ("odAttackSlider", 5, "knob_odPedal_attack.png", 8, false, ODATK, 746, 304, 117, 114, Slider::eightSteps),
        knob ("odDriveSlider", 5, "knob_odPedal_128.png", 128, false, ODDRV, 1046, 304, 117, 114),
        lamp ("odLedAnim", 5, "anim_odPedal_led.png", ODPOW, onHalf, 924, 574, 55, 56),
        button ("odPowerButton", 5, "od_power_off.png", "od_power_on.png", ODPOW, onHalf, toggle, 0, 898, 652, 112, 101),

        // Page 1: ten-band input EQ and boost
        knob ("tenBandEqSlider0", 1, "knob_eqBoost_1.png",  128, true, TEQ1,  488, 402, 24, 237),
        knob ("tenBandEqSlider1", 1, "knob_eqBoost_2.png",  128, true, TEQ2,  552, 402, 24, 237),
        knob ("tenBandEqSlider2", 1, "knob_eqBoost_3.png",  128, true, TEQ3,  616, 402, 24, 237),
        knob ("tenBandEqSlider3", 1, "knob_eqBoost_4.png",  128, true, TEQ4,  680, 402, 24, 237),
        knob ("tenBandEqSlider4", 1, "knob_eqBoost_5.png",  128, true, TEQ5,  744, 402, 24, 237),
        knob ("tenBandEqSlider5", 1, "knob_eqBoost_6.png",  128, true, TEQ6,  808, 402, 24, 237),
        knob ("tenBandEqSlider6", 1, "knob_eqBoost_7.png",  128, true, TEQ7,  870, 402, 24, 237),
        knob ("tenBandEqSlider7", 1, "knob_eqBoost_8.png",  128, true, TEQ8,  934, 402, 24, 237),
        knob ("tenBandEqSlider8", 1, "knob_eqBoost_9.png",  128, true, TEQ9,  998, 402, 23, 237),
        knob ("tenBandEqSlider9", 1, "knob_eqBoost_10.png", 128, true, TEQ10, 1062, 402, 24, 237),
        knob ("eqBoostGainSlider", 1, "knob_eqBoost_Gain.png", 128, false, TEQBST, 1308, 286, 157, 150),
        lamp ("eqBoostLedAnim", 1, "anim_eqboost_led.png", TEQPOW, onHalf, 1376, 230, 23, 22),
        button ("eqBoostButton", 1, nullptr, nullptr, TEQPOW, onHalf, toggle, 0, 1344, 670, 83, 87),

        // Page 2: amp (vertical positions follow the page background's top, 178)
        knob ("cleanGainSlider",   2, "knob_clean_gain.png",   128, false, GAIN_N,   204, 344, 102, 108),
        knob ("cleanBassSlider",   2, "knob_clean_bass.png",   128, false, BASS_N,   320, 344, 102, 108),
        knob ("cleanMidSlider",    2, "knob_clean_mid.png",    128, false, MID_N,    424, 344, 102, 108),
        knob ("cleanTrebleSlider", 2, "knob_clean_treble.png", 128, false, TREBLE_N, 526, 344, 102, 108),
        button ("cleanCrunchButton", 2, nullptr, nullptr, CRUNCH, onHalf, toggle, 0, 300, 418, 20, 20),
        lamp ("crunchLedAnim", 2, "anim_led_crunch.png", CRUNCH, onHalf, 284, 472, 51, 39),
        button ("channelButton", 2, nullptr, nullptr, CH, Shows::nothing, toggle, 0, 648, 420, 20, 40),
        lamp ("cleanLedAnim", 2, "anim_led_clean.png", CH, Shows::onBelowHalf, 616, 436, 13, 13),
        lamp ("boostLedAnim", 2, "anim_led_boost.png", CH, onHalf, 686, 436, 14, 13),
        knob ("boostGainSlider", 2, "knob_boost_gain.png", 128, false, GAIN_B, 696, 344, 102, 108),
        button ("overdriveButton", 2, nullptr, nullptr, OD, onHalf, toggle, 0, 790, 420, 20, 20),
        knob ("boostBassSlider", 2, "knob_boost_bass.png", 128, false, BASS_B, 806, 344, 102, 108),
        lamp ("overdriveLedAnim", 2, "anim_led_overdrive.png", OD, Shows::value, 794, 486, 13, 14),
        knob ("boostMidSlider",     2, "knob_boost_mid.png",     128, false, MID_B,    912, 344, 102, 108),
        knob ("boostTrebleSlider",  2, "knob_boost_treble.png",  128, false, TREBLE_B, 1012, 344, 102, 108),
        knob ("boostContourSlider", 2, "knob_boost_contour.png", 128, false, CONTOUR,  1112, 344, 102, 108),
        knob ("boostVolumeSlider",  2, "knob_boost_volume.png",  128, false, VOL_B,    1214, 344, 102, 108),
        knob ("reverbSlider",       2, "knob_reverb.png",        128, false, REVERB,   1358, 344, 102, 108),
        knob ("masterVolumeSlider", 2, "knob_master_volume.png", 128, false, VOL_M,    1458, 344, 102, 108),
        button ("cabButton", 2, "button_cab_off.png", "button_cab_on.png", CAB, onHalf, toggle, 0, 1580, 408, 39, 60),
        button ("powerButton", 2, "button_power_off.png", "button_power_on.png", POWER, onHalf, toggle, 0, 1628, 398, 162, 102),

        // Page 3: five-band output EQ
        knob ("eqFiveInputSlider",  3, "knob_eqFive_input.png",  128, false, EQFIN,  1182, 220, 112, 112),
        knob ("eqFiveOutputSlider", 3, "knob_eqFive_output.png", 128, false, EQFOUT,  638, 220, 112, 112),
        knob ("eqFiveBandSlider0", 3, "knob_eqFive_3.png", 128, true, EQF1,  768, 312, 67, 232),
        knob ("eqFiveBandSlider1", 3, "knob_eqFive_3.png", 128, true, EQF2,  850, 312, 67, 232),
        knob ("eqFiveBandSlider2", 3, "knob_eqFive_3.png", 128, true, EQF3,  934, 312, 67, 232),
        knob ("eqFiveBandSlider3", 3, "knob_eqFive_3.png", 128, true, EQF4, 1016, 312, 67, 232),
        knob ("eqFiveBandSlider4", 3, "knob_eqFive_3.png", 128, true, EQF5, 1096, 312, 67, 232),
        lamp ("eqFiveLedAnim", 3, "anim_eqFive_led.png", EQFPOW, onNonZero, 940, 632, 52, 53),
        button ("eqFiveButton", 3, "eqFive_switch_off.png", "eqFive_switch_on.png", EQFPOW, onNonZero, toggle, 0, 910, 700, 107, 99),

        // Page 4: dual cabinet, cabinet A (white), cabinet B (blue), blend (yellow)
        knob ("cabAirFreqSlider0",   4, "knob_white_cabDuo.png", 128, false, CAIRF, 224, 458, 82, 81),
        knob ("cabAirAmountSlider0", 4, "knob_white_cabDuo.png", 128, false, CAIRA, 224, 562, 82, 81),
        knob ("cabResFreqSlider0",   4, "knob_white_cabDuo.png", 128, false, CRESF, 224, 242, 82, 81),
        knob ("cabResAmountSlider0", 4, "knob_white_cabDuo.png", 128, false, CRESA, 224, 352, 82, 81),
        knob ("cabHPFreqSlider0",    4, "knob_white_cabDuo.png", 128, false, CHPF1, 374, 800, 82, 81),
        knob ("cabLPFreqSlider0",    4, "knob_white_cabDuo.png", 128, false, CLPF1, 478, 800, 82, 81),
        knob ("cabDelSlider0",       4, "knob_white_cabDuo.png", 128, false, CDEL1, 580, 800, 82, 81),
        knob ("cabPanSlider0",       4, "knob_white_cabDuo.png", 128, false, CPAN1, 686, 800, 82, 81),
        knob ("cabVolSlider0",       4, "knob_white_cabDuo.png", 128, false, CVOL1, 786, 800, 82, 81),
        button ("cabHomeButton0",  4, "button_cabDuo_home_off.png",  "button_cabDuo_home_on.png",  noParameter, Shows::nothing, Click::cabinetHome, 0, 410, 694, 93, 55),
        button ("cabUpButton0",    4, "button_cabDuo_up_off.png",    "button_cabDuo_up_on.png",    noParameter, Shows::nothing, Click::cabinetUp,   0, 522, 694, 93, 55),
        button ("cabDownButton0",  4, "button_cabDuo_down_off.png",  "button_cabDuo_down_on.png",  noParameter, Shows::nothing, Click::cabinetDown, 0, 634, 694, 93, 55),
        button ("cabPowerButton0", 4, "button_cabDuo_power_off.png", "button_cabDuo_power_on.png", CAB1, onNonZero, Click::cabinetPower, 0, 746, 694, 93, 55),
        knob ("cabAirFreqSlider1",   4, "knob_blue_cabDuo.png", 128, false, CAIRF2, 1604, 458, 82, 81),
        knob ("cabAirAmountSlider1", 4, "knob_blue_cabDuo.png", 128, false, CAIRA2, 1604, 562, 82, 81),
        knob ("cabResFreqSlider1",   4, "knob_blue_cabDuo.png", 128, false, CRESF2, 1604, 242, 82, 81),
        knob ("cabResAmountSlider1", 4, "knob_blue_cabDuo.png", 128, false, CRESA2, 1604, 352, 82, 81),
        knob ("cabHPFreqSlider1",    4, "knob_blue_cabDuo.png", 128, false, CHPF2, 1036, 798, 82, 81),
        knob ("cabLPFreqSlider1",    4, "knob_blue_cabDuo.png", 128, false, CLPF2, 1140, 798, 82, 81),
        knob ("cabDelSlider1",       4, "knob_blue_cabDuo.png", 128, false, CDEL2, 1242, 798, 82, 81),
        knob ("cabPanSlider1",       4, "knob_blue_cabDuo.png", 128, false, CPAN2, 1348, 798, 82, 81),
        knob ("cabVolSlider1",       4, "knob_blue_cabDuo.png", 128, false, CVOL2, 1448, 798, 82, 81),
        button ("cabHomeButton1",  4, "button_cabDuo_home_off.png",  "button_cabDuo_home_on.png",  noParameter, Shows::nothing, Click::cabinetHome, 1, 1062, 694, 93, 55),
        button ("cabUpButton1",    4, "button_cabDuo_up_off.png",    "button_cabDuo_up_on.png",    noParameter, Shows::nothing, Click::cabinetUp,   1, 1174, 694, 93, 55),
        button ("cabDownButton1",  4, "button_cabDuo_down_off.png",  "button_cabDuo_down_on.png",  noParameter, Shows::nothing, Click::cabinetDown, 1, 1286, 694, 93, 55),
        button ("cabPowerButton1", 4, "button_cabDuo_power_off.png", "button_cabDuo_power_on.png", CAB2, onNonZero, Click::cabinetPower, 1, 1398, 694, 93, 55),
        knob ("cabBlendSlider", 4, "knob_yellow_cabDuo.png", 128, false, CBLEND, 912, 798, 82, 81),
    };

    // Counted from the table, so a new row also enlarges the pointer array in
    // SK_ProductWindowControls without a second edit. A pointer that is never filled in stays
    // null, and rowOf does not match it.
    inline constexpr int numControls = (int) std::size (controls);

    // Noise-band buttons: band index to NGBAND ("Full", "Mid", "Hiss").
    inline constexpr std::array<float, 3> noiseBandValues { 1.0f, 0.5f, 0.0f };
    // JUCE makes buttons with the same group id under one parent exclude each other and treats 0
    // as no group, so the id must not be 0 and must differ from sectionRadioGroup.
    inline constexpr int noiseBandRadioGroup = 678;

    // Bottom bar, in display order.
    struct Section
    {
        const char* caption;
        // An index into pages, not the position in the bar: "OD" is the second button and stands
        // for page 5.
        int page;
        // The on/off parameter of the section as a whole. It is the one the page's own power
        // button toggles, except for "CAB", where the cabinet page derives the value from its two
        // switches.
        int powerParameter;
    };

    // Holds each page exactly once, so that no page is left without a button. The page order
    // currently equals pageCreationOrder, but the two tables are independent: this one sets the
    // display order, the other the stacking.
    inline constexpr std::array<Section, numPages> sections {{
        { "GATE",     0, NGATEPOW },
        { "OD",       5, ODPOW },
        { "EQ/BOOST", 1, TEQPOW },
        { "AMP",      2, POWER },
        { "OUT EQ",   3, EQFPOW },
        { "CAB",      4, CAB },
    }};

    inline constexpr int sectionRadioGroup = 12345;
    // Close to zero, so it behaves like onWhenNonZero and not like onFromHalf: a power value of
    // 0.3 lies above it. For the 0 and 1 that a toggle writes, all three give the same answer.
    inline constexpr float sectionLitThreshold = 0.001f;

    // Parameters the randomizer never touches.
    inline constexpr std::array<int, 3> notRandomized { HQ, IGAIN, OGAIN };
}
