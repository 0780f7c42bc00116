/*
 * Sends a signal through four all-passes in series, with separate banks for left and right, and
 * blends the result with the input. Delay times arrive in milliseconds and are kept as sample
 * counts for the current rate, if wanted moved up to a prime. The block form takes up to 256
 * samples through one stage before it goes on to the next.
 */
#include "SK_VariableDiffuser.h"

#include <algorithm>

SK_VariableDiffuser::SK_VariableDiffuser()
{
    resize (sampleRate);
}

void SK_VariableDiffuser::setSampleRate (double fs)
{
    if (fs != sampleRate)
        resize (fs);
}

void SK_VariableDiffuser::resize (double fs)
{
    sampleRate = fs;
    // 100 ms per stage, 4410 samples at 44100 Hz. The stored delay lengths are sample counts and
    // are not rescaled here, so they still belong to the old rate until setDelayTimes runs.
    const int length = (int) (fs * 100.0 * 0.001);

    for (auto* bank : { &bankA, &bankB })
        for (auto& stage : *bank)
        {
            stage.setLength (length);
            stage.setSmoothingTime (10.0f, fs);
        }
}

void SK_VariableDiffuser::clear() noexcept
{
    for (auto* bank : { &bankA, &bankB })
        for (auto& stage : *bank)
            stage.clear();
}

int SK_VariableDiffuser::nextPrimeAbove (int n) noexcept
{
    if (n < 0)
        return 1;

    // The search starts above n, so 7 gives 11 (8, 9 and 10 have divisors). 0 gives 1, as the
    // divisor loop does not run for c = 1.
    for (int c = n + 1;; ++c)
    {
        bool prime = true;

        // a divisor up to c / 2 has a partner up to sqrt(c)
        for (int d = 2; d * d <= c; ++d)
            if (c % d == 0) { prime = false; break; }

        if (prime)
            return c;
    }
}

void SK_VariableDiffuser::setDelayTimes (float ms1, float ms2, float ms3, float ms4, bool roundToPrime)
{
    const float ms[numStages] { ms1, ms2, ms3, ms4 };

    for (int k = 0; k < numStages; ++k)
    {
        float length = (float) ((double) ms[k] * sampleRate * 0.001);

        // nonsense times (negative, NaN, far beyond the buffer) stay in a range
        // the reads can wrap
        length = length >= 0.0f ? (length <= 1.0e7f ? length : 1.0e7f) : 0.0f;

        // The fraction goes before the search: 10 ms at 44100 Hz is 441 samples and becomes 443.
        if (roundToPrime)
            length = (float) nextPrimeAbove ((int) length);

        lengthsA[(size_t) k] = length;
        lengthsB[(size_t) k] = length;
    }
}

void SK_VariableDiffuser::setCoefficients (float c1, float c2, float c3, float c4) noexcept
{
    coefA = {{ c1, c2, c3, c4 }};
    coefB = coefA;
}

void SK_VariableDiffuser::processBankBlock (std::array<SK_SimpleDelay, numStages>& bank,
                                           const std::array<float, numStages>& lengths,
                                           const std::array<float, numStages>& coefs,
                                           float* io, float amount, int n) noexcept
{
    float c[maxBlock];

    for (int start = 0; start < n; start += maxBlock)
    {
        const int m = std::min (maxBlock, n - start);
        float* x = io + start;
        // The stages rewrite the copy, while x keeps the input for the blend.
        std::copy (x, x + m, c);

        for (int k = 0; k < numStages; ++k)
            SK_WholeAllpass::processBlock (bank[(size_t) k], (int) lengths[(size_t) k], coefs[(size_t) k], c, m);

        for (int i = 0; i < m; ++i)
            x[i] = (1.0f - amount) * x[i] + amount * c[i];
    }
}
