#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// Pitch quantiser: "Pitch" counts scale degrees; a scale turns that count into
// semitones by walking its intervals from degree 0 (up for positive counts,
// down from the last interval for negative ones). Degree 0 is always unshifted.
class SK_ScaleTable
{
public:
    static constexpr int numScales = 14;
    static constexpr int maxSteps = 12;

    struct Entry
    {
        juce::String name;
        std::vector<int> steps;
    };

    SK_ScaleTable() = default;

    // A copy of entry i; outside the table an entry with no name and no steps.
    Entry getEntry (int index) const;
    juce::String getName (int index) const;

    // Remembers n as the last step count, then transposes it.
    int quantise (int n) noexcept;

    // The transposition of n under the selected scale, remembering nothing, so
    // that modulation never replaces the step count a scale change re-tunes.
    // A selection outside the table has no steps and transposes by 0.
    int transpose (int n) const noexcept;

    void select (int index) noexcept          { selected = index; }
    int getSelected() const noexcept           { return selected; }
    int getLastStepCount() const noexcept      { return lastStepCount; }

private:
    int lastStepCount = 0;
    int selected = 0;
};
