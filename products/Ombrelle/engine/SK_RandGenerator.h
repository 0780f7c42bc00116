#pragma once

#include "SK_ModSource.h"

// Random modulation source: every read draws a new value from the 48-bit LCG
// (seed * 25214903917 + 11) and scales it to (maximum - minimum) * [-1, 1).
// Advancing does nothing, so one value is drawn per query.
class SK_RandGenerator : public sonderik::SK_ModSource
{
public:
    // Seeded from the clock (seconds * 1000 + milliseconds).
    SK_RandGenerator();
    ~SK_RandGenerator() override = default;

    void tickScaled (float) override {}
    void tick() override {}
    float getValue() override;

    void setName (const juce::String& newName) { name = newName; }

    // Tests and reproducible renders fix the sequence here.
    void setSeed (juce::int64 seed) noexcept { random.setSeed (seed); }

    juce::Random random;
    float minimum = 0.0f;
    float maximum = 1.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SK_RandGenerator)
};
