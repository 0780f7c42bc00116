/*
 * Tabulates the circuit's coefficients as polynomials in T and B and turns them, for a given rate,
 * into one row of weights per monomial. After that, the coefficients at some T and B are just a
 * weighted sum of rows, with no rate terms left to compute. setControls only sets the glide
 * increments; T and B themselves move in advance, one step per sample.
 */
#include "MorrelToneCircuit.h"
#include "MorrelCircuit.h"

#include <algorithm>

// Columns: 1, B, B^2, T, TB, TB^2, T^2, T^2B, T^2B^2.
const MorrelToneCircuit::AnalogTable MorrelToneCircuit::denominator {{
    {{ 3.76914113536e-12, -1.91505035073e-25, 0, 0, 0, 0, 0, 0, 0 }},
    {{ 4.5175791137e-13, 3.591991502e-14, 2.01405845386e-26, -7.97173350129e-15, 4.05033149179e-28, 0, 0, 0, 0 }},
    {{ 1.38365599642e-15, 8.25703621597e-15, -7.77573439311e-15, -9.32757479267e-16, -3.39241547888e-17, -4.26184880303e-29, -2.081508192e-18, 1.05758655619e-31, 0 }},
    {{ 5.96756900396e-19, 1.93284315851e-17, -1.86570720663e-17, -2.12992407255e-19, -1.26048136916e-17, 1.21151837083e-17, -2.42912006007e-19, -1.10319934176e-20, -1.10729312433e-32 }},
    {{ 1.51900058559e-23, 6.24575425612e-21, -6.22862510058e-21, 1.15636106099e-22, -1.2476851514e-21, 1.3780833136e-21, -1.17397062029e-22, -3.29003184828e-21, 3.15764792727e-21 }},
    {{ 0, 1.51900058559e-25, -1.51900058559e-25, 0, 1.15636106099e-24, -1.15636106099e-24, 0, -1.17397062029e-24, 1.17397062029e-24 }},
}};

// Row 0 is zero in every column, so N_0 vanishes at any T and B and the network blocks DC.
const MorrelToneCircuit::AnalogTable MorrelToneCircuit::numerator {{
    {{ 0, 0, 0, 0, 0, 0, 0, 0, 0 }},
    {{ 3.76914113536e-15, 3.76914113536e-13, 0, 0, 0, 0, 0, 0, 0 }},
    {{ 3.77629873438e-17, 2.87031404881e-15, -1.94864596698e-15, -7.97173350129e-18, -7.97173350129e-16, 0, 0, 0, 0 }},
    {{ 7.30651005557e-20, 5.07004039893e-18, -4.97983562848e-18, -6.16834137618e-20, -4.03458289982e-18, 4.16301638401e-18, -2.081508192e-21, -2.081508192e-19, 0 }},
    {{ 1.2072331212e-23, 1.00620147632e-21, -9.92587996439e-22, -2.28924270957e-24, 7.61411533619e-23, -7.87226398216e-23, -9.78308850242e-24, -9.89340843659e-22, 9.78308850242e-22 }},
    {{ 0, 1.2072331212e-25, -1.2072331212e-25, 0, -2.28924270957e-26, 2.28924270957e-26, 0, -9.78308850242e-26, 9.78308850242e-26 }},
}};

MorrelToneCircuit::MorrelToneCircuit()
{
    setSampleRate (44100.0);
}

void MorrelToneCircuit::setSampleRate (double fs) noexcept
{
    sampleRate = fs;
    circuitRate = SK_CircuitFilter::clampRate (fs);
    network.setRate (circuitRate);

    // The loop gain is linear in the D_j, so each monomial carries its share.
    for (int m = 0; m < numMonomials; ++m)
    {
        double d[numCoefficients];
        for (int j = 0; j < numCoefficients; ++j)
        {
            d[j] = denominator[(size_t) j][(size_t) m];
            // Row layout: 0 to 5 hold D, 6 to 11 hold N and 12 the loop gain, the order in which
            // processSample indexes the result.
            weights[(size_t) m][(size_t) j] = d[j];
            weights[(size_t) m][(size_t) (j + numCoefficients)] = numerator[(size_t) j][(size_t) m];
        }
        weights[(size_t) m][2 * numCoefficients] = network.loopGain (d);
    }

    // The increments are kept, so T and B glide from zero back to the targets set before.
    T = B = 0.0;
    // NaN equals nothing, so the next advance re-forms the coefficients even if T and B are still
    // zero. The map's marks are voided too, since its step depends on the rate.
    coefficientsT = coefficientsB = std::numeric_limits<double>::quiet_NaN();
    mapT = mapB = std::numeric_limits<double>::quiet_NaN();
}

void MorrelToneCircuit::setControls (float bass, float treble) noexcept
{
    // T runs against the control: a taper value of 0.25 gives 0.75. The limit of 0.999 keeps the
    // target at about 0.001 or more.
    const double trebleTarget = 1.0 - (double) std::min (0.999f, morrel::taperR81 (treble));
    const double bassTarget = (double) morrel::taperR81 (bass);

    // T = glide * T + increment rests at increment / (1 - glide), so scaling by the complement
    // makes the target the resting point.
    trebleIncrement = trebleTarget * SK_CircuitFilter::glideComplement;
    bassIncrement = bassTarget * SK_CircuitFilter::glideComplement;
}
