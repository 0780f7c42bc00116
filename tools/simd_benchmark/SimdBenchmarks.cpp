// The exact lane tanh over a block in each vector layer considered: the
// project's SK_Lanes (baseline and AVX2/FMA instances, four and eight lanes),
// xsimd (SSE2, AVX2/FMA) and Highway (its own runtime dispatch). Every form
// is checked against the scalar bits before it is timed.
#include <benchmark/benchmark.h>

#include "SK_ExactTanhLanes.h"
#include "simd/SK_InstructionSet.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace sk_bench
{
void xsimdTanhBaseline (const float* in, float* out, int n);
void xsimdTanhAvx2 (const float* in, float* out, int n);
void highwayTanh (const float* in, float* out, int n);
}

namespace
{
constexpr int blockSize = 512;

template <int N>
struct LanesTanh
{
    template <typename Isa>
    struct Kernel
    {
        static void run (const float* in, float* out, int n) noexcept
        {
            sk_simd::mapLanes<sk_simd::SK_Lanes<float, N, Isa>> (in, out, n, [] (auto v) SK_LANES_LAMBDA { return sk_exact::tanhLanes (v); });
        }
    };
};

using RunFn = void (*) (const float*, float*, int);

std::vector<float> signal()
{
    // audio-like levels with a spread of magnitudes, so every path of the form runs
    std::vector<float> in (blockSize);
    uint32_t seed = 7;
    for (auto& v : in)
    {
        seed = seed * 1664525u + 1013904223u;
        v = ((float) (seed >> 8) / 16777216.0f * 2.0f - 1.0f) * std::exp2 ((float) (seed % 13) - 8.0f);
    }
    return in;
}

void runForm (benchmark::State& state, RunFn fn, bool available)
{
    if (! available)
    {
        state.SkipWithError ("not on this CPU");
        return;
    }

    const auto in = signal();
    std::vector<float> out (blockSize);
    fn (in.data(), out.data(), blockSize);
    for (int i = 0; i < blockSize; ++i)
    {
        const float expected = sk_exact::tanhf (in[(size_t) i]);
        if (std::memcmp (&expected, &out[(size_t) i], 4) != 0)
        {
            state.SkipWithError ("not the scalar bits");
            return;
        }
    }

    for (auto _ : state)
    {
        fn (in.data(), out.data(), blockSize);
        benchmark::DoNotOptimize (out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed (state.iterations() * blockSize);
}

void scalarTanh (const float* in, float* out, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = sk_exact::tanhf (in[i]);
}

const bool avx2 = sk_simd::cpuHasAvx2Fma();
}

BENCHMARK_CAPTURE (runForm, scalar, &scalarTanh, true);
BENCHMARK_CAPTURE (runForm, SK_Lanes_baseline_4, &sk_simd::runBaseline<LanesTanh<4>::Kernel, const float*, float*, int>, true);
BENCHMARK_CAPTURE (runForm, SK_Lanes_baseline_8, &sk_simd::runBaseline<LanesTanh<8>::Kernel, const float*, float*, int>, true);
#if SK_SIMD_WITH_AVX2
BENCHMARK_CAPTURE (runForm, SK_Lanes_avx2_8, &sk_simd::runAvx2<LanesTanh<8>::Kernel, const float*, float*, int>, avx2);
#endif
BENCHMARK_CAPTURE (runForm, xsimd_sse2, &sk_bench::xsimdTanhBaseline, true);
BENCHMARK_CAPTURE (runForm, xsimd_avx2, &sk_bench::xsimdTanhAvx2, avx2);
BENCHMARK_CAPTURE (runForm, highway_dispatched, &sk_bench::highwayTanh, true);

BENCHMARK_MAIN();
