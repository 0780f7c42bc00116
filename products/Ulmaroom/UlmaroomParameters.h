/*
 * Holds the constant tables that the parameter, preset and audio code index into. Index picks a
 * row of the parameter table; Algorithm picks a name and a pair of layouts, so each enum and its
 * arrays must keep the same order. Layout converts between 0 to 1 and plain values, and the
 * compile-time checks pin down a few positions.
 */
#pragma once

#include <array>
#include <cmath>

// The 13 parameters of Ulmaroom in the order the host sees them, and the
// Param 1 / Param 2 layouts each algorithm gives them. All are continuous to
// hosts; switches are read against 0.5 (Freeze against 0, HQ at 1 only).
namespace UlmaroomParameters
{
    // Selects the branch of UlmaroomParameter::getText that formats the value.
    enum class Text { number, twoDecimals, onOff, type, time, param2 };

    struct Row
    {
        const char* id;
        const char* name;
        float minimum, maximum, skew, defaultValue;
        const char* label;
        Text text;
    };

    // Defaults are plain values, not normalised ones. A skew below 1 gives low values more travel:
    // Pre Delay at 0.5 is 1500 * 0.5^5, about 47 ms.
    inline constexpr std::array<Row, 13> table {{
        { "HQ",     "HQ",        0.0f,     1.0f, 1.0f,     0.0f, "",   Text::twoDecimals },
        { "ALGO",   "Type",      0.0f,   100.0f, 1.0f,     0.0f, "",   Text::type },
        { "PRED",   "Pre Delay", 0.0f,  1500.0f, 0.2f,     0.0f, "ms", Text::twoDecimals },
        { "DIFF",   "Diffuse",   0.0f,   100.0f, 1.0f,     0.0f, "%",  Text::number },
        { "RTIME",  "Time",      0.0f,   100.0f, 1.0f,    50.0f, "%",  Text::time },
        { "RMOD",   "Mod",       0.0f,   100.0f, 1.0f,     0.0f, "%",  Text::number },
        { "TONE",   "Tone",    100.0f, 16000.0f, 0.4f, 16000.0f, "Hz", Text::number },
        { "PARAM1", "Param 1",   0.0f,   100.0f, 1.0f,    50.0f, "%",  Text::number },
        { "PARAM2", "Param 2",   0.0f,   100.0f, 1.0f,    50.0f, "%",  Text::param2 },
        { "MIX",    "Mix",       0.0f,   100.0f, 1.0f,    50.0f, "%",  Text::number },
        { "ACTIVE", "Active",    0.0f,     1.0f, 1.0f,     1.0f, "",   Text::onOff },
        { "FREEZE", "Freeze",    0.0f,     1.0f, 1.0f,     0.0f, "",   Text::onOff },
        { "LIMIT",  "Limit",     0.0f,     1.0f, 1.0f,     0.0f, "",   Text::onOff },
    }};

    enum Index : int
    {
        HQ, ALGO, PRED, DIFF, RTIME, RMOD, TONE, PARAM1, PARAM2, MIX, ACTIVE, FREEZE, LIMIT,
        count
    };

    // Catches an added or missing entry, but not two swapped ones.
    static_assert (count == (int) table.size());

    // Presets store these numbers as Type, so reordering them would change which algorithm a saved
    // state loads.
    enum Algorithm : int
    {
        room, hall, plate1, plate2, springy, glass, flow, shimmer, bode, formant, roomB,
        numAlgorithms
    };

    inline constexpr std::array<const char*, numAlgorithms> algorithmNames {{
        "Room", "Hall", "Plate 1", "Plate 2", "Springy", "Glass", "Flow", "Shimmer", "Bode", "Formant", "Room B"
    }};

    // A plain range of Param 1 or Param 2 (interval 0, no symmetric skew).
    struct Layout
    {
        float start, end, skew, defaultValue;
        const char* label;

        float toPlain (float normalised) const noexcept
        {
            const auto x = normalised < 0.0f ? 0.0f : (normalised > 1.0f ? 1.0f : normalised);
            // This is x to the power 1 / skew, with 0 kept away from the logarithm. For lowCut,
            // 0.5 becomes 0.177, giving about 105 Hz.
            const auto shaped = (skew != 1.0f && x > 0.0f) ? std::exp (std::log (x) / skew) : x;
            return start + (end - start) * shaped;
        }

        float toNormalised (float plain) const noexcept
        {
            auto x = (plain - start) / (end - start);
            // Clamped before the power, because a negative base with a fractional exponent gives
            // NaN. Needs end to differ from start.
            x = x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
            return (skew != 1.0f && x > 0.0f) ? std::pow (x, skew) : x;
        }
    };

    inline constexpr Layout percent   { 0.0f,   100.0f, 1.0f,   50.0f, "%" };
    inline constexpr Layout lowCut    { 20.0f,  500.0f, 0.4f,  270.0f, "Hz" };
    inline constexpr Layout midGain   { -6.0f,    6.0f, 1.0f,    0.0f, "dB" };
    inline constexpr Layout semitones { -24.0f,  24.0f, 1.0f,    0.0f, "st" };
    inline constexpr Layout shiftHz   { 0.0f,  5000.0f, 0.4f, 2500.0f, "Hz" };

    struct AlgorithmLayout
    {
        Layout param1, param2;
    };

    // Index numAlgorithms: the layout before any algorithm is set up (the
    // parameters' own ranges).
    inline constexpr std::array<AlgorithmLayout, numAlgorithms + 1> layouts {{
        { percent,   lowCut },       // Room
        { midGain,   lowCut },       // Hall
        { midGain,   lowCut },       // Plate 1
        { midGain,   lowCut },       // Plate 2
        { percent,   lowCut },       // Springy
        { midGain,   lowCut },       // Glass
        { percent,   lowCut },       // Flow
        { semitones, semitones },    // Shimmer
        { shiftHz,   percent },      // Bode
        { percent,   percent },      // Formant
        { percent,   lowCut },       // Room B
        { percent,   percent },      // none yet
    }};

    // No algorithm has this number, so a comparison with the layout index always differs before
    // the first set-up; readPresetXml relies on that to start a new instance unfrozen.
    inline constexpr int noLayout = numAlgorithms;

    // Usable at compile time, unlike a plain strcmp. The loop stops at the first difference or at
    // the end of a, so "AL" against "ALGO" compares 0 with 'G' and fails.
    constexpr bool sameText (const char* a, const char* b)
    {
        while (*a != 0 && *a == *b) { ++a; ++b; }
        return *a == *b;
    }

    // Spot checks along the table: a row inserted before LIMIT without its enumerator would shift
    // that id and stop the build.
    static_assert (sameText (table[ALGO].id, "ALGO") && sameText (table[PARAM2].id, "PARAM2")
                   && sameText (table[LIMIT].id, "LIMIT") && sameText (algorithmNames[roomB], "Room B"));
}
