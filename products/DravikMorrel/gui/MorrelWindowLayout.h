#pragma once

// The Dravik Morrel window as data: pages, page controls in creation order,
// section buttons. Positions are in design units (1400 x 1230); sizes are the
// pictures' pixel sizes (a strip's frame), shown at half size.
#include "MorrelParameters.h"

#include <array>
#include <cstddef>

namespace MorrelWindowLayout
{
    using namespace MorrelParameters;

    inline constexpr int numPages = 4;
    inline constexpr int gatePage = 0, preampPage = 1, eqPage = 2, cabinetPage = 3;
    inline constexpr int noParameter = -1;

    // Pages are drawn at pictureScale^2 times the window's scale against its
    // default size, centred in the window.
    inline constexpr double pictureScale = 0.5;

    struct Page
    {
        const char* backgroundName;
        const char* image;
    };

    inline constexpr std::array<Page, numPages> pages {{
        { "Zoridaru BG", "morrel_page_gate.png" },
        { "Plugin BG",   "morrel_page_preamp.png" },
        { "Out EQ BG",   "morrel_page_eq.png" },
        { "Cab BG",      "morrel_page_cab.png" },
    }};

    // The preamp page while the FX loop is on.
    inline constexpr const char* preampFxLoopImage = "morrel_page_preamp_fxloop.png";
    inline constexpr const char* backgroundImage = "morrel_background.jpg";
    inline constexpr const char* logoImage = "sonderik_logo.svg";

    enum class Kind { knob, light, button };

    // How the refresh shows a parameter on a control.
    enum class Shows
    {
        nothing,
        value,          // slider = normalised value
        onFromHalf,     // on when the value is at least 0.5
        onAboveHalf,    // on when the value is above 0.5
        offFromHalf,    // light = 1 - (value >= 0.5): its lit picture is frame 0
        onWhenNonZero,  // on when the value is not 0
        cabinet         // light on for the selected cabinet (`index`)
    };

    // What a click does (buttons only).
    enum class Click
    {
        nothing,
        flip,           // 1 when the value is exactly 0, else 0
        toggle,         // the button's toggle state
        cabinetSelect   // CABSEL to cabinet `index`
    };

    struct Control
    {
        const char* name;
        int page;
        Kind kind;
        const char* image;          // strip, or a button's normal picture (nullptr: hit area only)
        const char* downImage;      // buttons
        int frames;
        int parameter;              // bound (written) parameter, or noParameter
        Shows shows;
        Click click;
        int index;                  // cabinet of a cabinet light or select button
        int x, y;                   // design units
        int width, height;          // picture or frame size in pixels
        bool parameterMenu;         // knobs: right-click parameter menu
        bool hiddenWithFxLoop;      // preamp knobs the FX loop replaces
    };

    constexpr Control knob (const char* name, int page, const char* strip, int parameter, int x, int y, int w, int h,
                            bool menu = true, bool fxHidden = false, int frames = 128)
    {
        return { name, page, Kind::knob, strip, nullptr, frames, parameter, Shows::value, Click::nothing, 0,
                 x, y, w, h, menu, fxHidden };
    }

    constexpr Control light (const char* name, int page, const char* strip, int shown, Shows shows,
                             int x, int y, int w, int h, int index = 0)
    {
        return { name, page, Kind::light, strip, nullptr, 2, shown, shows, Click::nothing, index,
                 x, y, w, h, false, false };
    }

    constexpr Control button (const char* name, int page, const char* normal, const char* down, int parameter,
                              Shows shows, Click click, int x, int y, int w, int h, int index = 0)
    {
        return { name, page, Kind::button, normal, down, 1, parameter, shows, click, index,
                 x, y, w, h, false, false };
    }

    inline constexpr auto onHalf = Shows::onFromHalf;
    inline constexpr auto flip = Click::flip;
    inline constexpr auto toggle = Click::toggle;

    inline constexpr const char* gateKnob = "morrel_knob_gate.png";
    inline constexpr const char* preampKnob = "morrel_knob_preamp.png";
    inline constexpr const char* eqKnob = "morrel_knob_eq.png";
    inline constexpr const char* powerLight = "morrel_led_power.png";
    inline constexpr const char* cabinetLight = "morrel_led_cab.png";
    inline constexpr const char* footOff = "morrel_footswitch_off.png";
    inline constexpr const char* footOn = "morrel_footswitch_on.png";

