/*
 * Keeps the fixed description of the parameters in one compile-time table and gives each row a
 * named position through an enum. The signal chain and the state code index their parameter arrays
 * with those names, so table order, enum order and parameter order must stay the same. Some code
 * also computes positions, such as TEQ1 + b for an equaliser band, which makes the order within a
 * block matter too. Static assertions compare the two lists during the build, and indexOf goes the
 * other way, from an ID string to a position.
 */
#pragma once

#include <array>
#include <cstring>

// The 69 parameters of Brontel Z9300 in the order the host sees them.
namespace Z9300Parameters
{
    // How the host and the texts treat a parameter. On/off values act as
    // switches for the window and the audio path but stay continuous to hosts.
    enum class Kind { continuous, onOff, toggle, choice };

    // Which section preset a parameter belongs to (its changes mark it modified).
    enum class Section { none, eqTen, eqFive };

    // An aggregate filled by position: a field added or moved here shifts the columns of the whole
    // table below. The text pointers refer to string literals, so a row owns nothing and can be
    // copied freely.
    struct Row
    {
        // Has to be unique, since indexOf stops at the first match and a later row with the same
        // ID could not be found.
        const char* id;
        const char* name;
        // In the unit of the label, not 0 to 1, and the default has to lie within the range. The
        // audio code converts where it needs another unit: CAIRF is held in kHz, so
        // updateParameters multiplies its 5.0 by 1000 before setting the filter.
        float minimum, maximum, defaultValue;
        // An empty string, not null, when the value has no unit.
        const char* label;
        // 1 is linear, and only CDEL1 and CDEL2 differ. By JUCE's skew rule, 0.3 would put the
        // middle of the control at 20 * 0.5^(1/0.3), about 2 ms of 20, leaving more travel for
        // short delays.
        float skew;
        // Rounds nothing by itself; the reading code decides. HQ, CRUNCH, CH, OD and CAB switch at
        // 0.5, while the normalised POWER goes straight into the blend smoother, so a host value
        // of 0.5 gives a mix of dry and amp signal.
        Kind kind;
        // Null together with onText in the rows that are not toggles, and also in the toggles HQ
        // and ODPOW, so test for null before use.
        const char* offText;    // toggles: text below 0.5 ...
        const char* onText;     // ... and from 0.5 up
        // Only the band gains carry a section. The power, boost and trim rows of both equalisers
        // are none, so changing TEQBST or EQFIN does not count as a change to a section preset.
        Section section;
    };

    namespace detail
    {
    // Short names for the table's columns only.
    constexpr auto C = Kind::continuous;
    // These aliases stay inside detail, from which only table is re-exported. The .cpp files open
    // Z9300Parameters with a using directive, and names as short as C, O or T would otherwise be
    // visible there.
    constexpr auto O = Kind::onOff;
    constexpr auto T = Kind::toggle;
    constexpr auto N = Section::none;
    constexpr auto S10 = Section::eqTen;
    constexpr auto S5 = Section::eqFive;

