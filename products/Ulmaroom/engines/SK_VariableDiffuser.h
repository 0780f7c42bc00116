#pragma once

#include "SK_DelayLine.h"
#include "SK_WholeAllpass.h"

#include <array>

// Two banks of four all-passes whose delays and coefficients are set at run
// time (100 ms buffers). processRight runs bank A, processLeft bank B.
class SK_VariableDiffuser
{
public:
    static constexpr int numStages = 4;

    SK_VariableDiffuser();

    // Resizes only when the rate changes; delay times are set again afterwards.
    void setSampleRate (double fs);
    void clear() noexcept;

    // The same delays for both banks; with roundToPrime each becomes the next
    // prime above its whole number of samples.
    void setDelayTimes (float ms1, float ms2, float ms3, float ms4, bool roundToPrime);
    void setCoefficients (float c1, float c2, float c3, float c4) noexcept;

    float processLeft (float x, float amount) noexcept  { return processBank (bankB, lengthsB, coefB, x, amount); }
    float processRight (float x, float amount) noexcept { return processBank (bankA, lengthsA, coefA, x, amount); }

    // processLeft and processRight over n samples in place: each stage over
    // the block in turn, with the same bits.
    void processLeftBlock (float* io, float amount, int n) noexcept  { processBankBlock (bankB, lengthsB, coefB, io, amount, n); }
    void processRightBlock (float* io, float amount, int n) noexcept { processBankBlock (bankA, lengthsA, coefA, io, amount, n); }

    // Smallest c above n with no divisor in 2..c/2 (1 for a negative n).
    static int nextPrimeAbove (int n) noexcept;

    double sampleRate = 44100.0;
    std::array<SK_SimpleDelay, numStages> bankA, bankB;
    std::array<float, numStages> lengthsA {}, lengthsB {};
    std::array<float, numStages> coefA {}, coefB {};

private:
    void resize (double fs);

    static constexpr int maxBlock = 256;
    static void processBankBlock (std::array<SK_SimpleDelay, numStages>& bank,
                                  const std::array<float, numStages>& lengths,
                                  const std::array<float, numStages>& coefs,
                                  float* io, float amount, int n) noexcept;

    static float processBank (std::array<SK_SimpleDelay, numStages>& bank,
                              const std::array<float, numStages>& lengths,
                              const std::array<float, numStages>& coefs,
                              float x, float amount) noexcept
    {
        float c = x;

        for (int k = 0; k < numStages; ++k)
            c = SK_WholeAllpass::step (bank[(size_t) k], c, (int) lengths[(size_t) k], coefs[(size_t) k]);

        return (1.0f - amount) * x + amount * c;
    }
};
