#pragma once

#include "SK_StereoDiffuser.h"

// SK_StereoDiffuser::process with its operations and bits, eight samples at a
// time where the CPU has AVX2 (no fused multiply-adds); elsewhere it calls the
// diffuser's own process.
struct SK_StereoDiffuserRun
{
    static void process (SK_StereoDiffuser& diffuser, float* left, float* right, float amount, int count) noexcept;
};
