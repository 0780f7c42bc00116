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
            if (std::isfinite (v))
                sum += v;
        }
    }

    return juce::jlimit (-1.0f, 1.0f, sum);
}

void SK_ModulationMatrix::getModulations (std::array<float, numDestinations>& out, uint32_t wanted)
{
    std::array<float, numDestinations> sum {};

    // In source order, as getModulation sums them.
    for (int i = 0; i < numSources; ++i)
    {
        const auto& slot = slots[(size_t) i];

        if (slot.destination >= 0 && slot.destination < numDestinations && (wanted >> slot.destination & 1u) != 0)
        {
            const float v = slot.source->getValue() * slot.amount;
            if (std::isfinite (v))
                sum[(size_t) slot.destination] += v;
        }
    }

    for (int d = 0; d < numDestinations; ++d)
        out[(size_t) d] = (wanted >> d & 1u) != 0 ? juce::jlimit (-1.0f, 1.0f, sum[(size_t) d]) : 0.0f;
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
