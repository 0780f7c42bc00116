/*
 * Turns a signed count of scale degrees into semitones using a fixed table of interval patterns.
 * The selected index is stored unchecked and tested at each use, so one outside the table yields
 * no shift. quantise records the count before transposing it, which lets a caller transpose
 * getLastStepCount() again after selecting another scale.
 */
#include "SK_ScaleTable.h"

#include <cstdlib>

namespace
{
struct ScaleRow
{
    const char* name;
    int count;
    int steps[SK_ScaleTable::maxSteps];
};

// A row's position is its scale index, so reordering rows changes what an existing selection
// means.
constexpr ScaleRow scaleRows[SK_ScaleTable::numScales] =
{
    { "- Bypass -",   12, { 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1 } },
    { "Augmented",     6, { 3, 1, 3, 1, 3, 1 } },
    { "Blues",         6, { 3, 2, 1, 1, 3, 2 } },
    { "Fifths",       12, { 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7 } },
    { "Fourths",      12, { 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5 } },
    { "Major",         7, { 2, 2, 1, 2, 2, 2, 1 } },
    { "Minor",         7, { 2, 1, 2, 2, 1, 2, 2 } },
    { "Minor Harm.",   7, { 2, 1, 2, 2, 1, 3, 1 } },
    { "Minor Mel. A",  7, { 2, 1, 2, 2, 2, 2, 1 } },
    { "Minor Mel. B",  7, { 2, 2, 1, 2, 2, 1, 2 } },
    { "Octaves",       6, { 0, 0, 0, 0, 0, 12 } },
    { "Pentatonic",    5, { 3, 2, 2, 3, 2 } },
    { "Tritone",       6, { 1, 3, 2, 1, 3, 2 } },
    { "Whole Tone",    6, { 2, 2, 2, 2, 2, 2 } },
};

bool isInTable (int index) noexcept
{
    return index >= 0 && index < SK_ScaleTable::numScales;
}
}

SK_ScaleTable::Entry SK_ScaleTable::getEntry (int index) const
{
    if (! isInTable (index))
        return {};

    const auto& row = scaleRows[index];
    return { row.name, std::vector<int> (row.steps, row.steps + row.count) };
}

juce::String SK_ScaleTable::getName (int index) const
{
    return isInTable (index) ? juce::String (scaleRows[index].name) : juce::String();
}

int SK_ScaleTable::quantise (int n) noexcept
{
    lastStepCount = n;
    return transpose (n);
}

// In Major, n = 9 is one cycle of 12 plus 2 + 2, giving 16; n = -3 takes 1 + 2 + 2 from the end,
// giving -5.
int SK_ScaleTable::transpose (int n) const noexcept
{
    if (n == 0 || ! isInTable (selected))
        return 0;

    const auto& row = scaleRows[selected];
    const int c = row.count;
    // Widened before taking the magnitude, since the lowest int has no positive int counterpart.
    const long long walk = std::llabs ((long long) n);

    // Whole cycles at once, then the remaining degrees one by one.
    long long cycle = 0;
    for (int d = 0; d < c; ++d)
        cycle += row.steps[d];

    long long sum = (walk / c) * cycle;
    const int rest = (int) (walk % c);

    for (int i = 0; i < rest; ++i)
        sum += row.steps[n > 0 ? i : c - 1 - i];

    // Far beyond any pitch range; keep the result representable.
    sum = juce::jmin (sum, (long long) std::numeric_limits<int>::max());
    return n > 0 ? (int) sum : (int) -sum;
}
