/*
 * Each input sample runs through both all-pass chains; their outputs, weighted by the oscillator's
 * cosine and sine, are added and subtracted to give the two sidebands.
 */
#include "SK_FrequencyShifter.h"
#include "SK_Denormals.h"

namespace
{
float runChain (SK_FrequencyShifter::Stage* stages, const std::array<float, 4>& k, float x) noexcept
{
    for (int n = 0; n < 4; ++n)
    {
        auto& s = stages[n];
        // Needs x2 and y2 from two samples back, so it must precede the shifts below.
        const float y = skFlushTinyOrInvalid (k[(size_t) n] * (x + s.y2) - s.x2);
        s.x2 = s.x1; s.x1 = x;
        s.y2 = s.y1; s.y1 = y;
        x = y;
    }

    return x;
}
}

SK_FrequencyShifter::SK_FrequencyShifter()
{
    oscillator.frequency = 1.0f;
    oscillator.increment = (float) oscillator.tableSize / (float) oscillator.sampleRate;
}

void SK_FrequencyShifter::processSample (float x) noexcept
{
    // the chains recirculate: keep NaN and Inf out of them
    x = skFiniteOrZero (x);

    oscillator.tickThree();
    const float s = (float) oscillator.sineOut;
    const float c = (float) oscillator.cosineOut;

    outA = runChain (stages.data(), coefficientsA, x);
    // Chain B takes the previous sample, so delayedInput is updated only afterwards.
    outB = runChain (stages.data() + 4, coefficientsB, delayedInput);
    delayedInput = x;
    lastInput = x;

    sumOut = c * outA + s * outB;
    differenceOut = c * outA - s * outB;
    // The sine terms cancel, leaving c * outA up to rounding.
    meanOut = (sumOut + differenceOut) * 0.5f;
}
