/*
 * Holds the window's layout as compile-time tables, with no code that runs. Each knob, menu or
 * switch row ties a parameter to a place in the design, and small enums link the row to its
 * artwork or to the kind of list it shows. Several tables are matched by position alone, so the
 * order of rows and enum values matters as much as their contents.
 */
#pragma once

// Ombrelle window: every control's place on the 2112 x 932 design, as rows.
#include "OmbrelleParameters.h"

namespace OmbrelleWindowLayout
{
    namespace P = OmbrelleParameters;

    // The values index strips, so both must keep the same order; numStrips stays last because it
    // sizes that array.
    enum Strip { grainStrip, modulationStrip, outputStrip, chordStrip, numStrips };

    struct StripArt { const char* resource; int frameWidth, frameHeight; };
    // Frame sizes are kept per strip because the grain art is 103 wide and the others 104. A strip
    // added to the enum without a row here would still compile, with a null resource and a zero
    // size.
    inline constexpr StripArt strips[numStrips] = {
        { "knob_grain.png",      103, 105 },
        { "knob_modulation.png", 104, 105 },
        { "knob_output.png",     104, 105 },
        { "knob_chord.png",      104, 105 },
    };
    // One count serves all four strips, so frame indices run from 0 to 127.
    inline constexpr int stripFrames = 128;

    // Film-strip knobs in construction order (column by column).
    struct KnobRow { const char* name; int parameter; Strip strip; bool typedValue; float step; int x, y; };
    // 22 equal steps across a span of 1 make 23 stops, both ends included; only the two rate rows
    // use it.
    inline constexpr float rateStep = 1.0f / 22.0f;
    // Fields are filled by position, so a field inserted into the middle of KnobRow has to be
    // inserted at the same place in every row.
    inline constexpr KnobRow knobs[] = {
        { "grainSizeSlider",     P::GSIZE,   grainStrip,      true,  0.0f,     142, 162 },
        { "grainDistanceSlider", P::GOLAP,   grainStrip,      true,  0.0f,     304, 162 },
        { "grainPitchSlider",    P::GPITCH,  grainStrip,      true,  0.0f,     142, 334 },
        { "grainFeedbackKnob",   P::GFBK,    grainStrip,      true,  0.0f,     304, 334 },
        { "grainPositionSlider", P::GPOS,    grainStrip,      true,  0.0f,     142, 504 },
        { "grainStretchSlider",  P::GSTR,    grainStrip,      true,  0.0f,     304, 504 },
        { "grainFreezeSlider",   P::GFRZ,    grainStrip,      false, 0.0f,     222, 666 },
        { "filterFreqSlider",    P::GFFREQ,  grainStrip,      true,  0.0f,     504, 300 },
        { "filterResSlider",     P::GFRES,   grainStrip,      true,  0.0f,     504, 470 },
        { "filterSatSlider",     P::GFSAT,   grainStrip,      true,  0.0f,     504, 632 },
        { "lfo1RateSlider",      P::LFOR,    modulationStrip, false, rateStep, 756, 300 },
        { "lfo1AmountSlider",    P::LFOAMT,  modulationStrip, true,  0.0f,     756, 470 },
        { "lfo2RateSlider",      P::LFO2R,   modulationStrip, false, rateStep, 1004, 300 },
        { "lfo2AmountSlider",    P::LFO2AMT, modulationStrip, true,  0.0f,     1004, 470 },
        { "rand1AmountSlider",   P::RNDAMT1, modulationStrip, true,  0.0f,     1254, 300 },
        { "rand2AmountSlider",   P::RNDAMT2, modulationStrip, true,  0.0f,     1254, 684 },
        { "smearSlider",         P::DIFF,    outputStrip,     true,  0.0f,     1516, 300 },
        { "grainVolumeSlider",   P::GGAIN,   outputStrip,     true,  0.0f,     1516, 470 },
        { "grainBlendSlider",    P::GMIX,    outputStrip,     true,  0.0f,     1516, 632 },
        { "chordDecaySlider",    P::CHDEC,   chordStrip,      true,  0.0f,     1712, 300 },
        { "chordTuneSlider",     P::CHTUNE,  chordStrip,      false, 0.0f,     1858, 300 },
        { "chordGainSlider",     P::CHGAIN,  chordStrip,      true,  0.0f,     1712, 470 },
        { "chordMixSlider",      P::CHMIX,   chordStrip,      true,  0.0f,     1858, 470 },
        { "reverbSlider",        P::RTIME,   chordStrip,      true,  0.0f,     1712, 684 },
        { "reverbMixSlider",     P::RMIX,    chordStrip,      true,  0.0f,     1858, 684 },
    };
    // Taken from the array itself, so adding a knob row updates it.
    inline constexpr int numKnobs = (int) (sizeof (knobs) / sizeof (knobs[0]));

    // Section menus: what each lists, in the order the change handler tests them.
    enum MenuItems { stereoModeItems, filterTypeItems, waveformItems, destinationItems, chordTypeItems, scaleItems };

