#pragma once

#include "SK_StereoDiffuser.h"

// SK_StereoDiffuser::process with its operations and bits, built for AVX2
// (no fused multiply-adds) so its all-pass runs go eight samples to a
// register; on other CPUs it calls the diffuser's own process.
struct SK_StereoDiffuserRun
{
    static void process (SK_StereoDiffuser& diffuser, float* left, float* right, float amount, int count) noexcept;
};
