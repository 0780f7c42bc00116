#include "SK_StereoDiffuser.h"
#include "SK_Denormals.h"

SK_StereoDiffuser::SK_StereoDiffuser()
{
    resize (sampleRate);
}

void SK_StereoDiffuser::setSampleRate (double fs)
{
    if (fs != sampleRate)
        resize (fs);
}

void SK_StereoDiffuser::resize (double fs)
{
    sampleRate = fs;
    const int length = (int) (fs * 20.0 * 0.001);

    for (int k = 0; k < numStages; ++k)
    {
        leftStages[(size_t) k].setLength (length);
        rightStages[(size_t) k].setLength (length);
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

    const float e = amount >= 0.0f ? (amount <= 1.0f ? amount : 1.0f) : 0.0f;

    for (int i = 0; i < count; ++i)
    {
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
