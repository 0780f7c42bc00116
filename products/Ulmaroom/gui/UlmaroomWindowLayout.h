/*
 * Holds the geometry, texts and image names of the window as compile-time constants, with no code
 * of its own. Rows carry parameter numbers from UlmaroomParameters, which tie each control to its
 * parameter. The two algorithm-dependent knobs find their text in algorithmCaptions, and its
 * Picture values in turn number the rows of captionPictures. These links go by position or value,
 * so reordering one table can silently break another.
 */
#pragma once

// The Ulmaroom window as data: controls in design units (1300 x 896), the
// algorithm menu and the captions of the two knobs whose meaning follows the
// algorithm. Construction, layout and refresh walk these rows.
#include "UlmaroomParameters.h"

#include <array>

namespace UlmaroomWindowLayout
{
    namespace P = UlmaroomParameters;

    // A null caption marks a knob whose text comes from algorithmCaptions, so code that prints
    // captions must test for null first.
    struct Knob { const char* name; int parameter; int x, y; const char* caption; };

    // In creation order; the value line names them by caption.
    inline constexpr std::array<Knob, 8> knobs {{
        { "preDelaySlider",   P::PRED,   600,  226, "PRE DEL: " },
        { "diffusionSlider",  P::DIFF,   788,  226, "DIFFUSE: " },
        { "timeSlider",       P::RTIME,  978,  226, "TIME: " },
        { "modulationSlider", P::RMOD,   1166, 226, "MOD: " },
        { "toneSlider",       P::TONE,   600,  448, "TONE: " },
        { "param1Slider",     P::PARAM1, 788,  448, nullptr },
        { "param2Slider",     P::PARAM2, 978,  448, nullptr },
        { "mixSlider",        P::MIX,    1166, 448, "MIX: " },
    }};

    // One size serves all knobs. Param 1 starts at y 448, so it ends at 448 + 103 = 551, and its
    // caption picture at y 556 leaves a 5 unit gap.
    inline constexpr int knobWidth = 107, knobHeight = 103, knobFrames = 128;

    // Both images are drawn into the same x, y, w, h box, so an on/off pair needs matching
    // proportions to avoid a jump when toggled.
    struct Switch { int parameter; const char* tooltip; int x, y, w, h; const char* offImage; const char* onImage; };

    inline constexpr std::array<Switch, 3> switches {{
        { P::ACTIVE, "Active Switch",  118,  648, 142, 228, "switch_active_off.png",  "switch_active_on.png" },
        { P::FREEZE, "Freeze Switch",  582,  648, 142, 228, "switch_freeze_off.png",  "switch_freeze_on.png" },
        { P::LIMIT,  "Limiter Switch", 1046, 648, 142, 228, "switch_limiter_off.png", "switch_limiter_on.png" },
    }};

    struct Box { int x, y, w, h; };

    inline constexpr Box logoMenu { 24, 24, 206, 58 };
    // There is a width but no x here, unlike the Box entries; the horizontal position has to come
    // from the layout code.
    inline constexpr int presetMenuWidth = 450, presetMenuY = 14, presetMenuHeight = 54;
    inline constexpr Box pluginVersion { 32, 342, 452, 32 };
    inline constexpr Box algoLabel { 58, 248, 200, 34 };
    inline constexpr Box algoMenu { 258, 248, 200, 34 };
    inline constexpr Box paramLabel { 58, 286, 400, 34 };
    // Each picture is centred under its knob to within about a unit: 782 + 121 / 2 = 842.5 against
    // 788 + 107 / 2 = 841.5.
    inline constexpr Box param1CaptionImage { 782, 556, 121, 37 };
    inline constexpr Box param2CaptionImage { 972, 556, 120, 37 };
    inline constexpr float logoScale = 0.24f;

    // Algorithm menu in display order; the item ID is always ALGO index + 1.
    struct MenuItem { const char* text; int algorithm; };

    // The array length is tied to numAlgorithms, so a surplus row fails to compile, while a
    // missing one would leave a null text at the end.
    inline constexpr std::array<MenuItem, P::numAlgorithms> algorithmMenu {{
        { "ROOM", P::room }, { "ROOM B", P::roomB }, { "HALL", P::hall }, { "PLATE 1", P::plate1 },
        { "PLATE 2", P::plate2 }, { "SPRINGY", P::springy }, { "GLASS", P::glass }, { "FLOW", P::flow },
        { "SHIMMER", P::shimmer }, { "BODE", P::bode }, { "FORMANT", P::formant },
    }};

    // Caption pictures, by name.
    struct CaptionPicture { const char* text; const char* image; };

    // Row order must match the Picture enum below.
    inline constexpr std::array<CaptionPicture, 11> captionPictures {{
        { "SIZE", "caption_size.png" }, { "LF CUT", "caption_lf_cut.png" }, { "MID GAIN", "caption_mid_gain.png" },
        { "CHIRP", "caption_chirp.png" }, { "BLOOM", "caption_bloom.png" }, { "PITCH A", "caption_pitch_a.png" },
        { "PITCH B", "caption_pitch_b.png" }, { "FREQ", "caption_freq.png" }, { "BAND MIX", "caption_band_mix.png" },
        { "FORMANT", "caption_formant.png" }, { "PEAK", "caption_peak.png" },
    }};

    // Each value is a row number in captionPictures: lfCut is 1 and finds "LF CUT". Insert or move
    // entries in both places together.
    enum Picture { size, lfCut, midGain, chirp, bloom, pitchA, pitchB, freq, bandMix, formant, peak };

    // Param 1 / Param 2 captions (display text and picture) by algorithm.
    struct Captions { const char* param1; Picture picture1; const char* param2; Picture picture2; };

    // The rows do not follow the menu: Room B is second in algorithmMenu but last here. Look a row
    // up by algorithm number, never by menu position.
    inline constexpr std::array<Captions, P::numAlgorithms> algorithmCaptions {{
        { "SIZE: ",     size,    "LF CUT: ",   lfCut },     // Room
        { "MID GAIN: ", midGain, "LF CUT: ",   lfCut },     // Hall
        { "MID GAIN: ", midGain, "LF CUT: ",   lfCut },     // Plate 1
        { "MID GAIN: ", midGain, "LF CUT: ",   lfCut },     // Plate 2
        { "CHIRP: ",    chirp,   "LF CUT: ",   lfCut },     // Springy
        { "MID GAIN: ", midGain, "LF CUT: ",   lfCut },     // Glass
        { "BLOOM: ",    bloom,   "LF CUT: ",   lfCut },     // Flow
        { "PITCH A: ",  pitchA,  "PITCH B: ",  pitchB },    // Shimmer
        { "FREQ: ",     freq,    "BAND MIX: ", bandMix },   // Bode
        { "FORMANT: ",  formant, "PEAK: ",     peak },      // Formant
        { "SIZE: ",     size,    "LF CUT: ",   lfCut },     // Room B
    }};

    // Logo menu item IDs.
    enum LogoItem { website = 1, manual = 2, about = 4, settings = 5, video = 100, socialPage = 101,
                    // No ID is 0, the value a JUCE popup menu returns when it is dismissed without
                    // a choice.
                    userGroup = 102, userArea = 103, small = 203, standard = 204, big = 205, edit = 999 };
}
