#include "SK_ReverbLimiter.h"
#include "SK_Denormals.h"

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

    constexpr double fourOverPi = 4.0 / 3.141592653589793;

    for (int i = 0; i < count; ++i)
    {
        // a NaN or Inf sample would stick in the envelope and mute for good
        const float l = skFiniteOrZero (left[i]);
        const float r = skFiniteOrZero (right[i]);

        lastLevel = (float) std::abs ((double) l + (double) r);
        const float k = lastLevel > envelope ? attack : release;
        envelope = skFlushTinyOrInvalid ((envelope - lastLevel) * k + lastLevel);

        targetGainDb = 0.0f;

        if (envelope > 0.0f)
        {
            const float db = std::max (20.0f * std::log10 (envelope), -60.0f);
            if (db > 0.0001f)
                targetGainDb = -2.0f * db;
        }

        smoothedGainDb = skFlushTinyOrInvalid (targetGainDb * gainComplement + gainCoefficient * smoothedGainDb);
        const float gain = smoothedGainDb > -100.0f ? std::pow (10.0f, 0.05f * smoothedGainDb) : 0.0f;

        left[i] = (float) (gain * (fourOverPi * (double) std::atan (l)));
        right[i] = (float) (gain * (fourOverPi * (double) std::atan (r)));
    }
}
