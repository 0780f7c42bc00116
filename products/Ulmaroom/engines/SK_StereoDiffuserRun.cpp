/*
 * Processes the stereo diffuser in chunks of up to 128 samples where AVX2 is present, and sample
 * by sample elsewhere. For each chunk it works out the blend amounts, copies the cleaned input,
 * sends the copies through the stages of both sides and blends them with the untouched input. The
 * modulation and the delay buffers stay in the diffuser, so they carry on from chunk to chunk and
 * from call to call.
 */
#include "SK_StereoDiffuserRun.h"
#include "SK_AllpassBlock.h"
#include "SK_Denormals.h"

#include <algorithm>

#if defined(__GNUC__) && ! defined(__clang__) && defined(__x86_64__)
 // GCC only, because the optimize attribute used below is GCC's own.
 #define SK_DIFFUSER_RUN_AVX2 1
#endif

#if SK_DIFFUSER_RUN_AVX2
namespace
{
    #define SK_AVX2_EXACT __attribute__ ((target ("avx2"), optimize ("fp-contract=off")))

    SK_AVX2_EXACT void processAvx2 (SK_StereoDiffuser& s, float* left, float* right, float amount, int count) noexcept
    {
        constexpr int numStages = SK_StereoDiffuser::numStages;
        int leftDelays[numStages], rightDelays[numStages];

        // as the diffuser works them out from its rate
        for (int k = 0; k < numStages; ++k)
        {
            // Has to follow SK_StereoDiffuser::resize, since a different rounding here would read
            // another sample.
            leftDelays[k] = (int) (float) (int) ((double) SK_StereoDiffuser::leftMs[(size_t) k] * s.sampleRate * 0.001);
            rightDelays[k] = (int) (float) (int) ((double) SK_StereoDiffuser::rightMs[(size_t) k] * s.sampleRate * 0.001);
        }

        constexpr int chunk = 128;
        alignas (32) float xL[chunk], xR[chunk], e[chunk];
        auto& modulation = s.modulation;

        for (int start = 0; start < count; start += chunk)
        {
            // The last chunk takes what is left: 300 samples run as 128, 128 and 44.
            const int n = std::min (chunk, count - start);
            float* const l = left + start;
            float* const r = right + start;

            if (modulation.value == 0.0f && modulation.target == 0.0f)
            {
                // A value of -0 also passes the test above and becomes +0 here.
                modulation.value = 0.0f;
                const float c = amount >= 0.0f ? (amount <= 1.0f ? amount : 1.0f) : 0.0f;
                std::fill (e, e + n, c);
            }
            else
            {
                for (int i = 0; i < n; ++i)
                {
                    const float m = modulation.tick();
                    const float sum = m != 0.0f ? m + amount : amount;
                    e[i] = sum >= 0.0f ? (sum <= 1.0f ? sum : 1.0f) : 0.0f;
                }
            }

            for (int i = 0; i < n; ++i)
            {
                xL[i] = skFiniteOrZero (l[i]);
                xR[i] = skFiniteOrZero (r[i]);
            }

            // Each stage finishes the chunk before the next starts, which is possible because a
            // stage needs only its own buffer and the output of the stage before it.
            for (int k = 0; k < numStages; ++k)
            {
                SK_AllpassBlock::process (s.leftStages[(size_t) k], xL, n, leftDelays[k], 0.625f);
                SK_AllpassBlock::process (s.rightStages[(size_t) k], xR, n, rightDelays[k], 0.625f);
            }

            for (int i = 0; i < n; ++i)
            {
                l[i] = (1.0f - e[i]) * l[i] + e[i] * xL[i];
                r[i] = (1.0f - e[i]) * r[i] + e[i] * xR[i];
            }
        }
    }

    // Decided when the library loads, so the audio thread never waits on a guard.
    bool detectAvx2() noexcept
    {
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx2");
    }

    const bool hasAvx2 = detectAvx2();
}
#endif

void SK_StereoDiffuserRun::process (SK_StereoDiffuser& diffuser, float* left, float* right, float amount, int count) noexcept
{
   #if SK_DIFFUSER_RUN_AVX2
    if (hasAvx2 && left != nullptr && right != nullptr)
    {
        processAvx2 (diffuser, left, right, amount, count);
        return;
    }
   #endif

    // Null channels come here as well, and process returns at once on them.
    diffuser.process (left, right, amount, count);
}
