// The exact tanh on lanes must give sk_exact::tanhf's bits in every lane, over
// the whole float range (specials included) and whatever its neighbours hold,
// in every width the stages use and in each instruction set's instance.
#include <gtest/gtest.h>

#include "SK_ExactTanhLanes.h"
#include "simd/SK_InstructionSet.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
template <typename Isa>
struct TanhRun
{
    template <int N>
    static void runWidth (const float* in, float* out, int n) noexcept
    {
        sk_simd::mapLanes<sk_simd::SK_Lanes<float, N, Isa>> (in, out, n, [] (auto v) SK_LANES_LAMBDA { return sk_exact::tanhLanes (v); });
    }

    static void run (const float* in, float* out, int n, int width) noexcept
    {
        if (width == 4)
            runWidth<4> (in, out, n);
        else
            runWidth<8> (in, out, n);
    }
};

using TanhRunFn = void (*) (const float*, float*, int, int) noexcept;

struct Instance
{
    const char* name;
    TanhRunFn run;
    bool available;
};

std::vector<Instance> instances()
{
    std::vector<Instance> list { { "baseline", &sk_simd::runBaseline<TanhRun, const float*, float*, int, int>, true } };
   #if SK_SIMD_WITH_AVX2
    list.push_back ({ "avx2", &sk_simd::runAvx2<TanhRun, const float*, float*, int, int>, sk_simd::cpuHasAvx2Fma() });
   #endif
    return list;
}

std::vector<float> probeInputs()
{
    std::vector<float> in;

    // every 251st bit pattern, both signs, NaNs and infinities among them
    for (uint64_t u = 0; u <= 0xffffffffull; u += 251)
    {
        const auto bits = (uint32_t) u;
        float f;
        std::memcpy (&f, &bits, 4);
        in.push_back (f);
    }

    // dense around the branch points of the scalar form, signs alternating
    for (const float centre : { 0.0f, 0.25f, 0.34657359f, 0.5f, 1.0f, 1.03972077f, 22.0f, 9.0f })
        for (int step = -4000; step < 4000; ++step)
        {
            float v = centre;
            for (int n = 0; n < std::abs (step) % 64; ++n)
                v = std::nextafter (v, step < 0 ? -1.0f : 100.0f);
            in.push_back ((step & 1) ? -v : v);
        }

    // a ragged end, so the padded tail runs too
    in.resize (in.size() - in.size() % 8 + 5, 0.75f);
    return in;
}
}

TEST (ExactTanhLanes, GiveTheScalarBitsInEveryLaneOnEveryPath)
{
    const auto in = probeInputs();
    std::vector<float> out (in.size());

    for (const auto& instance : instances())
        for (const int width : { 4, 8 })
        {
            SCOPED_TRACE (std::string (instance.name) + ", " + std::to_string (width) + " lanes");
            if (! instance.available)
            {
                std::cout << "[ SKIPPED  ] " << instance.name << ": not on this CPU\n";
                continue;
            }

            instance.run (in.data(), out.data(), (int) in.size(), width);

            int mismatches = 0;
            for (size_t i = 0; i < in.size(); ++i)
            {
                const float expected = sk_exact::tanhf (in[i]);
                const bool same = std::memcmp (&expected, &out[i], 4) == 0 || (std::isnan (expected) && std::isnan (out[i]));
                if (! same && ++mismatches <= 3)
                    ADD_FAILURE() << "tanh (" << in[i] << ") gave " << out[i] << " instead of " << expected;
            }
            EXPECT_EQ (mismatches, 0);
        }
}
