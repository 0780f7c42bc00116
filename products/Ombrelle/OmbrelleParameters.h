/*
 * Describes the plug-in's parameters as one constant table and gives each row a fixed index.
 * createParameters() walks the table to build the parameter objects in row order, so an Index
 * value finds the row, the object in params and the entries of lockTable and randomisable alike.
 * In the other direction, indexOfName() turns a name into the row number that the parameter's text
 * is chosen by. The enum and the table are separate lists: a row moved in one must move in the
 * other.
 */
#pragma once

#include <array>
#include <cstring>

// The 45 parameters in the order the host sees them. Every range is
// continuous; only "Filter Freq" is skewed. A limit caps the plain value
// setValue may store (the host still sees the whole range); 0 means none.
namespace OmbrelleParameters
{
    // These are positions: a name added in the middle shifts the ones after it. count sizes the
    // table and is right only while it stays last.
    enum Index
    {
        HQ = 0, GMODE, GSIZE, GOLAP, GPITCH, GFBK, GFRZSW, GFRZ, GPOS, GSTR,
        LFOW, LFOD, LFOR, LFOU, LFOAMT, DIFF, GGAIN, GMIX, RTIME, RMIX,
        GFTYPE, GFFREQ, GFRES, GFSAT, GFRAND, LFO2W, LFO2D, LFO2R, LFO2U, LFO2AMT,
        RNDDST1, RNDAMT1, RNDDST2, RNDAMT2, CHTYPE, CHTUNE, CHDEC, CHGAIN, CHMIX, GPSP,
        GSMP, IGAIN, OGAIN, MIX, LEGMODE,
        count
    };

    struct Row
    {
        const char* id;
        // More than a label: readPresetXml() picks the stored form by this text and indexOfName()
        // searches for it, so renaming a row can change how its value is read.
        const char* name;
        // Plain values. Skew 1 is linear; Filter Freq at 0.28 raises the position to the power 1 /
        // 0.28, so 0.5 becomes 20 + 18980 * 0.084, about 1617 Hz.
        float start, end, skew;
        float defaultValue;
        const char* label;
        // createParameters() passes this on for GPSP, LFOD, LFO2D, RNDDST1 and RNDDST2 alone; a
        // limit given to another row has no effect until that row joins its list.
        float limit;
    };

    // A count, so the table subtracts 1 for the last index: 18 destinations give a limit of 17,
    // which is 0.17 of the 0 to 100 range.
    inline constexpr float numDestinations = 18.0f;
    inline constexpr float numScales = 14.0f;

