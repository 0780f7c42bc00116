// The eight-lane exact tanh that Kestrane's limiters run on AVX2 machines must
// give sk_exact::tanhf's bits in every lane, over the whole float range
// (specials included) and whatever its neighbours hold.
#include <gtest/gtest.h>

#include "SK_ExactTanh.h"
#include "SK_ExactTanhLanes8.h"

#include <cstdint>
#include <cstring>
#include <limits>

namespace
{
    __attribute__ ((target ("avx2")))
    void tanh8 (const float* in, float* out)
    {
        _mm256_storeu_ps (out, sk_exact::tanhf8 (_mm256_loadu_ps (in)));
    }
}

TEST (KestraneExactTanhLanes8, GivesTheScalarBitsInEveryLane)
{
    __builtin_cpu_init();
    if (! __builtin_cpu_supports ("avx2"))
        GTEST_SKIP() << "no AVX2 on this machine";

    float in[8], out[8];
    int mismatches = 0;
    uint32_t bits = 0;
    int lane = 0;

    auto check = [&]
    {
        tanh8 (in, out);
        for (int i = 0; i < 8; ++i)
        {
            const float expected = sk_exact::tanhf (in[i]);
            if (std::memcmp (&expected, &out[i], 4) != 0 && ++mismatches <= 3)
                ADD_FAILURE() << "tanh (" << in[i] << ") gave " << out[i] << " instead of " << expected;
        }
    };

    // every 251st bit pattern, both signs, NaNs and infinities among them
    for (uint64_t u = 0; u <= 0xffffffffull; u += 251)
    {
        bits = (uint32_t) u;
        std::memcpy (&in[lane], &bits, 4);
        if (++lane == 8)
        {
            check();
            lane = 0;
        }
    }

    // dense around the branch points of the scalar form
    for (const float centre : { 0.0f, 0.25f, 0.34657359f, 0.5f, 1.0f, 1.03972077f, 22.0f, 9.0f })
        for (int step = -4000; step < 4000; step += 8)
        {
            for (int i = 0; i < 8; ++i)
            {
                in[i] = std::nextafter (centre, (step + i) < 0 ? -1.0f : 100.0f);
                float v = centre;
                for (int n = 0; n < std::abs (step + i) % 64; ++n)
                    v = std::nextafter (v, (step + i) < 0 ? -1.0f : 100.0f);
                in[i] = (i & 1) ? -v : v;
            }
            check();
        }

    EXPECT_EQ (mismatches, 0);
}
