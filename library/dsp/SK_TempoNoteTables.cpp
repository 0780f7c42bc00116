/*
 * Splits the division and note names into lists and fills the equal-tempered frequencies, where
 * entry 69 is 440 Hz and entry 57 is 220 Hz.
 */
#include "SK_TempoNoteTables.h"

#include <cmath>

SK_TempoNoteTables::SK_TempoNoteTables()
{
    // Token order must match tempoMultipliers: token 5, 1/16d, pairs with 0.375.
    tempoDivisionNames = juce::StringArray::fromTokens ("1/16|1/8|1/4|1/2|1/1|1/16d|1/8d|1/4d|1/2d|1/1d|1/16t|1/8t|1/4t|1/2t|1/1t", "|", {});
    rateDivisionNames = juce::StringArray::fromTokens ("1/32|1/16|1/8|1/4|1/2|1/1|2x|3x|4x|8x|16x|1/1d|1/2d|1/4d|1/8d|1/16d|1/32d|1/1t|1/2t|1/4t|1/8t|1/16t|1/32t", "|", {});
    noteNames = juce::StringArray::fromTokens ("C|Db|D|Eb|E|F|Gb|G|Ab|A|Bb|B", "|", {});

    for (int n = 0; n < numNoteFrequencies; ++n)
        noteFrequencies[(size_t) n] = (float) (440.0 * std::pow (2.0, (n - 69) / 12.0));
}
