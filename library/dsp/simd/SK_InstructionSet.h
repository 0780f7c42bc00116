#pragma once

#include <utility>

// The one place where the DSP code's instruction set is chosen.
//
// A kernel is a class template over the instruction set with a static run
// function; its body uses SK_Lanes<T, N, Isa>. dispatch<Kernel, Args...>()
// returns the instance for this CPU: the AVX2/FMA one where the CPU has both
// and the build has AVX2 code, else the baseline one. Engines take it once
// (a static at load or in prepare) and call it through the pointer.
//
// SK_SIMD=baseline in the environment forces the baseline instances (tests
// run every DSP program both ways); -DSK_SIMD_BASELINE_ONLY=1 builds no AVX2
// code at all.

#if ! defined(SK_SIMD_BASELINE_ONLY) && (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
 #define SK_SIMD_WITH_AVX2 1
#else
 #define SK_SIMD_WITH_AVX2 0
#endif

// An instance is its kernel inlined whole into one function, compiled for its
// instruction set. No multiply-add is contracted in either: kernels fuse only
// through mulAdd.
#if defined(__clang__)
 #define SK_SIMD_INSTANCE_BASELINE __attribute__ ((flatten))
 #define SK_SIMD_INSTANCE_AVX2 __attribute__ ((flatten, target ("avx2,fma")))
#elif defined(__GNUC__)
 #define SK_SIMD_INSTANCE_BASELINE __attribute__ ((flatten, optimize ("fp-contract=off")))
 #define SK_SIMD_INSTANCE_AVX2 __attribute__ ((flatten, target ("avx2,fma"), optimize ("fp-contract=off")))
#else
 #define SK_SIMD_INSTANCE_BASELINE
 #define SK_SIMD_INSTANCE_AVX2
#endif

namespace sk_simd
{
struct Baseline { static constexpr const char* name = "baseline"; };
struct Avx2     { static constexpr const char* name = "avx2"; };

enum class InstructionSet { baseline, avx2 };

// What this process runs: decided on first use (CPU features and SK_SIMD),
// then fixed. Defined in SK_InstructionSet.cpp, the tree's one CPU check.
InstructionSet activeInstructionSet() noexcept;

// Whether this CPU has AVX2 and FMA (false in a baseline-only build).
bool cpuHasAvx2Fma() noexcept;

template <template <typename> class Kernel, typename... Args>
SK_SIMD_INSTANCE_BASELINE decltype (auto) runBaseline (Args... args) noexcept
{
    return Kernel<Baseline>::run (args...);
}

#if SK_SIMD_WITH_AVX2
template <template <typename> class Kernel, typename... Args>
SK_SIMD_INSTANCE_AVX2 decltype (auto) runAvx2 (Args... args) noexcept
{
    return Kernel<Avx2>::run (args...);
}
#endif

// The instance of Kernel for the active instruction set.
template <template <typename> class Kernel, typename... Args>
auto dispatch() noexcept
{
    using Result = decltype (Kernel<Baseline>::run (std::declval<Args>()...));
    Result (*chosen) (Args...) noexcept = &runBaseline<Kernel, Args...>;
   #if SK_SIMD_WITH_AVX2
    if (activeInstructionSet() == InstructionSet::avx2)
        chosen = &runAvx2<Kernel, Args...>;
   #endif
    return chosen;
}
}
