#pragma once

#include <vector>

// Unnormalised Walsh-Hadamard transform of a power-of-two vector, in place;
// owners multiply by scale (1 / sqrt(order)).
class SK_HadamardMixer
{
public:
    SK_HadamardMixer() : values (4, 0.0f) {}

    void transform() noexcept
    {
        const size_t n = values.size();

        for (size_t h = 1; h < n; h *= 2)
            for (size_t i = 0; i + 2 * h <= n; i += 2 * h)   // a non-power-of-two tail is left alone
                for (size_t j = 0; j < h; ++j)
                {
                    const float a = values[i + j];
                    const float b = values[i + j + h];
                    values[i + j] = a + b;
                    values[i + j + h] = a - b;
                }
    }

    // New entries are 0; order and scale are the owner's.
    void resize (int newOrder) { values.resize ((size_t) (newOrder > 0 ? newOrder : 0), 0.0f); }

    std::vector<float> values;
    float scale = 0.5f;
    int order = 4;
};
