#pragma once

#include "DspTestSignals.h"

#include <cmath>
#include <cstdint>

// Signals and measurements shared by the circuit tests.
namespace morreltest
{
using dsptest::db;
using dsptest::measureGain;
using dsptest::measureResponse;
using dsptest::pi;

// Repeatable white noise in [-amplitude, amplitude).
class Noise
{
public:
    explicit Noise (float amplitudeIn = 1.0f, uint32_t seedIn = 1u) : amplitude (amplitudeIn), seed (seedIn) {}

    float next() noexcept
    {
        seed = seed * 1664525u + 1013904223u;
        return amplitude * ((float) (seed >> 8) / 8388608.0f - 1.0f);
    }

private:
    float amplitude;
    uint32_t seed;
};

// Magnitude in dB of a one-pole-like process at hz, measured with a sine.
template <typename Step>
double gainDb (Step&& step, double fs, double hz, double settle = 0.5)
{
    return db (measureGain (step, fs, hz, settle));
}
}
