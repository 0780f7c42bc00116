#pragma once

#include <algorithm>
#include <array>

// The dry signal of a plug-in that reports latency, delayed by exactly that
// many whole samples: each input is written before the output is read, so
// with a delay of d the output is the input d samples earlier, bit for bit.
// It keeps the last maxDelay inputs at every delay (also 0), so a new delay
// continues from the real history. One object per channel; no allocation.
class SK_WholeSampleDelay
{
public:
    static constexpr int maxDelay = 16;

    void reset() noexcept                      { history.fill (0.0f); }

    // In place over n samples.
    void process (float* x, int n, int delay) noexcept
    {
        delay = std::clamp (delay, 0, maxDelay);

        // The next history: the last maxDelay samples of (history, x).
        std::array<float, maxDelay> next;

        for (int i = 0; i < maxDelay; ++i)
        {
            const int at = n + i;
            next[(size_t) i] = at < maxDelay ? history[(size_t) at] : x[at - maxDelay];
        }

        if (delay > 0)
        {
            for (int i = n - 1; i >= delay; --i)
                x[i] = x[i - delay];

            for (int i = 0; i < std::min (delay, n); ++i)
                x[i] = history[(size_t) (maxDelay - delay + i)];
        }

        history = next;
    }

private:
    std::array<float, maxDelay> history {};   // oldest first
};
