#pragma once

#include "SK_StereoDiffuser.h"

// Block form of SK_StereoDiffuser::process, on the diffuser's own lines and
// smoother, with the same bits. Each all-pass reads at least its delay back,
// so a stage can run a chunk no longer than its delay before the next stage
// starts on it: stage by stage the reads, the stored values and the outputs
// are plain vector loops.
class SK_StereoDiffuserBlock
{
public:
    static void process (SK_StereoDiffuser& diffuser, float* left, float* right, float amount, int count) noexcept;

    // The stages' delays in samples at the diffuser's rate.
    static float delayOf (const SK_StereoDiffuser& diffuser, bool right, int stage) noexcept;
};
