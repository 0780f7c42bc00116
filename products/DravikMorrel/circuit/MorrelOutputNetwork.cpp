/*
 * Holds the fixed analog coefficients and, at each rate change, derives the step size, the loop
 * gain and the linear map in that order, since each one uses the one before.
 */
#include "MorrelOutputNetwork.h"
#include "SK_CircuitFilter.h"

const double MorrelOutputNetwork::denominator[numCoefficients] {
    6.03190778337e-14, 6.00622389119e-15, 1.22717692692e-16, 5.61262365948e-19, 6.36588989157e-22, 1.15951127063e-25
};

const double MorrelOutputNetwork::numerator[numCoefficients] {
    0.0, 0.0, -6.15248441419e-16, -3.13222981526e-18, -3.48866354058e-21, -2.6194171631e-25
};

MorrelOutputNetwork::MorrelOutputNetwork()
{
    setSampleRate (44100.0);
}

void MorrelOutputNetwork::setSampleRate (double fs) noexcept
{
    circuitRate = SK_CircuitFilter::clampRate (fs);
    network.setRate (circuitRate);
    loopGain = network.loopGain (denominator);
    // The map takes the reciprocal; processSample passes loopGain itself.
    map.build (network, denominator, numerator, 1.0 / loopGain);
}
