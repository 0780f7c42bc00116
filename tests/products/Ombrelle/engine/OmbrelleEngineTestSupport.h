/*
 * Shared helpers for engine tests: one brings an engine into a repeatable state, one streams whole
 * signals through it in blocks, and the rest generate test signals or measure the result. A
 * typical test calls setUp, fills two buffers with sine or noise, runs process, which overwrites
 * them, and then measures with dominantFrequency or rms.
 */
#pragma once

#include "SK_GrainEngine.h"

#include <cmath>
#include <vector>

namespace ombrelletest
{
constexpr double pi = 3.141592653589793;

enum class Mode { stereo, mid, side };

// An engine as the processor sets it up: 32 grains per channel, 100 ms
// grains at distance 1, stretch off, fixed random sequences.
inline void setUp (SK_GrainEngine& engine, double fs)
{
    engine.setSampleRate (fs);
    engine.setNumGrains (32);
    engine.setGrainTiming (100.0f, 1.0f);
    engine.setStretch (0.5f);   // inside the dead band: no stretch
    engine.setRandomSeeds (11);
}

// Works in place and cuts the signal into blocks, the last one shorter: 1100 samples give 512, 512
// and 76. r must be at least as long as l, and blockSize must be positive or the loop would not
// advance.
inline void process (SK_GrainEngine& engine, Mode mode, std::vector<float>& l, std::vector<float>& r, float blend, int blockSize = 512)
{
    const int n = (int) l.size();

    for (int start = 0; start < n; start += blockSize)
    {
        const int count = std::min (blockSize, n - start);
        float* a = l.data() + start;
        float* b = r.data() + start;

        switch (mode)
        {
            case Mode::stereo: engine.processStereo (a, b, blend, count); break;
            case Mode::mid:    engine.processMid (a, b, blend, count); break;
            case Mode::side:   engine.processSide (a, b, blend, count); break;
        }
    }
}

// The phase comes from the sample index, so a second call with offset set to the first call's n
// continues the wave without a jump.
inline std::vector<float> sine (double hz, double fs, int n, float amplitude, int offset = 0)
{
    std::vector<float> s ((size_t) n);
    for (int i = 0; i < n; ++i)
        s[(size_t) i] = amplitude * (float) std::sin (2.0 * pi * hz * (i + offset) / fs);
    return s;
}

// Frequency of the strongest component between lo and hi Hz on a 1 Hz grid
// (Goertzel power of the Hann-windowed signal).
inline double dominantFrequency (const std::vector<float>& x, double fs, double lo, double hi)
{
    // At least two samples are needed, as the window divides by n - 1.
    const int n = (int) x.size();
    std::vector<double> windowed ((size_t) n);
    for (int i = 0; i < n; ++i)
        windowed[(size_t) i] = (0.5 - 0.5 * std::cos (2.0 * pi * i / (n - 1))) * x[(size_t) i];

    // Starting below 0 makes the first grid point win at once, so silence returns lo. On a tie the
    // lower frequency stays.
    double bestHz = lo, bestPower = -1.0;

    for (double hz = lo; hz <= hi; hz += 1.0)
    {
        const double coeff = 2.0 * std::cos (2.0 * pi * hz / fs);
        double s1 = 0.0, s2 = 0.0;

        for (double v : windowed)
        {
            const double s0 = v + coeff * s1 - s2;
            s2 = s1;
            s1 = s0;
        }

        // The squared magnitude follows from the last two states alone, so no phase is computed.
        const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
        if (power > bestPower)
        {
            bestPower = power;
            bestHz = hz;
        }
    }

    return bestHz;
}

inline double rms (const std::vector<float>& x, size_t from = 0)
{
    double acc = 0.0;
    for (size_t i = from; i < x.size(); ++i)
        acc += (double) x[i] * x[i];
    // The floor of 1 turns an empty range into 0 instead of 0 / 0.
    return std::sqrt (acc / (double) std::max<size_t> (1, x.size() - from));
}

// Full-scale white noise from a fixed LCG.
inline std::vector<float> noise (int n, uint32_t seed)
{
    std::vector<float> s ((size_t) n);
    for (auto& v : s)
    {
        seed = seed * 1664525u + 1013904223u;
        // The upper 24 bits fit a float exactly, so the values run from -1 to just below 1.
        v = (float) (seed >> 8) / 8388608.0f - 1.0f;
    }
    return s;
}
}
