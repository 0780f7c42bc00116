/*
 * Defines at compile time what each parameter is: its id, name, range and default, what a change
 * of it drives and how it is written as text. The table is the single source, and the Index
 * enumerators name positions in it, so both must keep the same order; static assertions check key
 * positions. Code that has only a name finds its row through indexOfName, and code that has a host
 * index goes through rowAtHostIndex, because the host order can differ from the table order. The
 * display ranges give the mode-dependent parameters units that their main range does not hold.
 */
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

// The 74 parameters of Kestrane in the order the host sees them (with the
// legacy switch "HQ" moves to the end; every other row keeps its order).
// Choices and switches stay continuous to hosts: the bodies read the ranges.
namespace KestraneParameters
{
    // What a new value drives (the routing of the parameter bodies).
    enum class Route
    {
        // Rows may share a route: the four early-reflection levels all use erLevel and are told
        // apart by Row::tap, while "Dry" and "Wet" share dryWet with the same tap. "HQ", "Input"
        // and "Feedback" have none.
        none, dryWet, erLevel, erMix, diffusion, smooth, echo, echoMode, lfCut, hfCut, preDelay,
        lfoWave, lfoRateMode, modRate, modAmount, modBoost, erTime, diffuserTime, diffuserSwitch,
        eqLowFreq, eqLowGain, eqMidFreq, eqMidQ, eqMidGain, eqHighFreq, eqHighGain, eqGain,
        sampleRate, shimmer, width, swell
    };

    // How a value becomes text.
    enum class Text
    {
        // The first three kinds depend on the value alone. echo and modRate also need the current
        // mode to choose a unit, and lfoWave, echoMode, lfoRateMode and modBoost are shown from
        // the processor's state. A new kind needs a case in both textOf and valueForText.
        integer, twoDecimals, milliseconds, lfoWave, echo, echoMode, lfoRateMode, modRate, modBoost,
        diffuserSwitch, sampleRate
    };

    // One parameter. `name` is the key for indexOfName and must be unique, since the first match
    // wins; `id` is what the preset code uses to leave "HQ" out of the common parameter list.
    // `minimum`, `maximum` and `defaultValue` are plain values, not normalised ones: "Wet"
    // defaults to 25 of 100.
    struct Row
    {
        const char* id;
        const char* name;
        float minimum, maximum, defaultValue;
        const char* label;
        Route route;
        Text text;
        // "Diff 4 Time" and "Diff 4 Mute" both hold 3; rows that don't belong to a numbered group
        // hold 0.
        int tap;    // early-reflection pair, tap or diffuser number, 0-based
    };

    // Also the array size: an extra row fails to compile, and a missing one leaves an empty last
    // row that the assertion on "SWELL" rejects. The host index conversions wrap at this number
    // too.
    inline constexpr int count = 74;
    inline constexpr int numErTaps = 8;
    inline constexpr int numDiffusers = 16;

    // Table positions of the rows the processor reads itself.
    enum Index : int
    {
        // Unscoped on purpose of use: the enumerators convert to int and index the table directly,
        // as in table[echo]. Route and Text are scoped, so their equal names such as echoMode
        // don't clash with these.
        hq, input, lfCut, hfCut, preDelay, dry, wet, er12, er34, er56, er78, erMix, diffusion,
        echoMode, echo, feedback, smooth, lfoWave, lfoRateMode, modRate, modAmount, modBoost,
        // First of eight consecutive rows: early reflection t (0-based) has its time at er1Time +
        // t.
        er1Time,
        // er1Time is 22, so this is 22 + 8 = 30. Time and mute rows alternate from here: diffuser
        // d (0-based) has its time at diff1Time + 2 * d and its switch one row later, which puts
        // "Diff 3 Mute" at 35.
        diff1Time = er1Time + numErTaps, diff1Mute,
        // Skips the 16 pairs: 30 + 2 * 16 = 62. The names after it count on to swell at 73, the
        // last row.
        eqLowFreq = diff1Time + 2 * numDiffusers, eqLowGain, eqMidFreq, eqMidQ, eqMidGain, eqHighFreq,
        eqHighGain, eqGain, sampleRate, shimmer, width, swell
    };