    // items names the kind of list, not the list itself, which lets rows share one: four menus use
    // destinationItems and two use waveformItems.
    struct MenuRow { const char* name; int parameter; MenuItems items; int x, y, width, height; };
    // Shared by the section menus; the footer row gives its own 140 x 32. With x as the left edge,
    // menu, knob and switch in the first LFO column share a centre: 718 + 90, 756 + 52 and 764 +
    // 44 are all 808.
    inline constexpr int menuWidth = 180, menuHeight = 40;
    // Section rows come first and the footer row last, because numSectionMenus marks the split by
    // position.
    inline constexpr MenuRow menus[] = {
        { "modeMenu",            P::GMODE,   stereoModeItems,  1478, 196, menuWidth, menuHeight },
        { "filterMenu",          P::GFTYPE,  filterTypeItems,  468,  196, menuWidth, menuHeight },
        { "lfoMenu",             P::LFOW,    waveformItems,    718,  196, menuWidth, menuHeight },
        { "lfoDestMenu",         P::LFOD,    destinationItems, 718,  668, menuWidth, menuHeight },
        { "lfo2Menu",            P::LFO2W,   waveformItems,    966,  196, menuWidth, menuHeight },
        { "lfo2DestMenu",        P::LFO2D,   destinationItems, 966,  668, menuWidth, menuHeight },
        { "rand1Menu",           P::RNDDST1, destinationItems, 1218, 196, menuWidth, menuHeight },
        { "rand2Menu",           P::RNDDST2, destinationItems, 1218, 580, menuWidth, menuHeight },
        { "chordMenu",           P::CHTYPE,  chordTypeItems,   1744, 196, menuWidth, menuHeight },
        { "grainPitchScaleMenu", P::GPSP,    scaleItems,       324,  876, 140,       32 },
    };
    // Written by hand, unlike numMenus: a new section menu goes in before the footer row and
    // raises this to 10.
    inline constexpr int numSectionMenus = 9;      // the last row sits in the footer
    inline constexpr int numMenus = (int) (sizeof (menus) / sizeof (menus[0]));

    // These text arrays carry no IDs, so an entry's meaning rests on its index; inserting one in
    // the middle shifts those after it.
    inline constexpr const char* stereoModeTexts[] = { "Stereo", "Mono (Mid)", "Side" };
    inline constexpr const char* filterTypeTexts[] = { "LPF6", "HPF6", "LPF12", "HPF12", "BPF12", "Notch", "Allpass" };
    inline constexpr const char* waveformTexts[]   = { "Sine", "Cosine", "Triangle", "Ramp Up", "Ramp Down", "Square",
                                                       "Sqr Smooth", "Blip Down", "Blip Up", "Rand", "Rand Smooth" };
    inline constexpr const char* chordTypeTexts[]  = { "None", "Maj", "Min", "Dim", "Maj 7th", "Min 7th", "Dom 7th",
                                                       "Sus2", "Sus4", "Augm", "Dom 9th" };

    // Destination submenus: alphabetical within each, so IDs (index + 1) do not ascend.
    struct MenuItem { int id; const char* text; };
    // Unfilled items keep ID 0 and a null text, so a loop must stop at count, not at 6. Grain
    // already fills all six places; a seventh entry needs a larger array.
    struct Submenu { const char* name; MenuItem items[6]; int count; };
    // The IDs cover 1 to 18 once each, and ID - 1 is the SK_ModulationMatrix::Destination value:
    // Feedback has ID 9 and feedback is 8 there. Entries may move freely between submenus as long
    // as they keep their IDs.
    inline constexpr Submenu destinationSubmenus[] = {
        { "Chord Res", { { 13, "Chord Decay" }, { 15, "Chord Gain" }, { 16, "Chord Mix" }, { 14, "Chord Tune" } }, 4 },
        { "Filter",    { { 6, "Filt Freq" }, { 7, "Filt Res" }, { 8, "Filt Sat" } }, 3 },
        { "Grain",     { { 5, "Distance" }, { 9, "Feedback" }, { 3, "Pitch" }, { 1, "Position" }, { 4, "Size" }, { 2, "Stretch" } }, 6 },
        { "Grain Out", { { 12, "Grain Blend" }, { 10, "Grain Smear" }, { 11, "Grain Vol" } }, 3 },
        { "Reverb",    { { 17, "Rev Decay" }, { 18, "Rev Mix" } }, 2 },
    };

    // Image switches, 88 x 40.
    enum SwitchArt { freezeArt, unipolarArt };
    // art selects the first index of switchImages, so the two unipolar rows share one pair of
    // pictures.
    struct SwitchRow { int parameter; SwitchArt art; const char* tooltip; int x, y; };
    inline constexpr int switchWidth = 88, switchHeight = 40;
    inline constexpr SwitchRow switches[] = {
        { P::GFRZSW, freezeArt,   "Freeze Switch",   232,  766 },
        { P::LFOU,   unipolarArt, "Unipolar Switch", 764,  766 },
        { P::LFO2U,  unipolarArt, "Unipolar Switch", 1012, 766 },
    };
    // Indexed by SwitchArt, then by state with off first: switchImages[unipolarArt][1] is
    // switch_uni_on.png. Reordering SwitchArt means reordering these rows too.
    inline constexpr const char* switchImages[2][2] = {
        { "switch_freeze_off.png", "switch_freeze_on.png" },
        { "switch_uni_off.png",    "switch_uni_on.png" },
    };

    // Footer colour knobs, 32 x 32 (their places follow the footer layout).
    inline constexpr int footerKnobParameters[] = { P::IGAIN, P::OGAIN, P::MIX };
    // Width and height alike, as these knobs are square.
    inline constexpr int colourKnobSize = 32;

    // The freeze switch turns freeze mode 1 ("On") on: plain 1.189125 of 0 .. 12.
    inline constexpr float freezeOnNormalised = 0.09909375011920929f;
}
