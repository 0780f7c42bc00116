#pragma once

#include <juce_core/juce_core.h>

#include <array>

// Note-value lists of the tempo-synchronised controls and the MIDI note
// frequencies. Owners read the members directly; entry k of a multiplier list
// belongs to entry k of the matching name list.
class SK_TempoNoteTables
{
public:
    static constexpr int numTempoDivisions = 15;
    static constexpr int numRateDivisions = 23;
    static constexpr int numNoteFrequencies = 127;

    SK_TempoNoteTables();
    ~SK_TempoNoteTables() = default;

    // Beat lengths in quarter notes. The triplet entries are the three-decimal
    // values the saved sessions were made with, not exact thirds.
    std::array<float, numTempoDivisions> tempoMultipliers {{
        0.25f, 0.5f, 1.0f, 2.0f, 4.0f,             // 1/16 .. 1/1
        0.375f, 0.75f, 1.5f, 3.0f, 6.0f,           // dotted
        0.166f, 0.333f, 0.666f, 1.333f, 1.666f     // triplets
    }};

    std::array<float, numRateDivisions> rateMultipliers {{
        0.125f, 0.25f, 0.5f, 1.0f, 2.0f, 4.0f,     // 1/32 .. 1/1
        8.0f, 12.0f, 16.0f, 32.0f, 64.0f,          // 2x .. 16x
        6.0f, 3.0f, 1.5f, 0.75f, 0.375f, 0.1875f,  // dotted
        1.666f, 1.333f, 0.666f, 0.333f, 0.1666f, 0.08333f  // triplets
    }};

    juce::StringArray tempoDivisionNames;
    juce::StringArray rateDivisionNames;
    juce::StringArray noteNames;

    std::array<float, numNoteFrequencies> noteFrequencies {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SK_TempoNoteTables)
};
