/*
 * Limits a stereo pair in place: samples are cleaned, run through the arctangent in lanes, then
 * scaled by one gain shared by both channels. The gain follows the unclipped sum, so the detector
 * sees the level ahead of the clipper. Envelope and smoothed gain carry over between calls, and
 * setSampleRate must come first, since with the default coefficients of 0 the reduction stays at 0
 * dB.
 */
#include "SK_ReverbLimiter.h"
#include "SK_Denormals.h"
#include "SK_ExactAtanLanes.h"

#include <algorithm>
#include <cmath>

void SK_ReverbLimiter::setSampleRate (double fs)
{
    sampleRate = fs;
    rateCopy = fs;
    lastLevel = 0.0f;
    envelope = 0.0f;
    attack = (float) std::exp (-1.0 / (0.001 * fs));
    release = (float) std::exp (-1.0 / (0.130 * fs));
    gainCoefficient = std::exp (-6.2831855f / (0.2f * (float) fs));
    gainComplement = 1.0f - gainCoefficient;
    smoothedGainDb = 0.0f;
}

void SK_ReverbLimiter::process (float* left, float* right, int count) noexcept
{
    if (left == nullptr || right == nullptr)
        return;

    // The arctangent of 1 is pi/4, so this factor maps 1 to 1. Its limit is pi/2, so large inputs
    // approach 2, not 1, before the gain.
    constexpr double fourOverPi = 4.0 / 3.141592653589793;
    constexpr int piece = 256;
    float l[piece], r[piece], clippedL[piece], clippedR[piece];

    for (int start = 0; start < count; start += piece)
    {
        const int n = std::min (piece, count - start);
        float* const outL = left + start;
        float* const outR = right + start;

        // a NaN or Inf sample would stick in the envelope and mute for good
        for (int i = 0; i < n; ++i)
        {
            l[i] = skFiniteOrZero (outL[i]);
            r[i] = skFiniteOrZero (outR[i]);
        }

        // the clipper's arctangents do not depend on the gain: in lanes
        SK_ExactAtanLanes::process (l, clippedL, n);
        SK_ExactAtanLanes::process (r, clippedR, n);

        for (int i = 0; i < n; ++i)
        {
            lastLevel = (float) std::abs ((double) l[i] + (double) r[i]);
            const float k = lastLevel > envelope ? attack : release;
            envelope = skFlushTinyOrInvalid ((envelope - lastLevel) * k + lastLevel);

            targetGainDb = 0.0f;

            // up to full scale the level in dB is at most 0: no reduction
            if (envelope > 1.0f)
            {
                const float db = std::max (20.0f * std::log10 (envelope), -60.0f);
                // An envelope of 2 is about 6 dB over, so the target is about -12 dB, a gain of
                // 0.25: once settled, the level lands as far below full scale as it was above.
                if (db > 0.0001f)
                    targetGainDb = -2.0f * db;
            }

            smoothedGainDb = skFlushTinyOrInvalid (targetGainDb * gainComplement + gainCoefficient * smoothedGainDb);

            // 10^0 is exactly 1
            const float gain = smoothedGainDb > -100.0f ? (smoothedGainDb == 0.0f ? 1.0f : std::pow (10.0f, 0.05f * smoothedGainDb)) : 0.0f;

            outL[i] = (float) (gain * (fourOverPi * (double) clippedL[i]));
            outR[i] = (float) (gain * (fourOverPi * (double) clippedR[i]));
        }
    }
}
