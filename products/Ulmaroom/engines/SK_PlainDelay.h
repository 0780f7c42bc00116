#pragma once

#include <algorithm>
#include <vector>

// Bare loop buffer: the owner reads buffer[writeIndex] and advances the index
// modulo length in its own step.
class SK_PlainDelay
{
public:
    SK_PlainDelay() : buffer (1, 0.0f) {}

    // Reallocates (restarting the index) only when the length changes; always zeroes.
    void setLength (int newLength)
    {
        newLength = std::max (1, newLength);

        if (newLength != length)
        {
            length = newLength;
            writeIndex = 0;
            buffer.assign ((size_t) length, 0.0f);
        }

        std::fill (buffer.begin(), buffer.end(), 0.0f);
    }

    void clear() noexcept { std::fill (buffer.begin(), buffer.end(), 0.0f); }

    std::vector<float> buffer;
    int length = 1;
    int writeIndex = 0;
};
