/*
 * Answers once per process which kernel instances dispatch hands out.
 */
#include "SK_InstructionSet.h"

#include <cstdlib>
#include <cstring>

namespace sk_simd
{
bool cpuHasAvx2Fma() noexcept
{
   #if SK_SIMD_WITH_AVX2
    // Needed before the query, since a static initialiser may get here ahead of the runtime's own
    // setup.
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
   #else
    return false;
   #endif
}

InstructionSet activeInstructionSet() noexcept
{
    static const InstructionSet active = []
    {
        const char* forced = std::getenv ("SK_SIMD");
        // Only this exact spelling forces the baseline.
        if (forced != nullptr && std::strcmp (forced, "baseline") == 0)
            return InstructionSet::baseline;
        return cpuHasAvx2Fma() ? InstructionSet::avx2 : InstructionSet::baseline;
    }();
    return active;
}
}