    // Page controls in creation order (later ones on top).
    inline constexpr Control controls[] = {
        // Page 0: noise gate and clean boost
        knob ("ngBoostSlider", 0, "morrel_knob_gate_boost.png", NGATEB, 522, 302, 240, 240),
        knob ("ngGateSlider",  0, gateKnob, NGATE, 782, 302, 240, 240),
        light ("ngBoostLed", 0, "morrel_led_gate_boost.png", NGATEBPOW, Shows::value, 656, 838, 60, 60),
        light ("ngGateLed",  0, "morrel_led_gate.png", NGATEPOW, Shows::value, 718, 838, 60, 60),
        button ("ngBoostButton", 0, "morrel_switch_gate_boost_off.png", "morrel_switch_gate_boost_on.png", NGATEBPOW, onHalf, flip, 506, 870, 240, 240),
        button ("ngGateButton",  0, "morrel_switch_gate_off.png", "morrel_switch_gate_on.png", NGATEPOW, onHalf, flip, 778, 870, 240, 240),

        // Page 1: preamp
        knob ("tsBoostSlider",    1, preampKnob, BOOST, 406, 424, 188, 187),
        knob ("distGainSlider",   1, preampKnob, GAIN,  486, 606, 188, 187, true, true),
        knob ("distBassSlider",   1, preampKnob, BASS,  652, 672, 188, 187, true, true),
        knob ("distTrebleSlider", 1, preampKnob, TREB,  820, 606, 188, 187, true, true),
        knob ("hmMidCutSlider",   1, preampKnob, MCUT,  486, 246, 188, 187),
        knob ("hmGrindSlider",    1, preampKnob, GRIND, 652, 176, 188, 187),
        knob ("hmHighSlider",     1, preampKnob, HMHI,  820, 246, 188, 187),
        knob ("mrMixSlider",      1, "morrel_knob_mrmix.png", MRMIX, 634, 402, 265, 269),
        knob ("mrMasterSlider",   1, preampKnob, MRMST, 900, 424, 188, 187),
        button ("mrPhaseButton",  1, "morrel_switch_phase_off.png",  "morrel_switch_phase_on.png",  MRPH,   onHalf,             toggle, 1016, 406, 117, 228),
        button ("tsBypassButton", 1, "morrel_switch_bypass_off.png", "morrel_switch_bypass_on.png", TSBYP,  Shows::onAboveHalf, toggle,  330, 428, 118, 180),
        button ("fxLoopButton",   1, "morrel_switch_fxloop_off.png", "morrel_switch_fxloop_on.png", MRFX,   Shows::onAboveHalf, toggle, 1026, 782,  90, 190),
        button ("hmWarmButton",   1, "morrel_switch_warm_off.png",   "morrel_switch_warm_on.png",   HMWARM, onHalf,             toggle,  840, 174, 120, 110),
        light ("powerLed", 1, powerLight, POWER, Shows::offFromHalf, 670, 892, 108, 108),
        button ("powerButton", 1, footOff, footOn, POWER, onHalf, flip, 632, 960, 260, 240),

        // Page 2: post EQ
        knob ("eqFiveInputSlider",  2, eqKnob, EQFIN,  352, 538, 192, 190, false),
        knob ("eqFiveOutputSlider", 2, eqKnob, EQFOUT, 956, 538, 192, 190, false),
        knob ("0 Dozer",     2, eqKnob, EQF1, 352, 374, 192, 190),
        knob ("1 Cleansing", 2, eqKnob, EQF2, 484, 250, 192, 190),
        knob ("2 Scoop",     2, eqKnob, EQF3, 654, 180, 192, 190),
        knob ("3 Chainsaw",  2, eqKnob, EQF4, 820, 250, 192, 190),
        knob ("4 Blade",     2, eqKnob, EQF5, 956, 374, 192, 190),
        light ("eqFiveLedAnim", 2, "morrel_led_eq.png", EQFPOW, Shows::onWhenNonZero, 664, 470, 342, 180),
        button ("eqFiveButton", 2, "morrel_switch_eq_off.png", "morrel_switch_eq_on.png", EQFPOW, Shows::onWhenNonZero, flip, 638, 964, 238, 226),

        // Page 3: cabinet
        knob ("cabSelectorSlider", 3, "morrel_knob_cabsel.png", CABSEL, 632, 402, 265, 265, true, false, 7),
        light ("cabLedAnimation0", 3, cabinetLight, CABSEL, Shows::cabinet, 510, 626, 108, 108, 0),
        light ("cabLedAnimation1", 3, cabinetLight, CABSEL, Shows::cabinet, 430, 446, 108, 108, 1),
        light ("cabLedAnimation2", 3, cabinetLight, CABSEL, Shows::cabinet, 510, 266, 108, 108, 2),
        light ("cabLedAnimation3", 3, cabinetLight, CABSEL, Shows::cabinet, 674, 200, 108, 108, 3),
        light ("cabLedAnimation4", 3, cabinetLight, CABSEL, Shows::cabinet, 840, 266, 108, 108, 4),
        light ("cabLedAnimation5", 3, cabinetLight, CABSEL, Shows::cabinet, 920, 446, 108, 108, 5),
        light ("cabLedAnimation6", 3, cabinetLight, CABSEL, Shows::cabinet, 840, 626, 108, 108, 6),
        light ("cabPowerLed", 3, powerLight, CABPOW, Shows::offFromHalf, 672, 894, 108, 108),
        button ("cabSelectButton0", 3, nullptr, nullptr, CABSEL, Shows::nothing, Click::cabinetSelect, 510, 626, 108, 108, 0),
        button ("cabSelectButton1", 3, nullptr, nullptr, CABSEL, Shows::nothing, Click::cabinetSelect, 430, 446, 108, 108, 1),
        button ("cabSelectButton2", 3, nullptr, nullptr, CABSEL, Shows::nothing, Click::cabinetSelect, 510, 266, 108, 108, 2),
        button ("cabSelectButton3", 3, nullptr, nullptr, CABSEL, Shows::nothing, Click::cabinetSelect, 674, 200, 108, 108, 3),
        button ("cabSelectButton4", 3, nullptr, nullptr, CABSEL, Shows::nothing, Click::cabinetSelect, 840, 266, 108, 108, 4),
        button ("cabSelectButton5", 3, nullptr, nullptr, CABSEL, Shows::nothing, Click::cabinetSelect, 920, 446, 108, 108, 5),
        button ("cabSelectButton6", 3, nullptr, nullptr, CABSEL, Shows::nothing, Click::cabinetSelect, 840, 626, 108, 108, 6),
        button ("cabPowerButton", 3, footOff, footOn, CABPOW, onHalf, flip, 634, 960, 260, 240),
    };

