/*
 * Runs a plate reverb over a block, with one call at fixed gains when neither the modulation nor
 * the mix changes, and with the per-frame step otherwise. Null buffers or an empty count leave the
 * plate untouched.
 */
#include "SK_PlateFrameBlock.h"
#include "SK_Denormals.h"
#include "SK_SmootherSettled.h"

#include <cstring>

namespace
{
// Compares bits, not values: identical NaNs count as the same, 0 and -0 do not.
bool sameBits (const float* x, int count) noexcept
{
    for (int i = 1; i < count; ++i)
        if (std::memcmp (x + i, x, sizeof (float)) != 0)
            return false;

    return true;
}
}

void SK_PlateFrameBlock::process (SK_PlateReverb& plate, float* left, float* right, const float* mix, int count) noexcept
{
    if (left == nullptr || right == nullptr || mix == nullptr || count <= 0)
        return;

    if (skIsSettled (plate.decayModulation) && skIsSettled (plate.mixModulation) && sameBits (mix, count))
    {
        // the frame step's gains and mix, as its ticks of settled smoothers give them
        const float sd = plate.decayModulation.value;
        const float m = juce::jlimit (0.0f, 1.0f, skFiniteOrZero (plate.mixModulation.value + mix[0]));
        const float storedL = plate.decayL, storedR = plate.decayR;

        plate.decayL = juce::jlimit (0.0f, SK_PlateReverb::maxModulatedGain, storedL + sd);
        plate.decayR = juce::jlimit (0.0f, SK_PlateReverb::maxModulatedGain, storedR + sd);
        plate.processBlock (left, right, m, count);
        // The unmodulated gains go back, or the offset would add up from block to block.
        plate.decayL = storedL;
        plate.decayR = storedR;
        return;
    }

    for (int i = 0; i < count; ++i)
        plate.processFrame (left[i], right[i], mix[i]);
}
