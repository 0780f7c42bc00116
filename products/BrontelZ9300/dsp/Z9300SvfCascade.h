#pragma once

#include "SK_SmoothedGain.h"
#include "SK_SvfFilter.h"

// A cascade of SK_SvfFilter bands on a left and a right channel, four bands
// of both channels in one vector of eight floats. Band k runs sample t - k at
// step t, so the bands of one step are independent. The lanes run the
// filter's operations in single precision (fused in the AVX2 build), with
// the states' denormal and NaN guard once per block instead of every step
// (the caller runs with denormals off): within -100 dB of the double
// filters; the band states are kept as doubles between calls.
namespace Z9300SvfCascade
{
    constexpr int maxBands = 10;

    // The lanes' coefficients as last combined. Their owner marks them stale
    // whenever a band's coefficients change (set-up, a gain), so a block
    // combines them only after a change and checks nothing else.
    struct LaneCoefficients
    {
        static constexpr int maxOcts = 3, perOct = 10, lanes = 8;
        float values[maxOcts * perOct * lanes] = {};
        int numBands = 0;
        bool stale = true;
    };

    // An equaliser switched off sleeps once its power fade rests at 0: false,
    // and its bands are marked stale. The first block it is heard again, the
    // bands are cleared and clearMore clears the rest of its history.
    template <typename ClearMore>
    bool wake (SK_SvfFilter* bands, int numBands, const SK_SmoothedGain& power, bool& stale, ClearMore&& clearMore) noexcept
    {
        if (power.target == 0.0f && power.value == 0.0f)
        {
            stale = true;
            return false;
        }

        if (stale)
        {
            for (int b = 0; b < numBands; ++b)
                bands[b].reset();

            clearMore();
            stale = false;
        }

        return true;
    }

    // In place on left[0..n) and right[0..n); the band states are updated.
    void process (SK_SvfFilter* leftBands, SK_SvfFilter* rightBands, int numBands,
                  float* left, float* right, int numSamples, LaneCoefficients& coefficients) noexcept;
}