    namespace detail
    {
    using R = Route;
    using T = Text;

    // Row order is the non-legacy host order and must match Index, so adding or moving a row means
    // changing both, and it shifts the host index of the rows after it. "Echo" and "Mod Rate" span
    // only 0..1 because their units come from the display ranges below. The "Mute" rows default to
    // 1, which textOf shows as "Active": 1 is the sounding state in the text, not the muted one.
    inline constexpr std::array<Row, count> table {{
        { "HQ",       "HQ",                0.0f,     1.0f,    0.0f, "",   R::none,           T::integer,         0 },
        { "INPUT",    "Input",             0.0f,   100.0f,   50.0f, "%",  R::none,           T::integer,         0 },
        { "LFCUT",    "LF Cut",          -10.0f,     0.0f,    0.0f, "dB", R::lfCut,          T::twoDecimals,     0 },
        { "HFCUT",    "HF Cut",          -10.0f,     0.0f,    0.0f, "dB", R::hfCut,          T::twoDecimals,     0 },
        { "PREDLY",   "Pre Delay",         0.0f,   255.0f,    0.0f, "ms", R::preDelay,       T::integer,         0 },
        { "DRY",      "Dry",               0.0f,   100.0f,  100.0f, "%",  R::dryWet,         T::integer,         0 },
        { "WET",      "Wet",               0.0f,   100.0f,   25.0f, "%",  R::dryWet,         T::integer,         0 },
        { "ER12",     "ER 1-2",            0.0f,   100.0f,   50.0f, "%",  R::erLevel,        T::integer,         0 },
        { "ER34",     "ER 3-4",            0.0f,   100.0f,   50.0f, "%",  R::erLevel,        T::integer,         1 },
        { "ER56",     "ER 5-6",            0.0f,   100.0f,   50.0f, "%",  R::erLevel,        T::integer,         2 },
        { "ER78",     "ER 7-8",            0.0f,   100.0f,   50.0f, "%",  R::erLevel,        T::integer,         3 },
        { "ERMIX",    "ER Mix",            0.0f,   100.0f,  100.0f, "%",  R::erMix,          T::integer,         0 },
        { "DIFF",     "Diffusion",         0.0f,   100.0f,   50.0f, "%",  R::diffusion,      T::integer,         0 },
        { "EMODE",    "Echo Mode",         0.0f,     3.0f,    0.0f, "",   R::echoMode,       T::echoMode,        0 },
        { "ECHO",     "Echo",              0.0f,     1.0f,    0.4f, "",   R::echo,           T::echo,            0 },
        { "EFBK",     "Feedback",          0.0f,   100.0f,   50.0f, "%",  R::none,           T::integer,         0 },
        { "SMOOTH",   "Smooth",            0.1f,   100.0f,   30.0f, "ms", R::smooth,         T::integer,         0 },
        { "LFOW",     "LFO Wave",          0.0f,     2.0f,    0.0f, "",   R::lfoWave,        T::lfoWave,         0 },
        { "LFOR",     "LFO Rate Mode",     0.0f,     1.0f,    0.0f, "",   R::lfoRateMode,    T::lfoRateMode,     0 },
        { "MODR",     "Mod Rate",          0.0f,     1.0f,    0.3f, "",   R::modRate,        T::modRate,         0 },
        { "MODAMT",   "Mod Amount",        0.0f,   100.0f,    0.0f, "%",  R::modAmount,      T::integer,         0 },
        { "MODBOOST", "Mod Boost",         0.0f,     1.0f,    0.0f, "",   R::modBoost,       T::modBoost,        0 },
        { "ER1S",     "ER 1 Time",         0.0f,   255.0f,   60.0f, "ms", R::erTime,         T::milliseconds,    0 },
        { "ER2S",     "ER 2 Time",         0.0f,   255.0f,   77.0f, "ms", R::erTime,         T::milliseconds,    1 },
        { "ER3S",     "ER 3 Time",         0.0f,   255.0f,  137.0f, "ms", R::erTime,         T::milliseconds,    2 },
        { "ER4S",     "ER 4 Time",         0.0f,   255.0f,  112.0f, "ms", R::erTime,         T::milliseconds,    3 },
        { "ER5S",     "ER 5 Time",         0.0f,   255.0f,  175.0f, "ms", R::erTime,         T::milliseconds,    4 },
        { "ER6S",     "ER 6 Time",         0.0f,   255.0f,  160.0f, "ms", R::erTime,         T::milliseconds,    5 },
        { "ER7S",     "ER 7 Time",         0.0f,   255.0f,  190.0f, "ms", R::erTime,         T::milliseconds,    6 },
        { "ER8S",     "ER 8 Time",         0.0f,   255.0f,  212.0f, "ms", R::erTime,         T::milliseconds,    7 },
        { "DIFF1S",   "Diff 1 Time",       0.0f,   255.0f,   47.0f, "ms", R::diffuserTime,   T::milliseconds,    0 },
        { "DIFF1M",   "Diff 1 Mute",       0.0f,     1.0f,    1.0f, "",   R::diffuserSwitch, T::diffuserSwitch,  0 },
        { "DIFF2S",   "Diff 2 Time",       0.0f,   255.0f,  120.0f, "ms", R::diffuserTime,   T::milliseconds,    1 },
        { "DIFF2M",   "Diff 2 Mute",       0.0f,     1.0f,    1.0f, "",   R::diffuserSwitch, T::diffuserSwitch,  1 },
        { "DIFF3S",   "Diff 3 Time",       0.0f,   255.0f,  134.0f, "ms", R::diffuserTime,   T::milliseconds,    2 },
        { "DIFF3M",   "Diff 3 Mute",       0.0f,     1.0f,    1.0f, "",   R::diffuserSwitch, T::diffuserSwitch,  2 },
        { "DIFF4S",   "Diff 4 Time",       0.0f,   255.0f,  146.0f, "ms", R::diffuserTime,   T::milliseconds,    3 },
        { "DIFF4M",   "Diff 4 Mute",       0.0f,     1.0f,    1.0f, "",   R::diffuserSwitch, T::diffuserSwitch,  3 },
        { "DIFF5S",   "Diff 5 Time",       0.0f,   255.0f,  158.0f, "ms", R::diffuserTime,   T::milliseconds,    4 },
        { "DIFF5M",   "Diff 5 Mute",       0.0f,     1.0f,    1.0f, "",   R::diffuserSwitch, T::diffuserSwitch,  4 },
        { "DIFF6S",   "Diff 6 Time",       0.0f,   255.0f,  169.0f, "ms", R::diffuserTime,   T::milliseconds,    5 },
        { "DIFF6M",   "Diff 6 Mute",       0.0f,     1.0f,    1.0f, "",   R::diffuserSwitch, T::diffuserSwitch,  5 },
        { "DIFF7S",   "Diff 7 Time",       0.0f,   255.0f,  180.0f, "ms", R::diffuserTime,   T::milliseconds,    6 },
        { "DIFF7M",   "Diff 7 Mute",       0.0f,     1.0f,    1.0f, "",   R::diffuserSwitch, T::diffuserSwitch,  6 },
        { "DIFF8S",   "Diff 8 Time",       0.0f,   255.0f,  190.0f, "ms", R::diffuserTime,   T::milliseconds,    7 },
        { "DIFF8M",   "Diff 8 Mute",       0.0f,     1.0f,    1.0f, "",   R::diffuserSwitch, T::diffuserSwitch,  7 },
        { "DIFF9S",   "Diff 9 Time",       0.0f,   255.0f,  200.0f, "ms", R::diffuserTime,   T::milliseconds,    8 },
        { "DIFF9M",   "Diff 9 Mute",       0.0f,     1.0f,    1.0f, "",   R::diffuserSwitch, T::diffuserSwitch,  8 },
        { "DIFF10S",  "Diff 10 Time",      0.0f,   255.0f,  209.0f, "ms", R::diffuserTime,   T::milliseconds,    9 },
        { "DIFF10M",  "Diff 10 Mute",      0.0f,     1.0f,    1.0f, "",   R::diffuserSwitch, T::diffuserSwitch,  9 },
        { "DIFF11S",  "Diff 11 Time",      0.0f,   255.0f,  217.0f, "ms", R::diffuserTime,   T::milliseconds,   10 },
        { "DIFF11M",  "Diff 11 Mute",      0.0f,     1.0f,    1.0f, "",   R::diffuserSwitch, T::diffuserSwitch, 10 },
        { "DIFF12S",  "Diff 12 Time",      0.0f,   255.0f,  225.0f, "ms", R::diffuserTime,   T::milliseconds,   11 },
        { "DIFF12M",  "Diff 12 Mute",      0.0f,     1.0f,    1.0f, "",   R::diffuserSwitch, T::diffuserSwitch, 11 },
        { "DIFF13S",  "Diff 13 Time",      0.0f,   255.0f,  233.0f, "ms", R::diffuserTime,   T::milliseconds,   12 },
        { "DIFF13M",  "Diff 13 Mute",      0.0f,     1.0f,    1.0f, "",   R::diffuserSwitch, T::diffuserSwitch, 12 },
        { "DIFF14S",  "Diff 14 Time",      0.0f,   255.0f,  240.0f, "ms", R::diffuserTime,   T::milliseconds,   13 },
        { "DIFF14M",  "Diff 14 Mute",      0.0f,     1.0f,    1.0f, "",   R::diffuserSwitch, T::diffuserSwitch, 13 },
        { "DIFF15S",  "Diff 15 Time",      0.0f,   255.0f,  244.0f, "ms", R::diffuserTime,   T::milliseconds,   14 },
        { "DIFF15M",  "Diff 15 Mute",      0.0f,     1.0f,    1.0f, "",   R::diffuserSwitch, T::diffuserSwitch, 14 },
        { "DIFF16S",  "Diff 16 Time",      0.0f,   255.0f,  247.0f, "ms", R::diffuserTime,   T::milliseconds,   15 },
        { "DIFF16M",  "Diff 16 Mute",      0.0f,     1.0f,    1.0f, "",   R::diffuserSwitch, T::diffuserSwitch, 15 },
        { "DLOWF",    "EQ Low Freq",      31.5f,  1000.0f,  515.0f, "",   R::eqLowFreq,      T::integer,         0 },
        { "DLOWG",    "EQ Low Gain",     -24.0f,    24.0f,    0.0f, "",   R::eqLowGain,      T::twoDecimals,     0 },
        { "DMIDF",    "EQ Mid Freq",      80.0f,  8000.0f, 4040.0f, "",   R::eqMidFreq,      T::integer,         0 },
        { "DMIDQ",    "EQ Mid Q",          0.1f,     4.0f,    1.0f, "",   R::eqMidQ,         T::twoDecimals,     0 },
        { "DMIDG",    "EQ Mid Gain",     -24.0f,    24.0f,    0.0f, "",   R::eqMidGain,      T::twoDecimals,     0 },
        { "DHIF",     "EQ High Freq",   1000.0f, 16000.0f, 8500.0f, "",   R::eqHighFreq,     T::integer,         0 },
        { "DHIG",     "EQ High Gain",    -24.0f,    24.0f,    0.0f, "",   R::eqHighGain,     T::twoDecimals,     0 },
        { "DEQG",     "EQ Gain",         -24.0f,    24.0f,    0.0f, "",   R::eqGain,         T::twoDecimals,     0 },
        { "DECIM",    "Sample Rate",       0.0f,     9.0f,    0.0f, "",   R::sampleRate,     T::sampleRate,      0 },
        { "SHIMMER",  "Shimmer",           0.0f,   100.0f,    0.0f, "%",  R::shimmer,        T::integer,         0 },
        { "WIDTH",    "Width",             0.0f,   100.0f,    0.0f, "%",  R::width,          T::integer,         0 },
        { "SWELL",    "Swell",             0.0f,   100.0f,    0.0f, "%",  R::swell,          T::integer,         0 },
    }};
    }

