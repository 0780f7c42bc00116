/*
 * Seeds a random sequence from the clock and turns each read into a fresh scaled value.
 */
#include "SK_RandGenerator.h"

SK_RandGenerator::SK_RandGenerator()
{
    const auto now = juce::Time::getCurrentTime();
    random.setSeed ((juce::int64) now.getSeconds() * 1000 + now.getMilliseconds());
}

float SK_RandGenerator::getValue()
{
    // juce::Random::nextInt is the 48-bit LCG step returning seed >> 16.
    const auto bits = (juce::uint32) random.nextInt();
    float x = (float) bits / 4294967296.0f;

    // Draws of 4294967168 and up round to 4294967296.0f, which makes x exactly 1.
    if (x >= 1.0f)
        x = 0.9999999f;

    return (maximum - minimum) * (2.0f * x - 1.0f);
}
