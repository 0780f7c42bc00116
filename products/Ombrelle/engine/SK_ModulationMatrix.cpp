/*
 * Combines up to four modulation sources into one clamped value per destination. Sources are held
 * by address and not owned, so they must outlive their use here. advance moves them in time, and
 * the getters read, scale and sum them; a read can itself step a source, so asking twice may give
 * different sums.
 */
#include "SK_ModulationMatrix.h"

#include <cmath>

int SK_ModulationMatrix::addSource (sonderik::SK_ModSource& source) noexcept
{
    if (numSources >= maxSources)
        return -1;

    slots[(size_t) numSources].source = &source;
    return numSources++;
}

void SK_ModulationMatrix::advance (float samples)
{
    for (int i = 0; i < numSources; ++i)
        slots[(size_t) i].source->tickScaled (samples);
}

float SK_ModulationMatrix::getModulation (int destination)
{
    float sum = 0.0f;

    for (int i = 0; i < numSources; ++i)
    {
        const auto& slot = slots[(size_t) i];

        if (slot.destination == destination)
        {
            const float v = slot.source->getValue() * slot.amount;
            // A NaN or infinite product is left out instead of spoiling the whole sum.
            if (std::isfinite (v))
                sum += v;
        }
    }

    // Clamped once at the end: 0.8 + 0.7 - 0.6 gives 0.9, where clamping after each addition would
    // give 0.4.
    return juce::jlimit (-1.0f, 1.0f, sum);
}

void SK_ModulationMatrix::getModulations (std::array<float, numDestinations>& out, uint32_t wanted)
{
    std::array<float, numDestinations> sum {};
    uint32_t aimed = 0;

    // In source order, as getModulation sums them.
    for (int i = 0; i < numSources; ++i)
    {
        const auto& slot = slots[(size_t) i];

        // The range test comes first because setDestination stores any number, and shifting by a
        // negative count is undefined.
        if (slot.destination >= 0 && slot.destination < numDestinations && (wanted >> slot.destination & 1u) != 0)
        {
            aimed |= 1u << slot.destination;
            const float v = slot.source->getValue() * slot.amount;
            if (std::isfinite (v))
                sum[(size_t) slot.destination] += v;
        }
    }

    // Destinations no source is aimed at give 0, wanted or not.
    out.fill (0.0f);

    // m & (m - 1) clears the lowest set bit, so binary 10100 visits destinations 2 and 4.
    for (uint32_t m = aimed; m != 0; m &= m - 1)
    {
        const auto d = (size_t) __builtin_ctz (m);
        out[d] = juce::jlimit (-1.0f, 1.0f, sum[d]);
    }
}

void SK_ModulationMatrix::setAmount (int slot, float amount) noexcept
{
    if (slot >= 0 && slot < numSources && std::isfinite (amount))
        slots[(size_t) slot].amount = juce::jlimit (-1.0f, 1.0f, amount);
}

void SK_ModulationMatrix::setDestination (int slot, int destination) noexcept
{
    if (slot >= 0 && slot < numSources)
        slots[(size_t) slot].destination = destination;
}
