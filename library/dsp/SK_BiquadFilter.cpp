/*
 * Designs the filter's coefficients from its stored type, frequency, q and gain, and evaluates the
 * resulting response. Each setter stores its values and redesigns at once through
 * updateCoefficients, which works in locals and commits at the end. The delay state z1 and z2 is
 * left alone, so a running filter carries its state across a change.
 */
#include "SK_BiquadFilter.h"

#include <cmath>

void SK_BiquadFilter::setParameters (int newType, double newFrequency, double newQ, double newGainDb) noexcept
{
    // The type is stored even when out of range; later setters then change no coefficients until a
    // valid type arrives.
    type = newType;
    frequency = newFrequency;
    q = newQ;
    gainDb = newGainDb;
    updateCoefficients();
}

void SK_BiquadFilter::setFrequency (double newFrequency) noexcept
{
    frequency = newFrequency;
    updateCoefficients();
}

void SK_BiquadFilter::setGainDb (double newGainDb) noexcept
{
    gainDb = newGainDb;
    updateCoefficients();
}

void SK_BiquadFilter::updateCoefficients() noexcept
{
    if (type < 0 || type >= numTypes)
        return;

    // The absolute value makes V at least 1 for boost and cut alike: +20 dB and -20 dB both give
    // 10, and cut picks the formula.
    const double V = std::pow (10.0, std::abs (gainDb) / 20.0);
    // Bilinear prewarping puts the design frequency exactly where asked; 0.25, a quarter of the
    // sample rate, gives K = 1.
    const double K = std::tan (3.141592653589793 * frequency);
    const double Q = q;
    const double KK = K * K;
    const double sqrt2 = 1.4142135623730951;
    const double sqrt2V = std::sqrt (2.0 * V);
    const bool cut = gainDb < 0.0;
    double n = 0.0, c0 = 1.0, c1 = 0.0, c2 = 0.0, d1 = 0.0, d2 = 0.0;

    switch (type)
    {
        // With K = 1 and Q = 0.707, n is about 0.293, c0 0.293, c1 0.586, d1 0 and d2 0.172: the
        // numerator sum equals 1 + d1 + d2, so the gain at 0 Hz is 1.
        case lowpass:
            n = 1.0 / (1.0 + K / Q + KK);
            c0 = KK * n; c1 = 2.0 * c0; c2 = c0;
            d1 = 2.0 * (KK - 1.0) * n; d2 = (1.0 - K / Q + KK) * n;
            break;

        case highpass:
            n = 1.0 / (1.0 + K / Q + KK);
            c0 = n; c1 = -2.0 * c0; c2 = c0;
            d1 = 2.0 * (KK - 1.0) * n; d2 = (1.0 - K / Q + KK) * n;
            break;

        case bandpass:
            n = 1.0 / (1.0 + K / Q + KK);
            c0 = K / Q * n; c1 = 0.0; c2 = -c0;
            d1 = 2.0 * (KK - 1.0) * n; d2 = (1.0 - K / Q + KK) * n;
            break;

        case notch:
            n = 1.0 / (1.0 + K / Q + KK);
            c0 = (1.0 + KK) * n; c1 = 2.0 * (KK - 1.0) * n; c2 = c0;
            d1 = c1; d2 = (1.0 - K / Q + KK) * n;
            break;

        case peak:
            if (! cut)
            {
                n = 1.0 / (1.0 + K / Q + KK);
                c0 = (1.0 + V * K / Q + KK) * n; c1 = 2.0 * (KK - 1.0) * n; c2 = (1.0 - V * K / Q + KK) * n;
                d1 = c1; d2 = (1.0 - K / Q + KK) * n;
            }
            else
            {
                // V moves to the denominator, making a cut the exact inverse of the boost by the
                // same number of decibels.
                n = 1.0 / (1.0 + V * K / Q + KK);
                c0 = (1.0 + K / Q + KK) * n; c1 = 2.0 * (KK - 1.0) * n; c2 = (1.0 - K / Q + KK) * n;
                d1 = c1; d2 = (1.0 - V * K / Q + KK) * n;
            }
            break;

        case lowShelf:
            if (! cut)
            {
                // The shelves ignore q and use a fixed sqrt2 damping. Here the gain is V at 0 Hz
                // and 1 at Nyquist; the high shelf has them the other way round.
                n = 1.0 / (1.0 + sqrt2 * K + KK);
                c0 = (1.0 + sqrt2V * K + V * KK) * n; c1 = 2.0 * (V * KK - 1.0) * n; c2 = (1.0 - sqrt2V * K + V * KK) * n;
                d1 = 2.0 * (KK - 1.0) * n; d2 = (1.0 - sqrt2 * K + KK) * n;
            }
            else
            {
                n = 1.0 / (1.0 + sqrt2V * K + V * KK);
                c0 = (1.0 + sqrt2 * K + KK) * n; c1 = 2.0 * (KK - 1.0) * n; c2 = (1.0 - sqrt2 * K + KK) * n;
                d1 = 2.0 * (V * KK - 1.0) * n; d2 = (1.0 - sqrt2V * K + V * KK) * n;
            }
            break;

        case highShelf:
            if (! cut)
            {
                n = 1.0 / (1.0 + sqrt2 * K + KK);
                c0 = (V + sqrt2V * K + KK) * n; c1 = 2.0 * (KK - V) * n; c2 = (V - sqrt2V * K + KK) * n;
                d1 = 2.0 * (KK - 1.0) * n; d2 = (1.0 - sqrt2 * K + KK) * n;
            }
            else
            {
                n = 1.0 / (V + sqrt2V * K + KK);
                c0 = (1.0 + sqrt2 * K + KK) * n; c1 = 2.0 * (KK - 1.0) * n; c2 = (1.0 - sqrt2 * K + KK) * n;
                d1 = 2.0 * (KK - V) * n; d2 = (V - sqrt2V * K + KK) * n;
            }
            break;

        default:
            return;
    }

    // A degenerate design (q of 0, frequency at Nyquist) keeps the old one.
    if (! (std::isfinite (c0) && std::isfinite (c1) && std::isfinite (c2) && std::isfinite (d1) && std::isfinite (d2)))
        return;

    // All five are assigned together after the check, so a rejected design never leaves a mixture
    // of old and new coefficients.
    a0 = c0; a1 = c1; a2 = c2;
    b1 = d1; b2 = d2;
}

// Returns linear gain, not decibels; at 0 it reduces to |a0 + a1 + a2| / |1 + b1 + b2|.
double SK_BiquadFilter::magnitudeAt (double normalisedFrequency) const noexcept
{
    const double w = 2.0 * 3.141592653589793 * normalisedFrequency;
    return std::sqrt (squaredMagnitude (std::cos (w), std::sin (w), std::cos (2.0 * w), std::sin (2.0 * w)));
}