    using detail::table;

    // String equality usable in a constant expression, which std::strcmp is not. Neither pointer
    // may be null.
    constexpr bool sameText (const char* a, const char* b) noexcept
    {
        while (*a != 0 && *a == *b) { ++a; ++b; }
        // The loop also stops at the end of `a`, so equality here means that both strings ended
        // together: "ER1" against "ER1S" compares the terminator with 'S' and fails.
        return *a == *b;
    }

    // Pins enumerators to rows at positions 14, 22, 31, 62 and 73, around the computed offsets. A
    // row added on one side only stops the build here; between these points the two orders have to
    // be kept equal by hand.
    static_assert (sameText (table[echo].id, "ECHO") && sameText (table[er1Time].id, "ER1S")
                   && sameText (table[diff1Mute].id, "DIFF1M") && sameText (table[eqLowFreq].id, "DLOWF")
                   && sameText (table[swell].id, "SWELL") && swell == count - 1);

    // A mode's own unit for a normalised value (the texts and the routing map
    // "Echo", "Mod Rate" and "Swell" through these, never through the main range).
    struct DisplayRange
    {
        // `end` must differ from `start`, because toNormalised divides by the difference, and
        // `skew` must not be 0. A skew of 1 is linear; one above 1 makes the value rise faster at
        // the low end.
        float start, end, skew;

