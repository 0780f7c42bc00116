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

    // transform() of eight values held elsewhere, unrolled: the same sums
    // and differences (the pairs of one span are independent).
    static inline void transform8 (float* v) noexcept
    {
        butterfly (v, 0, 1); butterfly (v, 2, 3); butterfly (v, 4, 5); butterfly (v, 6, 7);
        butterfly (v, 0, 2); butterfly (v, 1, 3); butterfly (v, 4, 6); butterfly (v, 5, 7);
        butterfly (v, 0, 4); butterfly (v, 1, 5); butterfly (v, 2, 6); butterfly (v, 3, 7);
    }

    // New entries are 0; order and scale are the owner's.
    void resize (int newOrder) { values.resize ((size_t) (newOrder > 0 ? newOrder : 0), 0.0f); }

    std::vector<float> values;
    float scale = 0.5f;
    int order = 4;

private:
    static inline void butterfly (float* v, int i, int j) noexcept
    {
        const float a = v[i], b = v[j];
        v[i] = a + b;
        v[j] = a - b;
    }
};
