#pragma once

#include "SK_QuadratureOsc.h"

// SK_QuadratureOsc::nextTableValue over n steps, each step's value into
// out[k] (the same bits): the phases run first, then the table is read for
// all of them, eight at a time on AVX2 machines (there the forward phases are
// stepped eight at a time in closed form while they stay in one binade). A
// step that wraps goes through the oscillator itself, which draws its random
// values there.
class KestraneTableRun
{
public:
    static void run (sonderik::SK_QuadratureOsc& osc, const double* table, float* out, int n) noexcept;

    // run on two oscillators at once (their steps overlap).
    static void runPair (sonderik::SK_QuadratureOsc& a, const double* tableA, float* outA,
                         sonderik::SK_QuadratureOsc& b, const double* tableB, float* outB, int n) noexcept;

    // At most this many steps per call.
    static constexpr int maximumSteps = 256;
};
