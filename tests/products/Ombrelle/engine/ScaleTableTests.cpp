/*
 * Checks the conversion of scale steps to semitones, on the table itself and through the grain
 * pool, which turns the result into a pitch ratio. A scale is a list of intervals that repeats in
 * both directions, so select has to come before quantise. The table also remembers the last step
 * count, which lets a scale change take effect without a new pitch.
 */
#include "SK_GrainPool.h"
#include "SK_ScaleTable.h"

#include <gtest/gtest.h>

namespace
{
struct QuantiseCase
{
    int scale;
    int steps;
    int semitones;
};

// Indices into the scale table; reordering its entries breaks the cases below.
constexpr int bypass = 0, fifths = 3, major = 5, minor = 6, octaves = 10, pentatonic = 11;

// Major has the intervals 2 2 1 2 2 2 1: eight steps give 12 + 2 = 14, and two steps down take the
// last two, 1 + 2, giving -3. The octaves scale stays at 0 for five steps and jumps by 12 on the
// sixth; downwards the jump comes first, so -1 already gives -12.
constexpr QuantiseCase quantiseCases[] =
{
    { major, 3, 5 }, { major, 7, 12 }, { major, 8, 14 }, { major, -1, -1 }, { major, -2, -3 }, { major, -7, -12 },
    { fifths, 2, 14 }, { fifths, 24, 168 }, { fifths, -24, -168 },
    { octaves, 1, 0 }, { octaves, 2, 0 }, { octaves, 3, 0 }, { octaves, 4, 0 }, { octaves, 5, 0 },
    { octaves, 6, 12 }, { octaves, -1, -12 }, { octaves, -7, -24 },
    { pentatonic, 5, 12 }, { pentatonic, -3, -7 },
    { major, 0, 0 }, { fifths, 0, 0 },
};

TEST (OmbrelleScaleTable, QuantisesStepCountsToSemitones)
{
    for (const auto& c : quantiseCases)
    {
        SK_ScaleTable table;
        table.select (c.scale);
        EXPECT_EQ (table.quantise (c.steps), c.semitones) << table.getName (c.scale) << " steps " << c.steps;
        // The raw count is kept, not the semitones, since another scale has to start from it.
        EXPECT_EQ (table.getLastStepCount(), c.steps);
    }
}

TEST (OmbrelleScaleTable, BypassPassesEveryStepCount)
{
    SK_ScaleTable table;
    table.select (bypass);

    for (int n = -24; n <= 24; ++n)
        EXPECT_EQ (table.quantise (n), n);
}

TEST (OmbrelleScaleTable, ScaleChangeRequantisesTheLastStepCount)
{
    SK_GrainPool pool;
    pool.setScale (major);
    pool.setPitch (2.0f);
    EXPECT_EQ (pool.getQuantisedPitch(), 4);

    // No new setPitch: the stored two steps become 2 + 1 = 3 semitones instead of 2 + 2 = 4.
    pool.setScale (minor);
    EXPECT_EQ (pool.getQuantisedPitch(), 3);
    EXPECT_FLOAT_EQ (pool.getPitchRatio(), std::pow (2.0f, 3.0f / 12.0f));
}

TEST (OmbrelleScaleTable, IndexOutsideTheTableIsAnEmptyEntry)
{
    SK_ScaleTable table;

    for (int i : { -1, 14, 100 })
    {
        const auto e = table.getEntry (i);
        EXPECT_TRUE (e.name.isEmpty());
        EXPECT_TRUE (e.steps.empty());
    }

    EXPECT_EQ (table.getEntry (0).name, "- Bypass -");
    EXPECT_EQ (table.getEntry (13).name, "Whole Tone");
    EXPECT_EQ (table.getEntry (5).steps, (std::vector<int> { 2, 2, 1, 2, 2, 2, 1 }));

    // A selection without steps transposes by nothing.
    table.select (14);
    EXPECT_EQ (table.quantise (5), 0);
}

TEST (OmbrelleScaleTable, EveryScaleCyclesAnOctaveOrItsInterval)
{
    // One entry per scale, so a scale added to the table needs its cycle here as well. Index 3
    // moves 7 semitones per step, 12 * 7 = 84.
    constexpr int cycleSemitones[] = { 12, 12, 12, 84, 60, 12, 12, 12, 12, 12, 12, 12, 12, 12 };

    SK_ScaleTable table;

    for (int s = 0; s < SK_ScaleTable::numScales; ++s)
    {
        table.select (s);
        const int c = (int) table.getEntry (s).steps.size();
        EXPECT_EQ (table.quantise (c), cycleSemitones[s]) << s;
        // Three whole cycles down must land exactly on a multiple, which catches rounding towards
        // zero for negative counts.
        EXPECT_EQ (table.quantise (-3 * c), -3 * cycleSemitones[s]) << s;
    }
}
}
