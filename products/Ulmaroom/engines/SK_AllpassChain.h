#pragma once

#include "SK_DelayLine.h"

#include <array>

// Fifty all-passes (coefficient 0.618) with descending prime delays around
// 5 and 6 ms: a dispersion chain. Only the left input runs through it; the
// result is blended into both channels.
class SK_AllpassChain
{
public:
    static constexpr int numStages = 25;   // per bank

    SK_AllpassChain();

    // Always re-derives the lengths and clears the 10 ms buffers.
    void setSampleRate (double fs);
    void clear() noexcept;

    void process (float* left, float* right, float amount, int count) noexcept;

    // The prime after seed = nextPrimeAbove (start), the seed, then the primes
    // below it in descending order, then 1s.
    static std::array<int, numStages> primeLengths (int start) noexcept;

    double sampleRate = 44100.0;
    int seed = 0;
    std::array<int, numStages> lengthsA {}, lengthsB {};
    std::array<SK_SimpleDelay, numStages> stagesA, stagesB;
};
