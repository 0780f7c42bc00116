#pragma once

// Marks a hot loop to be compiled twice, for AVX2 with FMA units and for the
// baseline, and picked when the library loads. The two may differ in the last
// bit where the AVX2 build fuses a multiply with an add.
#if defined(__GNUC__) && ! defined(__clang__) && defined(__x86_64__) && ! defined(SK_SIMD_BASELINE_ONLY)
 #define SK_SIMD_CLONES __attribute__ ((target_clones ("arch=x86-64-v3", "default")))
#else
 #define SK_SIMD_CLONES
#endif

// The same for loops whose results must not move at all: the clones never
// fuse a multiply with an add, so both give the baseline's bits.
#if defined(__GNUC__) && ! defined(__clang__) && defined(__x86_64__) && ! defined(SK_SIMD_BASELINE_ONLY)
 #define SK_SIMD_CLONES_EXACT __attribute__ ((target_clones ("arch=x86-64-v3", "default"), optimize ("fp-contract=off")))
#else
 #define SK_SIMD_CLONES_EXACT
#endif
