#pragma once

#include "MorrelNetworkMap.h"
#include "MorrelTrapezoidalNetwork.h"
#include "SK_CircuitFilter.h"

#include <array>
#include <limits>

// Bass/treble network of the preamp: a fifth-order circuit whose analog
// coefficients are quadratic polynomials in the treble term T and the bass
// term B. T and B glide every sample, so the coefficients are re-formed on
// every sample that moves them (polynomial evaluation only; the rate terms
// are set up in setSampleRate).
class MorrelToneCircuit
{
public:
    static constexpr int numCoefficients = MorrelTrapezoidalNetwork::numCoefficients;

    // Monomials in T and B, in table column order.
    static constexpr int numMonomials = 9;   // 1, B, B^2, T, TB, TB^2, T^2, T^2B, T^2B^2

    using AnalogTable = std::array<std::array<double, numMonomials>, numCoefficients>;
    static const AnalogTable denominator;   // row: power of s
    static const AnalogTable numerator;

    MorrelToneCircuit();

    // Rate clamped to [1, 192000] Hz; clears the states and T and B.
    void setSampleRate (double fs) noexcept;

    // Normalised controls; T and B glide to their targets from the next sample.
    void setControls (float bass, float treble) noexcept;

    inline float processSample (float x) noexcept
    {
        const double* c = advance();
        return (float) network.process ((double) x, c, c + numCoefficients, c[2 * numCoefficients]);
    }

    // True when the glide of T and B has come to rest: advance() then leaves
    // both (and the coefficients) as they are.
    inline bool glideSettled() const noexcept
    {
        return SK_CircuitFilter::glide * T + trebleIncrement == T && SK_CircuitFilter::glide * B + bassIncrement == B
               && T == coefficientsT && B == coefficientsB;
    }

    // One sample's glide of T and B; returns the coefficients for them
    // (D_0..D_5, N_0..N_5, loop gain), re-formed only when T or B moved.
    inline const double* advance() noexcept
    {
        T = SK_CircuitFilter::glide * T + trebleIncrement;
        B = SK_CircuitFilter::glide * B + bassIncrement;

        // Once the glide has settled T and B repeat exactly, and so would the
        // coefficients.
        if (T != coefficientsT || B != coefficientsB)
        {
            coefficientsAt (T, B, coefficients);
            coefficientsT = T;
            coefficientsB = B;
        }

        return coefficients;
    }

    // D_0..D_5, N_0..N_5 and the loop gain of D at T and B.
    static constexpr int numTerms = 2 * numCoefficients + 1;

    inline void coefficientsAt (double t, double b, double (&c)[numTerms]) const noexcept
    {
        const double b2 = b * b, t2 = t * t;
        const double mono[numMonomials] = { 1.0, b, b2, t, t * b, t * b2, t2, t2 * b, t2 * b2 };

        for (int k = 0; k < numTerms; ++k)
            c[k] = 0.0;
        for (int m = 0; m < numMonomials; ++m)
            for (int k = 0; k < numTerms; ++k)
                c[k] += weights[(size_t) m][(size_t) k] * mono[m];
    }

    double sampleRate = 44100.0;
    double circuitRate = 44100.0;
    double trebleIncrement = 0.0, bassIncrement = 0.0;
    double T = 0.0, B = 0.0;
    MorrelTrapezoidalNetwork network;

    // The step as a linear map at mapT, mapB (the vector path builds it once
    // the glide has settled).
    MorrelNetworkMap map;
    double mapT = std::numeric_limits<double>::quiet_NaN();
    double mapB = std::numeric_limits<double>::quiet_NaN();

private:
    double coefficients[numTerms] {};
    double coefficientsT = std::numeric_limits<double>::quiet_NaN();
    double coefficientsB = std::numeric_limits<double>::quiet_NaN();

    // weights[m]: monomial m's share of D_0..D_5, N_0..N_5 and the loop gain.
    std::array<std::array<double, numTerms>, numMonomials> weights {};
};
