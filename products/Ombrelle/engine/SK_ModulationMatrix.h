#pragma once

#include "SK_ModSource.h"

#include <array>
#include <cstdint>

// The engine's modulation sources with the amount and destination each one
// carries. A destination's sum asks every source aimed at it for its value once.
class SK_ModulationMatrix
{
public:
    static constexpr int maxSources = 4;
    static constexpr int numDestinations = 18;

    enum Destination
    {
        position = 0, stretch, pitch, size, distance, filterFrequency, filterResonance,
        filterSaturation, feedback, smear, grainVolume, blend, chordDecay, chordTune,
        chordGain, chordMix, reverbDecay, reverbMix
    };

    struct Slot
    {
        sonderik::SK_ModSource* source = nullptr;
        float amount = 0.0f;
        int destination = 0;
    };

    // Returns the slot index, or -1 when the list is full.
    int addSource (sonderik::SK_ModSource& source) noexcept;

    // Advances every source by a number of samples.
    void advance (float samples);

    // clamp(sum of value * amount over the sources aimed at it, -1, 1); 0 when none.
    float getModulation (int destination);

    // getModulation for each destination whose bit is set in `wanted`, each
    // source read once; a source aimed elsewhere is not read at all (a random
    // source steps on every read), and those destinations give 0.
    void getModulations (std::array<float, numDestinations>& out, uint32_t wanted);

    void setAmount (int slot, float amount) noexcept;
    void setDestination (int slot, int destination) noexcept;

    int getNumSources() const noexcept { return numSources; }
    const Slot& getSlot (int slot) const noexcept { return slots[(size_t) slot]; }

private:
    std::array<Slot, maxSources> slots {};
    int numSources = 0;
};
