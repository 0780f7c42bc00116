/*
 * Measures and generates test signals: seeded noise that repeats exactly for the same seed, and
 * energy, level and single-frequency readings summed in double over a range from (included) to to
 * (excluded).
 */
#pragma once

#include <juce_core/juce_core.h>

#include <cmath>
#include <vector>

namespace ulmatest
{
inline double energy (const std::vector<float>& x, size_t from, size_t to)
{
    double e = 0.0;
    for (size_t i = from; i < to && i < x.size(); ++i)
        e += (double) x[i] * x[i];
    return e;
}

// The range must not be empty, because its length is the divisor. The tiny offset turns silence
// into -3000 dB instead of minus infinity.
inline double rmsDb (const std::vector<float>& x, size_t from, size_t to)
{
    const double e = energy (x, from, to) / (double) (to - from);
    return 10.0 * std::log10 (e + 1.0e-300);
}

inline bool allFinite (const std::vector<float>& x)
{
    for (float v : x)
        if (! std::isfinite (v))
            return false;
    return true;
}

inline std::vector<float> noise (size_t n, juce::int64 seed, float amplitude = 0.5f)
{
    juce::Random r (seed);
    std::vector<float> x (n);
    for (auto& v : x)
        v = amplitude * (2.0f * r.nextFloat() - 1.0f);
    return x;
}

// Magnitude of the component of x at hz (single-bin DFT).
inline double binMagnitude (const std::vector<float>& x, size_t from, size_t to, double hz, double fs)
{
    double re = 0.0, im = 0.0;
    for (size_t i = from; i < to; ++i)
    {
        const double w = 2.0 * 3.141592653589793 * hz * (double) i / fs;
        re += x[i] * std::cos (w);
        im += x[i] * std::sin (w);
    }
    return 2.0 * std::sqrt (re * re + im * im) / (double) (to - from);
}
}
