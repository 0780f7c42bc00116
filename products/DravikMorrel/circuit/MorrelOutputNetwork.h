#pragma once

#include "MorrelNetworkMap.h"
#include "MorrelTrapezoidalNetwork.h"

// Fixed fifth-order network after the preamp's make-up amplifier: a double
// zero at DC and an inverting numerator.
class MorrelOutputNetwork
{
public:
    static constexpr int numCoefficients = MorrelTrapezoidalNetwork::numCoefficients;

    // Analog prototype, index: power of s.
    static const double denominator[numCoefficients];
    static const double numerator[numCoefficients];

    MorrelOutputNetwork();

    // Rate clamped to [1, 192000] Hz; clears the states.
    void setSampleRate (double fs) noexcept;

    inline double processSample (double x) noexcept
    {
        return network.process (x, denominator, numerator, loopGain);
    }

    double circuitRate = 44100.0;
    double loopGain = 1.0;
    MorrelTrapezoidalNetwork network;
    MorrelNetworkMap map;   // the step as a linear map, for the vector path
};
