/*
 * Derives two banks of prime delays from the sample rate and runs a mono scratch copy of the left
 * input through both banks in turn. setSampleRate sizes the stages and fills the length tables
 * that process then reads, and the constructor calls it so that the tables are filled from the
 * start. The stages carry their state from one process call to the next until clear or a new rate.
 */
#include "SK_AllpassChain.h"
#include "SK_Denormals.h"
#include "SK_VariableDiffuser.h"
#include "SK_WholeAllpass.h"

#include <algorithm>

SK_AllpassChain::SK_AllpassChain()
{
    setSampleRate (44100.0);
}

// Walks b down from the seed and keeps a candidate only when it differs from the last one kept,
// since neighbouring values of b share the same next prime. A start of 220 gives 227, 223, 211,
// 199 and so on.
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

    // The banks are listed by pointer, so the loop sets up the members themselves and not copies.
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

    // Stage by stage over a piece: each stage only sees its own input
    // sequence, so the order of the calls changes nothing, and the samples of
    // one stage do not wait for each other.
    constexpr int piece = 256;
    // Holds the wet signal, so that left keeps its dry samples for the blend.
    float a[piece];

    for (int start = 0; start < count; start += piece)
    {
        const int n = std::min (piece, count - start);
        float* l = left + start;
        float* r = right + start;

        for (int i = 0; i < n; ++i)
            a[i] = skFiniteOrZero (l[i]);

        for (size_t k = 0; k < (size_t) numStages; ++k)
        {
            // The banks alternate, each stage working in place on the output of the one before.
            SK_WholeAllpass::processBlock (stagesA[k], lengthsA[k], 0.618f, a, n);
            SK_WholeAllpass::processBlock (stagesB[k], lengthsB[k], 0.618f, a, n);
        }

        for (int i = 0; i < n; ++i)
        {
            l[i] = (1.0f - amount) * l[i] + amount * a[i];
            r[i] = (1.0f - amount) * r[i] + amount * a[i];
        }
    }
}