    inline constexpr int numControls = (int) std::size (controls);

    // CABSEL for each cabinet select button, in single precision: six times
    // each value truncates to its cabinet (the fifth is 0.833333373, not the
    // nearer 0.833333313, whose sixfold falls just short of 5).
    inline constexpr std::array<float, 7> cabinetValues { 0.0f, 0.166666672f, 0.333333343f, 0.5f,
                                                          0.666666687f, 0.833333373f, 1.0f };
    inline constexpr int cabinetRadioGroup = 9876;

    // Bottom bar, in display order.
    struct Section
    {
        const char* caption;
        int page;
        int powerParameter;
    };

    inline constexpr std::array<Section, numPages> sections {{
        { "GATE", gatePage,    NGATEPOW },
        { "MR",   preampPage,  POWER },
        { "EQ",   eqPage,      EQFPOW },
        { "CAB",  cabinetPage, CABPOW },
    }};

    inline constexpr int sectionRadioGroup = 12345;
    inline constexpr float sectionLitThresholdAtStart = 0.001f;
    inline constexpr float sectionLitThreshold = 0.5f;

    // Level meters: input at the left, output at the right edge.
    struct Bounds { int x, y, width, height; };
    inline constexpr Bounds inputMeter { 140, 260, 40, 800 };
    inline constexpr int outputMeterFromRight = 170;
}
