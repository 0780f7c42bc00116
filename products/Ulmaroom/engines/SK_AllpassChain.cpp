#include "SK_AllpassChain.h"
#include "SK_Denormals.h"
#include "SK_VariableDiffuser.h"

SK_AllpassChain::SK_AllpassChain()
{
    setSampleRate (44100.0);
}

std::array<int, SK_AllpassChain::numStages> SK_AllpassChain::primeLengths (int start) noexcept
{
    std::array<int, numStages> lengths {};
    int previous = SK_VariableDiffuser::nextPrimeAbove (start);
    int b = previous;

    for (int accepted = 0; accepted < numStages; --b)
    {
        const int candidate = SK_VariableDiffuser::nextPrimeAbove (b);

        // from b = 0 down every candidate is 1 and every one is taken
        if (candidate != previous || b <= 0)
        {
            lengths[(size_t) accepted++] = candidate;
            previous = candidate;
        }
    }

    return lengths;
}

void SK_AllpassChain::setSampleRate (double fs)
{
    sampleRate = fs;
    const int length = (int) (fs * 10.0 * 0.001);

    for (auto* bank : { &stagesA, &stagesB })
        for (auto& stage : *bank)
        {
            stage.setSmoothingTime (1.0f, fs);
            stage.targetDelay = 0.1f;
            stage.setLength (length);
        }

    seed = SK_VariableDiffuser::nextPrimeAbove ((int) (fs * 5.0 * 0.001));
    lengthsA = primeLengths ((int) (fs * 5.0 * 0.001));
    lengthsB = primeLengths ((int) (fs * 6.0 * 0.001));
}

void SK_AllpassChain::clear() noexcept
{
    for (auto* bank : { &stagesA, &stagesB })
        for (auto& stage : *bank)
            stage.clear();
}

void SK_AllpassChain::process (float* left, float* right, float amount, int count) noexcept
{
    if (left == nullptr || right == nullptr)
        return;

    for (int i = 0; i < count; ++i)
    {
        float a = skFiniteOrZero (left[i]);

        for (int n = 0; n < numStages; ++n)
        {
            const float y = stagesA[(size_t) n].processAllpassAt (a, (float) lengthsA[(size_t) n], 0.618f);
            a = stagesB[(size_t) n].processAllpassAt (y, (float) lengthsB[(size_t) n], 0.618f);
        }

        left[i] = (1.0f - amount) * left[i] + amount * a;
        right[i] = (1.0f - amount) * right[i] + amount * a;
    }
}
