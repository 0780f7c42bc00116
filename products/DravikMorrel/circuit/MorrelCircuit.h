#pragma once

#include "SK_OnePoleFilter.h"
#include "SK_OpAmpStage.h"
#include "SK_SmoothedGain.h"

#include <cmath>

// Conventions every Morrel stage shares: one-pole set-up with the product's
// cut-off floor, RC corners, op-amp supplies and transfer forms, the 10 ms
// smoother and the control tapers.
namespace morrel
{
constexpr double pi = 3.141592653589793;

// Sub-audio corners are real here (coupling capacitors into megohms), so the
// one-pole floor sits far below the kit's 1 Hz default.
constexpr float lowestCutoffHz = 1.0e-6f;

// Transfer forms of SK_OpAmpStage::processSample.
constexpr int linearForm = 0;
constexpr int softForm = 1;
constexpr int hardForm = 2;

// fc = 1 / (2 pi R C), in double, handed on as float.
inline float rcCutoff (double r, double c) noexcept
{
    return (float) (1.0 / (2.0 * pi * r * c));
}

inline void setCutoff (SK_OnePoleFilter& f, float hz) noexcept
{
    f.setCutoff (hz, lowestCutoffHz);
}

inline void prepareOnePole (SK_OnePoleFilter& f, double fs, float hz) noexcept
{
    f.sampleRate = fs;
    setCutoff (f, hz);
}

// Rate, supply and rails (0.85 and -0.83 of the supply, factors in single
// precision) and the output low-pass. The gain is left as it is.
inline void prepareOpAmp (SK_OpAmpStage& stage, double fs, double supplyVolts, float lowpassHz = 19000.0f)
{
    stage.setSampleRate (fs);
    stage.supply = supplyVolts;
    stage.positiveRail = supplyVolts * (double) 0.85f;
    stage.negativeRail = supplyVolts * (double) -0.83f;
    setCutoff (stage.outputFilter, lowpassHz);
}

// The 10 ms parameter smoother, state cleared.
inline void prepareSmoother (SK_SmoothedGain& s, double fs) noexcept
{
    s.setTime (0.01f, fs);
    s.value = 0.0f;
}

// Control tapers of a normalised control x (single precision).
inline float taperA81 (float x) noexcept  { return std::pow (81.0f, x) * 0.0125f - 0.0125f; }
inline float taperA16 (float x) noexcept  { return std::pow (16.0f, x) * 0.06666667f - 0.06666667f; }
inline float taperR81 (float x) noexcept  { return 1.0125f - 1.0125f * std::pow (0.012345691f, x); }
}
