#pragma once

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>

// Shared input for the stage benchmarks: a guitar-like mix of tones and
// noise, so that branches and tables see realistic values.
namespace skbench
{
constexpr int blockSize = 4096;

inline const std::array<float, blockSize>& input()
{
    static const std::array<float, blockSize> data = []
    {
        std::array<float, blockSize> d {};
        uint32_t seed = 12345u;
        for (int i = 0; i < blockSize; ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            const float noise = (float) (seed >> 8) / 16777216.0f - 0.5f;
            d[(size_t) i] = 0.6f * (float) std::sin (i * 0.031) + 0.3f * (float) std::sin (i * 0.171) + 0.05f * noise;
        }
        return d;
    }();
    return data;
}

// Runs step over the block once per iteration and reports samples per second;
// the time per sample is the inverse.
template <typename Step>
void runPerSample (benchmark::State& state, Step&& step)
{
    const auto& in = input();
    for (auto _ : state)
    {
        float acc = 0.0f;
        for (float x : in)
            acc += step (x);
        benchmark::DoNotOptimize (acc);
    }
    state.SetItemsProcessed ((int64_t) state.iterations() * blockSize);
}
}
