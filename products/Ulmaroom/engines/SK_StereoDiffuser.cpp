/*
 * Smears a stereo signal through one chain of all-pass delays per channel and blends the result
 * with the input by an amount held to 0..1. resize turns the sample rate into buffer lengths and
 * whole-sample delays, which process reads back for each sample. A modulation value, ticked once
 * per sample, is added to the amount for both channels alike.
 */
#include "SK_StereoDiffuser.h"
#include "SK_Denormals.h"

#include <cmath>

SK_StereoDiffuser::SK_StereoDiffuser()
{
    resize (sampleRate);
    modulation.setTime (0.01f, sampleRate);
}

void SK_StereoDiffuser::setSampleRate (double fs)
{
    if (fs != sampleRate)
        resize (fs);

    // Runs even when the rate is unchanged, so each call restarts the modulation value from 0.
    modulation.setTime (0.01f, sampleRate);
    modulation.value = 0.0f;
}

void SK_StereoDiffuser::setModulation (float m) noexcept
{
    // NaN and infinities are dropped, and the last finite target stays in force.
    if (std::isfinite (m) && m != modulation.target)
        modulation.target = m;
}

void SK_StereoDiffuser::resize (double fs)
{
    sampleRate = fs;
    // 20 ms per stage, for example 882 samples at 44100 Hz.
    const int length = (int) (fs * 20.0 * 0.001);

    for (int k = 0; k < numStages; ++k)
    {
        leftStages[(size_t) k].setLength (length);
        rightStages[(size_t) k].setLength (length);
        // Cut to whole samples: 1 ms at 44100 Hz is 44.1 and becomes 44.
        leftDelays[(size_t) k] = (float) (int) ((double) leftMs[(size_t) k] * fs * 0.001);
        rightDelays[(size_t) k] = (float) (int) ((double) rightMs[(size_t) k] * fs * 0.001);
    }
}

void SK_StereoDiffuser::clear() noexcept
{
    for (int k = 0; k < numStages; ++k)
    {
        leftStages[(size_t) k].clear();
        rightStages[(size_t) k].clear();
    }
}

void SK_StereoDiffuser::process (float* left, float* right, float amount, int count) noexcept
{
    if (left == nullptr || right == nullptr)
        return;

    for (int i = 0; i < count; ++i)
    {
        // without modulation the amount is used as it is (no 0 + amount,
        // which would turn an amount of -0 into +0)
        const float s = modulation.tick();
        const float sum = s != 0.0f ? s + amount : amount;
        // A NaN sum fails the first comparison and gives 0, the unprocessed signal.
        const float e = sum >= 0.0f ? (sum <= 1.0f ? sum : 1.0f) : 0.0f;

        // the buffers recirculate: keep NaN and Inf out of them
        float xL = skFiniteOrZero (left[i]);
        float xR = skFiniteOrZero (right[i]);

        for (int k = 0; k < numStages; ++k)
        {
            xL = leftStages[(size_t) k].processAllpassAt (xL, leftDelays[(size_t) k], 0.625f);
            xR = rightStages[(size_t) k].processAllpassAt (xR, rightDelays[(size_t) k], 0.625f);
        }

        left[i] = (1.0f - e) * left[i] + e * xL;
        right[i] = (1.0f - e) * right[i] + e * xR;
    }
}
