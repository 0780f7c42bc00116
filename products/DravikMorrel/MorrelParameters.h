/*
 * A compile-time table describes each parameter the host sees, and an enum with one entry per row
 * lets the audio path and the state code reach a parameter by number. The value-to-text code also
 * starts from that number, and falls back to a search by ID while a parameter has no valid index
 * yet. Row position, enum value and ID therefore have to agree, and the compile-time checks below
 * cover part of that agreement. Nothing here changes at run time or owns memory.
 */
#pragma once

#include <array>
#include <cstring>

// The 31 parameters of Dravik Morrel in the order the host sees them. All are
// continuous to hosts; switches are read against 0.5 and the cabinet selector
// is truncated by the audio path.
namespace MorrelParameters
{
    // How a value is shown.
    enum class Text { number, onOff, phase, csMode, cabinet };

    // Range and default are in plain units, not normalised 0..1: a default of 50 in a 0..100 row
    // is the middle. The label is appended directly to the number with one decimal, so 50 with "%"
    // reads "50.0%".
    struct Row
    {
        // Compared byte for byte, so case matters.
        const char* id;
        const char* name;
        float minimum, maximum, defaultValue;
        const char* label;
        Text text;
    };

    // The cabinet row spans 0..6 because its text truncates and adds one: plain 3.7 shows "Cab 4",
    // and "Cab 7" appears only at the very top, 6.0.
    inline constexpr std::array<Row, 31> table {{
        { "HQ",        "HQ",               0.0f,   1.0f,  0.0f, "",   Text::onOff },
        { "NGATEBPOW", "Boost Power",      0.0f,   1.0f,  0.0f, "",   Text::onOff },
        { "NGATEPOW",  "Gate Power",       0.0f,   1.0f,  0.0f, "",   Text::onOff },
        { "NGATE",     "Noise Gate",       0.0f, 100.0f,  0.0f, "%",  Text::number },
        { "NGATEB",    "Noise Gate Boost", 0.0f, 100.0f,  0.0f, "%",  Text::number },
        { "POWER",     "Power",            0.0f,   1.0f,  1.0f, "",   Text::onOff },
        { "MRFX",      "FX Loop",          0.0f,   1.0f,  0.0f, "",   Text::onOff },
        { "TSBYP",     "Boost Bypass",     0.0f,   1.0f,  0.0f, "",   Text::onOff },
        { "BOOST",     "Boost",            0.0f, 100.0f, 50.0f, "%",  Text::number },
        { "GAIN",      "Gain",             0.0f, 100.0f, 50.0f, "%",  Text::number },
        { "BASS",      "Bass",             0.0f, 100.0f, 50.0f, "%",  Text::number },
        { "TREB",      "Treble",           0.0f, 100.0f, 50.0f, "%",  Text::number },
        { "MCUT",      "Midcut",           0.0f, 100.0f, 50.0f, "%",  Text::number },
        { "GRIND",     "Grind",            0.0f, 100.0f, 50.0f, "%",  Text::number },
        { "HMHI",      "High",             0.0f, 100.0f, 50.0f, "%",  Text::number },
        { "HMWARM",    "CS Mode",          0.0f,   1.0f,  0.0f, "",   Text::csMode },
        { "MRMIX",     "MR Mix",           0.0f, 100.0f, 50.0f, "%",  Text::number },
        { "MRMST",     "MR Master",        0.0f, 100.0f, 50.0f, "%",  Text::number },
        { "MRPH",      "MR Phase",         0.0f,   1.0f,  1.0f, "",   Text::phase },
        { "EQFPOW",    "Post EQ Power",    0.0f,   1.0f,  0.0f, "",   Text::onOff },
        { "EQF1",      "Dozer",            0.0f, 100.0f,  0.0f, "%",  Text::number },
        { "EQF2",      "Cleansing",        0.0f, 100.0f,  0.0f, "%",  Text::number },
        { "EQF3",      "Scoop",            0.0f, 100.0f,  0.0f, "%",  Text::number },
        { "EQF4",      "Chainsaw",         0.0f, 100.0f,  0.0f, "%",  Text::number },
        { "EQF5",      "Blade",            0.0f, 100.0f,  0.0f, "%",  Text::number },
        { "EQFIN",     "Post EQ Input",  -10.0f,  10.0f,  0.0f, "dB", Text::number },
        { "EQFOUT",    "Post EQ Out",    -10.0f,  10.0f,  0.0f, "dB", Text::number },
        { "CABPOW",    "Cab Power",        0.0f,   1.0f,  1.0f, "",   Text::onOff },
        { "CABSEL",    "Cab Selector",     0.0f,   6.0f,  0.0f, "",   Text::cabinet },
        { "IGAIN",     "Input Gain",     -24.0f,  24.0f,  0.0f, "dB", Text::number },
        { "OGAIN",     "Output Gain",    -24.0f,  24.0f,  0.0f, "dB", Text::number },
    }};

    // Unscoped, so that entries convert to int and allow arithmetic: the parameter mapping reads
    // band k of the post EQ as EQF1 + k. EQF1 to EQF5 must stay adjacent and in the order of
    // MorrelPostEq::bandTable.
    enum Index : int
    {
        HQ, NGATEBPOW, NGATEPOW, NGATE, NGATEB, POWER, MRFX, TSBYP,
        BOOST, GAIN, BASS, TREB, MCUT, GRIND, HMHI, HMWARM,
        MRMIX, MRMST, MRPH, EQFPOW, EQF1, EQF2, EQF3, EQF4, EQF5,
        EQFIN, EQFOUT, CABPOW, CABSEL, IGAIN, OGAIN,
        count
    };

    // A row added without its enum entry, or the reverse, stops the build here.
    static_assert (count == (int) table.size());

    // Written out because std::strcmp cannot be used portably in a constant expression. The loop
    // ends at the first difference or at the end of a; "HQ" against "HQX" stops at 0 versus 'X'
    // and yields false.
    constexpr bool sameText (const char* a, const char* b)
    {
        while (*a != 0 && *a == *b) { ++a; ++b; }
        return *a == *b;
    }

    // Equal counts do not prove equal order, so sample rows spread over the table catch an entry
    // inserted at different places in the two lists. Two neighbours swapped between the samples
    // still compile, so edit both lists together.
    static_assert (sameText (table[TSBYP].id, "TSBYP") && sameText (table[HMWARM].id, "HMWARM")
                   && sameText (table[EQFPOW].id, "EQFPOW") && sameText (table[CABSEL].id, "CABSEL")
                   && sameText (table[OGAIN].id, "OGAIN"));

    // -1 when no parameter has this ID.
    inline int indexOf (const char* id)
    {
        // Linear search; with duplicate IDs the first row would win. The ID must not be null,
        // since strcmp reads it.
        for (int i = 0; i < (int) table.size(); ++i)
            if (std::strcmp (table[(size_t) i].id, id) == 0)
                return i;

        return -1;
    }
}