        float fromNormalised (float v) const noexcept
        {
            // Positions outside 0..1 give the ends of the range, never a value beyond them.
            v = std::clamp (v, 0.0f, 1.0f);
            // Raises v to the power 1 / skew. With swellRange, 0.5 becomes 0.5^(1 / 1.8), about
            // 0.68, and so about 16.3 of 24. Zero is left out because its logarithm is infinite;
            // it maps straight to `start`.
            if (skew != 1.0f && v > 0.0f)
                v = std::exp (std::log (v) / skew);
            return start + (end - start) * v;
        }

        // Inverse of fromNormalised within the range, apart from rounding. With swellRange, 12 is
        // half the span and gives 0.5^1.8, about 0.287. Values outside the range are clamped, so
        // -5 gives 0. Callers that need a whole number to survive truncation go through
        // normalisedShowing.
        float toNormalised (float x) const noexcept
        {
            auto p = std::clamp ((x - start) / (end - start), 0.0f, 1.0f);
            return skew != 1.0f ? std::pow (p, skew) : p;
        }
    };

    inline constexpr DisplayRange msEchoRange   { 0.0f, 255.0f, 1.0f };
    // Positions 0 to 14 in the tempo division names, so 15 entries. The readers truncate, so entry
    // 14 appears only at the very top of the range.
    inline constexpr DisplayRange divisionRange { 0.0f, 14.0f, 1.0f };
    inline constexpr DisplayRange hzRateRange   { 0.0f, 10.0f, 1.0f };
    // Nearly ten times the span of msEchoRange: 0.4 is 1000 here and 102 there, so a change of
    // echo mode changes the meaning of an unchanged "Echo" value.
    inline constexpr DisplayRange longEchoRange { 0.0f, 2500.0f, 1.0f };
    // Sixty notes, five full octaves: 24 shows as octave 0 and 83 as octave 4.
    inline constexpr DisplayRange noteRange     { 24.0f, 83.0f, 1.0f };
    // The only skewed range here, so the only one that takes the exp and pow branches.
    inline constexpr DisplayRange swellRange    { 0.0f, 24.0f, 1.8f };

    // The row of a parameter name (exact, case-sensitive), or -1.
    inline int indexOfName (const char* name) noexcept
    {
        // Linear search by display name, not by id: "Echo" gives 14, while "ECHO" and "echo" give
        // -1. `name` must not be null.
        for (int i = 0; i < count; ++i)
            if (std::strcmp (table[(size_t) i].name, name) == 0)
                return i;

        return -1;
    }

    // The table row at a host index: with the legacy order "HQ" is last.
    constexpr int rowAtHostIndex (int hostIndex, bool legacyOrder) noexcept
    {
        // Expects an index in 0..73. In legacy order host index 0 is row 1, "Input", and host
        // index 73 wraps round to row 0, "HQ".
        return legacyOrder ? (hostIndex + 1) % count : hostIndex;
    }

    // Exact inverse of rowAtHostIndex for rows 0..73; the two must change together.
    constexpr int hostIndexOfRow (int row, bool legacyOrder) noexcept
    {
        // Adding `count` before subtracting keeps the remainder from going negative: row 0 gives
        // 73 and row 1 gives 0.
        return legacyOrder ? (row + count - 1) % count : row;
    }
}
