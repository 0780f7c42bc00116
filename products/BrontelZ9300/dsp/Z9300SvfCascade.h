#pragma once

#include "SK_SvfFilter.h"

// A cascade of SK_SvfFilter bands on a left and a right channel, two bands of
// both channels in one vector of four doubles. Band k runs sample t - k at
// step t, so the bands of one step are independent; each lane does the
// filter's own double operations in the same order, but for fused
// multiply-adds in the AVX2 build and the output taken before the band and
// low values' denormal flush: within -200 dB of running the bands sample by
// sample.
namespace Z9300SvfCascade
{
    constexpr int maxBands = 10;

    // In place on left[0..n) and right[0..n); the band states are updated.
    void process (SK_SvfFilter* leftBands, SK_SvfFilter* rightBands, int numBands,
                  float* left, float* right, int numSamples) noexcept;
}