    // A new row needs an enum entry at the same place and a higher array size. Too many rows fail
    // to compile, but too few leave zero-filled rows at the end, whose null id indexOf would pass
    // to strcmp.
    inline constexpr std::array<Row, 69> table {{
        { "HQ",       "HQ",                 0.0f,    1.0f,     0.0f, "",    1.0f, T, nullptr, nullptr, N },
        { "NGATEPOW", "Noise Gate Power",   0.0f,    1.0f,     0.0f, "",    1.0f, O, nullptr, nullptr, N },
        { "NGATE",    "Noise Gate",         0.0f,   10.0f,     0.0f, "",    1.0f, C, nullptr, nullptr, N },
        { "NGBAND",   "Noise Band",         0.0f,    2.0f,     1.0f, "",    1.0f, Kind::choice, nullptr, nullptr, N },
        { "TEQPOW",   "Input Boost Power",  0.0f,    1.0f,     0.0f, "",    1.0f, O, nullptr, nullptr, N },
        { "TEQ1",     "Input EQ Band 1",  -12.0f,   12.0f,     0.0f, "dB",  1.0f, C, nullptr, nullptr, S10 },
        { "TEQ2",     "Input EQ Band 2",  -12.0f,   12.0f,     0.0f, "dB",  1.0f, C, nullptr, nullptr, S10 },
        { "TEQ3",     "Input EQ Band 3",  -12.0f,   12.0f,     0.0f, "dB",  1.0f, C, nullptr, nullptr, S10 },
        { "TEQ4",     "Input EQ Band 4",  -12.0f,   12.0f,     0.0f, "dB",  1.0f, C, nullptr, nullptr, S10 },
        { "TEQ5",     "Input EQ Band 5",  -12.0f,   12.0f,     0.0f, "dB",  1.0f, C, nullptr, nullptr, S10 },
        { "TEQ6",     "Input EQ Band 6",  -12.0f,   12.0f,     0.0f, "dB",  1.0f, C, nullptr, nullptr, S10 },
        { "TEQ7",     "Input EQ Band 7",  -12.0f,   12.0f,     0.0f, "dB",  1.0f, C, nullptr, nullptr, S10 },
        { "TEQ8",     "Input EQ Band 8",  -12.0f,   12.0f,     0.0f, "dB",  1.0f, C, nullptr, nullptr, S10 },
        { "TEQ9",     "Input EQ Band 9",  -12.0f,   12.0f,     0.0f, "dB",  1.0f, C, nullptr, nullptr, S10 },
        { "TEQ10",    "Input EQ Band 10", -12.0f,   12.0f,     0.0f, "dB",  1.0f, C, nullptr, nullptr, S10 },
        { "TEQBST",   "Input EQ Boost",     0.0f,   10.0f,     0.0f, "",    1.0f, C, nullptr, nullptr, N },
        { "GAIN_N",   "Gain CH1",           0.0f,   10.0f,     0.0f, "",    1.0f, C, nullptr, nullptr, N },
        { "CRUNCH",   "Crunch CH1",         0.0f,    1.0f,     0.0f, "",    1.0f, T, "Clean", "Crunch", N },
        { "TREBLE_N", "Treble CH1",         0.0f,   10.0f,     5.0f, "",    1.0f, C, nullptr, nullptr, N },
        { "MID_N",    "Mid CH1",            0.0f,   10.0f,     5.0f, "",    1.0f, C, nullptr, nullptr, N },
        { "BASS_N",   "Bass CH1",           0.0f,   10.0f,     5.0f, "",    1.0f, C, nullptr, nullptr, N },
        { "CH",       "Channel",            0.0f,    1.0f,     0.0f, "",    1.0f, T, "Normal", "Boost", N },
        { "GAIN_B",   "Gain CH2",           0.0f,   10.0f,     0.0f, "",    1.0f, C, nullptr, nullptr, N },
        { "OD",       "Overdrive CH2",      0.0f,    1.0f,     0.0f, "",    1.0f, T, "OD1", "OD2", N },
        { "TREBLE_B", "Treble CH2",         0.0f,   10.0f,     5.0f, "",    1.0f, C, nullptr, nullptr, N },
        { "MID_B",    "Mid CH2",            0.0f,   10.0f,     5.0f, "",    1.0f, C, nullptr, nullptr, N },
        { "BASS_B",   "Bass CH2",           0.0f,   10.0f,     5.0f, "",    1.0f, C, nullptr, nullptr, N },
        { "CONTOUR",  "Contour CH2",        0.0f,   10.0f,     5.0f, "",    1.0f, C, nullptr, nullptr, N },
        { "VOL_B",    "Volume CH2",         0.0f,   10.0f,     5.0f, "",    1.0f, C, nullptr, nullptr, N },
        { "REVERB",   "Reverb",             0.0f,   10.0f,     0.0f, "",    1.0f, C, nullptr, nullptr, N },
        { "VOL_M",    "Master Vol",         0.0f,   10.0f,    10.0f, "",    1.0f, C, nullptr, nullptr, N },
        { "CAB",      "Cab Sim",            0.0f,    1.0f,     0.0f, "",    1.0f, T, "Off", "On", N },
        { "POWER",    "Power",              0.0f,    1.0f,     1.0f, "",    1.0f, O, nullptr, nullptr, N },
        { "EQFPOW",   "Out EQ Power",       0.0f,    1.0f,     0.0f, "",    1.0f, O, nullptr, nullptr, N },
        { "EQF1",     "Out EQ Band 1",    -12.0f,   12.0f,     0.0f, "dB",  1.0f, C, nullptr, nullptr, S5 },
        { "EQF2",     "Out EQ Band 2",    -12.0f,   12.0f,     0.0f, "dB",  1.0f, C, nullptr, nullptr, S5 },
        { "EQF3",     "Out EQ Band 3",    -12.0f,   12.0f,     0.0f, "dB",  1.0f, C, nullptr, nullptr, S5 },
        { "EQF4",     "Out EQ Band 4",    -12.0f,   12.0f,     0.0f, "dB",  1.0f, C, nullptr, nullptr, S5 },
        { "EQF5",     "Out EQ Band 5",    -12.0f,   12.0f,     0.0f, "dB",  1.0f, C, nullptr, nullptr, S5 },
        { "EQFIN",    "Out EQ Input",     -12.0f,   12.0f,     0.0f, "dB",  1.0f, C, nullptr, nullptr, N },
        { "EQFOUT",   "Out EQ Out",       -12.0f,   12.0f,     0.0f, "dB",  1.0f, C, nullptr, nullptr, N },
        { "CAB1",     "Cab Power A",        0.0f,    1.0f,     1.0f, "",    1.0f, O, nullptr, nullptr, N },
        { "CAIRF",    "Cab Air Freq",       2.5f,   16.0f,     5.0f, "kHz", 1.0f, C, nullptr, nullptr, N },
        { "CAIRA",    "Cab Air Amount",     0.0f,   10.0f,     0.0f, "",    1.0f, C, nullptr, nullptr, N },
        { "CRESF",    "Cab Res Freq",      30.0f,  300.0f,    75.0f, "Hz",  1.0f, C, nullptr, nullptr, N },
        { "CRESA",    "Cab Res Amount",     0.0f,   10.0f,     0.0f, "",    1.0f, C, nullptr, nullptr, N },
        { "CHPF1",    "Cab HP Freq A",     10.0f,  500.0f,    10.0f, "Hz",  1.0f, C, nullptr, nullptr, N },
        { "CLPF1",    "Cab LP Freq A",   6000.0f, 19000.0f, 19000.0f, "Hz", 1.0f, C, nullptr, nullptr, N },
        { "CDEL1",    "Cab Delay A",        0.0f,   20.0f,     0.0f, "ms",  0.3f, C, nullptr, nullptr, N },
        { "CPAN1",    "Cab Pan A",       -100.0f,  100.0f,     0.0f, "",    1.0f, C, nullptr, nullptr, N },
        { "CVOL1",    "Cab Volume A",     -20.0f,   20.0f,     0.0f, "dB",  1.0f, C, nullptr, nullptr, N },
        { "CAB2",     "Cab Power B",        0.0f,    1.0f,     1.0f, "",    1.0f, O, nullptr, nullptr, N },
        { "CAIRF2",   "Cab Air Freq B",     2.5f,   16.0f,     5.0f, "kHz", 1.0f, C, nullptr, nullptr, N },
        { "CAIRA2",   "Cab Air Amount B",   0.0f,   10.0f,     0.0f, "",    1.0f, C, nullptr, nullptr, N },
        { "CRESF2",   "Cab Res Freq B",    30.0f,  300.0f,    75.0f, "Hz",  1.0f, C, nullptr, nullptr, N },
        { "CRESA2",   "Cab Res Amount B",   0.0f,   10.0f,     0.0f, "",    1.0f, C, nullptr, nullptr, N },
        { "CHPF2",    "Cab HP Freq B",     10.0f,  500.0f,    10.0f, "Hz",  1.0f, C, nullptr, nullptr, N },
        { "CLPF2",    "Cab LP Freq B",   6000.0f, 19000.0f, 19000.0f, "Hz", 1.0f, C, nullptr, nullptr, N },
        { "CDEL2",    "Cab Delay B",        0.0f,   20.0f,     0.0f, "ms",  0.3f, C, nullptr, nullptr, N },
        { "CPAN2",    "Cab Pan B",       -100.0f,  100.0f,     0.0f, "",    1.0f, C, nullptr, nullptr, N },
        { "CVOL2",    "Cab Volume B",     -20.0f,   20.0f,     0.0f, "dB",  1.0f, C, nullptr, nullptr, N },
        { "CBLEND",   "Cab Blend",          0.0f,  100.0f,     0.0f, "",    1.0f, C, nullptr, nullptr, N },
        { "IGAIN",    "Input Gain",       -24.0f,   24.0f,     0.0f, "dB",  1.0f, C, nullptr, nullptr, N },
        { "OGAIN",    "Output Gain",      -24.0f,   24.0f,     0.0f, "dB",  1.0f, C, nullptr, nullptr, N },
        { "ODPOW",    "OD Power",           0.0f,    1.0f,     0.0f, "",    1.0f, T, nullptr, nullptr, N },
        { "ODATK",    "OD Attack",          0.0f,    7.0f,     0.0f, "",    1.0f, C, nullptr, nullptr, N },
        { "ODDRV",    "OD Drive",           0.0f,  100.0f,     0.0f, "%",   1.0f, C, nullptr, nullptr, N },
        { "ODTONE",   "OD Bright",          0.0f,  100.0f,    50.0f, "%",   1.0f, C, nullptr, nullptr, N },
        { "ODLEV",    "OD Level",           0.0f,  100.0f,    50.0f, "%",   1.0f, C, nullptr, nullptr, N },
    }};
    }

