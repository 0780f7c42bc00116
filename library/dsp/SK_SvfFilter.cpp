/*
 * Turns a response type, cutoff, q and gain into the loop coefficients a1 to a3 and the output
 * weights m0 to m2 that processSample reads. Each setter stores its arguments and then redoes the
 * whole design. prepare designs nothing, so a setter has to follow it before a new rate shapes the
 * sound.
 */
#include "SK_SvfFilter.h"

#include <cmath>

void SK_SvfFilter::prepare (double newRate) noexcept
{
    if (newRate > 0.0 && std::isfinite (newRate))
        sampleRate = newRate;

    cutoffCap = sampleRate * (double) 0.43f;
    type = 0;
    reset();
}

void SK_SvfFilter::reset() noexcept
{
    ic1eq = ic2eq = 0.0;
    bandOutput = lowOutput = 0.0;
}

double SK_SvfFilter::clampCutoff (double hz) const noexcept
{
    // From 44100 Hz upwards the limit is a flat 19000 Hz; below that it follows the rate, so 32000
    // Hz gives about 13760 Hz. This keeps the tangent in the design short of its pole at half the
    // rate.
    const double cap = sampleRate < 44100.0 ? cutoffCap : 19000.0;
    const double fc = hz < 1.0 ? 1.0 : (hz < cap ? hz : cap);   // NaN falls to the cap
    return (double) (float) fc;
}

void SK_SvfFilter::setParameters (int newType, double cutoffHz, double newQ, double newGainDb) noexcept
{
    type = newType;
    q = newQ;
    gainDb = newGainDb;
    cutoff = clampCutoff (cutoffHz);
    updateCoefficients();
}

void SK_SvfFilter::setCutoff (double cutoffHz) noexcept
{
    cutoff = clampCutoff (cutoffHz);
    updateCoefficients();
}

void SK_SvfFilter::setGainDb (double newGainDb) noexcept
{
    gainDb = newGainDb;
    updateCoefficients();
}

void SK_SvfFilter::updateCoefficients() noexcept
{
    if (type < 0 || type >= numTypes)
        return;

    // A zero or negative q would make the damping infinite.
    const double qq = q > 1.0e-6 ? q : 1.0e-6;
    // Dividing by 40 makes A the square root of the linear gain: 12 dB gives A of about 2 and A *
    // A of about 4. In the bell, band is x / k at the centre, so the output there is 1 + (A * A -
    // 1) = A * A.
    const double A = std::pow (10.0, gainDb / 40.0);
    const double t = std::tan (3.141592653589793 * cutoff / sampleRate);

    // Leaves the previous coefficients in force, as the members are assigned only after the
    // switch.
    if (! std::isfinite (A) || ! std::isfinite (t))
        return;

    double g = t, k = 1.0 / qq;
    double w0 = 0.0, w1 = 0.0, w2 = 0.0;

    switch (type)
    {
        case lowpass:          w0 = 0.0; w1 = 0.0; w2 = 1.0; break;
        case highpass:         w0 = 1.0; w1 = -k; w2 = -1.0; break;
        case bandpass:         w0 = 0.0; w1 = 1.0; w2 = 0.0; break;
        case notch:            w0 = 1.0; w1 = -k; w2 = 0.0; break;
        case peak:             k = 1.0 / (A * qq); w0 = 1.0; w1 = -k; w2 = -2.0; break;
        case allpass:          w0 = 1.0; w1 = -2.0 * k; w2 = 0.0; break;
        case bell:             k = 1.0 / (A * qq); w0 = 1.0; w1 = k * (A * A - 1.0); w2 = 0.0; break;
        case lowShelf:         g = t / std::sqrt (A); w0 = 1.0; w1 = k * (A - 1.0); w2 = A * A - 1.0; break;
        case highShelf:        g = t * std::sqrt (A); w0 = A * A; w1 = k * (1.0 - A) * A; w2 = 1.0 - A * A; break;
        case lowpassFixed:     k = 2.0; w0 = 0.0; w1 = 0.0; w2 = 1.0; break;
        case highpassFixed:    k = 2.0; w0 = 1.0; w1 = -2.0; w2 = -1.0; break;
        case highpassShifted:  g = t * std::sqrt (A); w0 = 1.0; w1 = -k; w2 = -1.0; break;
        default:               return;
    }

    a1 = 1.0 / (1.0 + g * (g + k));
    a2 = a1 * g;
    a3 = a2 * g;
    m0 = w0;
    m1 = w1;
    m2 = w2;
}