    // One row too many fails to compile, but one too few leaves a zeroed row at the end, with a
    // null name that indexOfName() could hand to strcmp.
    inline constexpr std::array<Row, count> table {{
        { "HQ",      "HQ",                  0.0f,   1.0f,     1.0f,  0.0f,     "",   0.0f },
        { "GMODE",   "Mode",                0.0f,   2.0f,     1.0f,  0.0f,     "",   0.0f },
        { "GSIZE",   "Grain Size",         16.0f, 500.0f,     1.0f, 60.0f,     "ms", 0.0f },
        { "GOLAP",   "Distance",            0.0f, 100.0f,     1.0f, 50.0f,     "%",  0.0f },
        { "GPITCH",  "Pitch",             -24.0f,  24.0f,     1.0f,  0.0f,     "st", 0.0f },
        { "GFBK",    "Feedback",            0.0f, 100.0f,     1.0f,  0.0f,     "%",  0.0f },
        { "GFRZSW",  "Freeze Switch",       0.0f,   1.0f,     1.0f,  0.0f,     "",   0.0f },
        { "GFRZ",    "Freeze",              0.0f,  12.0f,     1.0f,  0.0f,     "",   0.0f },
        { "GPOS",    "Position",         -100.0f, 100.0f,     1.0f,  0.0f,     "%",  0.0f },
        { "GSTR",    "Stretch",          -100.0f, 100.0f,     1.0f,  0.0f,     "%",  0.0f },
        { "LFOW",    "LFO Wave",            0.0f,  10.0f,     1.0f,  0.0f,     "",   0.0f },
        { "LFOD",    "LFO Dest",            0.0f, 100.0f,     1.0f,  0.0f,     "",   numDestinations - 1.0f },
        { "LFOR",    "LFO Rate",            0.0f,  22.0f,     1.0f,  5.0f,     "",   0.0f },
        { "LFOU",    "LFO Mode",            0.0f,   1.0f,     1.0f,  0.0f,     "",   0.0f },
        { "LFOAMT",  "LFO Amount",       -100.0f, 100.0f,     1.0f,  0.0f,     "%",  0.0f },
        { "DIFF",    "Smear",               0.0f, 100.0f,     1.0f,  0.0f,     "%",  0.0f },
        { "GGAIN",   "Grain Vol",         -12.0f,  12.0f,     1.0f,  0.0f,     "dB", 0.0f },
        { "GMIX",    "Blend",               0.0f, 100.0f,     1.0f, 100.0f,    "%",  0.0f },
        { "RTIME",   "Reverb",              0.0f, 100.0f,     1.0f,  0.0f,     "%",  0.0f },
        { "RMIX",    "Reverb Mix",          0.0f, 100.0f,     1.0f,  0.0f,     "%",  0.0f },
        { "GFTYPE",  "Filter Type",         0.0f,   6.0f,     1.0f,  0.0f,     "",   0.0f },
        { "GFFREQ",  "Filter Freq",        20.0f, 19000.0f,   0.28f, 19000.0f, "Hz", 0.0f },
        { "GFRES",   "Filter Res",          0.0f, 100.0f,     1.0f,  0.0f,     "%",  0.0f },
        { "GFSAT",   "Filter Sat",          0.0f, 100.0f,     1.0f,  0.0f,     "%",  0.0f },
        { "GFRAND",  "Filter Rand",         0.0f, 100.0f,     1.0f,  0.0f,     "%",  0.0f },
        { "LFO2W",   "LFO2 Wave",           0.0f,  10.0f,     1.0f,  0.0f,     "",   0.0f },
        { "LFO2D",   "LFO2 Dest",           0.0f, 100.0f,     1.0f,  0.0f,     "",   numDestinations - 1.0f },
        { "LFO2R",   "LFO2 Rate",           0.0f,  22.0f,     1.0f,  5.0f,     "",   0.0f },
        { "LFO2U",   "LFO2 Mode",           0.0f,   1.0f,     1.0f,  0.0f,     "",   0.0f },
        { "LFO2AMT", "LFO2 Amount",      -100.0f, 100.0f,     1.0f,  0.0f,     "%",  0.0f },
        { "RNDDST1", "RND1 Dest",           0.0f, 100.0f,     1.0f,  0.0f,     "",   numDestinations - 1.0f },
        { "RNDAMT1", "RND1 Amount",         0.0f, 100.0f,     1.0f,  0.0f,     "%",  0.0f },
        { "RNDDST2", "RND2 Dest",           0.0f, 100.0f,     1.0f,  0.0f,     "",   numDestinations - 1.0f },
        { "RNDAMT2", "RND2 Amount",         0.0f, 100.0f,     1.0f,  0.0f,     "%",  0.0f },
        { "CHTYPE",  "Chord Type",          0.0f,  10.0f,     1.0f,  0.0f,     "",   0.0f },
        { "CHTUNE",  "Chord Tune",          0.0f,   1.0f,     1.0f,  0.0f,     "",   0.0f },
        { "CHDEC",   "Chord Decay",         0.0f, 100.0f,     1.0f,  0.0f,     "%",  0.0f },
        { "CHGAIN",  "Chord Gain",        -12.0f,  12.0f,     1.0f,  0.0f,     "dB", 0.0f },
        { "CHMIX",   "Chord Mix",           0.0f, 100.0f,     1.0f,  0.0f,     "%",  0.0f },
        { "GPSP",    "Grain Pitch Scale",   0.0f, 100.0f,     1.0f,  0.0f,     "",   numScales - 1.0f },
        { "GSMP",    "Stretch Mode",        0.0f,   1.0f,     1.0f,  0.0f,     "",   0.0f },
        { "IGAIN",   "Input Gain",        -24.0f,  24.0f,     1.0f,  0.0f,     "dB", 0.0f },
        { "OGAIN",   "Output Gain",       -24.0f,  24.0f,     1.0f,  0.0f,     "dB", 0.0f },
        { "MIX",     "Mix",                 0.0f, 100.0f,     1.0f, 100.0f,    "%",  0.0f },
        { "LEGMODE", "Legacy Mode",         0.0f,   1.0f,     1.0f,  0.0f,     "",   0.0f },
    }};

    // Parameters the window's randomiser never touches.
    inline constexpr bool isRandomisable (int index) noexcept
    {
        // Lists the exclusions, so a new parameter is randomisable until it is named here. An
        // index outside the table also gives true.
        return index != HQ && index != IGAIN && index != OGAIN && index != MIX && index != LEGMODE;
    }

    // The row whose name is `key` (already trimmed), or -1.
    inline int indexOfName (const char* key) noexcept
    {
        // The match is exact, case included: "mix" does not find "Mix". The first match wins, so
        // names must differ.
        for (int i = 0; i < count; ++i)
            if (std::strcmp (table[(size_t) i].name, key) == 0)
                return i;

        return -1;
    }
}