    using detail::table;

    // Index of every parameter, named after its ID.
    enum Index : int
    {
        // Counts up from 0 without explicit values, so inserting a name moves all later ones. The
        // enum is unscoped so that a name works directly as an array index and in sums.
        HQ, NGATEPOW, NGATE, NGBAND, TEQPOW,
        // Has to stay adjacent and ascending, because updateParameters reads band b as TEQ1 + b:
        // TEQ1 is 5, so b = 3 reads index 8, TEQ4.
        TEQ1, TEQ2, TEQ3, TEQ4, TEQ5, TEQ6, TEQ7, TEQ8, TEQ9, TEQ10,
        TEQBST, GAIN_N, CRUNCH, TREBLE_N, MID_N, BASS_N, CH,
        GAIN_B, OD, TREBLE_B, MID_B, BASS_B, CONTOUR, VOL_B,
        REVERB, VOL_M, CAB, POWER, EQFPOW,
        // The five bands are read as EQF1 + b in the same way. A name inserted among them would be
        // taken for a band gain.
        EQF1, EQF2, EQF3, EQF4, EQF5, EQFIN, EQFOUT,
        CAB1, CAIRF, CAIRA, CRESF, CRESA, CHPF1, CLPF1, CDEL1, CPAN1, CVOL1,
        // Repeats side A in the same order, ten places up (CAB1 is 41, CAB2 is 51).
        // updateParameters lists both sides by name, so it does not depend on that distance.
        CAB2, CAIRF2, CAIRA2, CRESF2, CRESA2, CHPF2, CLPF2, CDEL2, CPAN2, CVOL2,
        CBLEND, IGAIN, OGAIN, ODPOW, ODATK, ODDRV, ODTONE, ODLEV,
        // Not a parameter: coming after ODLEV at 68, it takes the value 69. New names go before
        // it.
        count
    };

