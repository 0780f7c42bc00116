#pragma once

#include "SK_QuadratureOsc.h"

#include <array>

// Single-sideband shifter: two chains of four second-order (z^-2) all-passes
// form a 90 degree pair, a quadrature oscillator at the shift frequency
// modulates them. sumOut carries one sideband, differenceOut the other.
class SK_FrequencyShifter
{
public:
    SK_FrequencyShifter();

    void processSample (float x) noexcept;

    struct Stage { float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f; };

    static constexpr std::array<float, 4> coefficientsA {{ 0.161758f, 0.733029f, 0.94535f, 0.990598f }};
    static constexpr std::array<float, 4> coefficientsB {{ 0.479401f, 0.876218f, 0.976599f, 0.9975f }};

    bool enabled = true;
    float lastInput = 0.0f;
    float sumOut = 0.0f;
    float differenceOut = 0.0f;
    float meanOut = 0.0f;
    float delayedInput = 0.0f;
    float outB = 0.0f, outA = 0.0f;
    std::array<Stage, 8> stages {};    // 0..3 chain A, 4..7 chain B
    sonderik::SK_QuadratureOsc oscillator;
};