    // Catches an entry added to only one of the lists. Equal lengths say nothing about order,
    // which is why names are compared further down.
    static_assert (count == (int) table.size());

    // Stands in for std::strcmp, which cannot be used in a static_assert. Both texts must be
    // non-null and end in zero.
    constexpr bool sameText (const char* a, const char* b)
    {
        // The end of b needs no test of its own, since its zero differs from any character still
        // left in a.
        while (*a != 0 && *a == *b) { ++a; ++b; }
        // Equal only if both stopped at their final zero. For "CAB" and "CAB1" the loop ends with
        // zero against '1', which gives false.
        return *a == *b;
    }

    // The enum and the table must name the same parameters in the same places.
    static_assert (sameText (table[TEQBST].id, "TEQBST") && sameText (table[CH].id, "CH")
                   && sameText (table[VOL_M].id, "VOL_M") && sameText (table[EQFOUT].id, "EQFOUT")
                   && sameText (table[CVOL1].id, "CVOL1") && sameText (table[CVOL2].id, "CVOL2")
                   && sameText (table[CBLEND].id, "CBLEND") && sameText (table[ODLEV].id, "ODLEV"));

    // -1 when no parameter has this ID.
    inline int indexOf (const char* id)
    {
        // A linear, case-sensitive search over the whole table; id must not be null. The position
        // found can be used wherever an Index value is expected.
        for (int i = 0; i < (int) table.size(); ++i)
            if (std::strcmp (table[(size_t) i].id, id) == 0)
                return i;

        // Test for this before indexing: cast to size_t, -1 becomes a huge position.
        return -1;
    }
}
