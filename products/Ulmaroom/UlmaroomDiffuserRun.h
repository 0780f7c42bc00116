#pragma once

#include "SK_StereoDiffuser.h"

// SK_StereoDiffuser::process with a channel's four all-passes in one pass
// over the samples (each all-pass's read lies behind every write of the
// run), so a sample goes through all four while it is in a register. Same
// operations and bits as the stage-by-stage form, which runs wherever a run
// would not fit (a delay at most the run's length).
struct UlmaroomDiffuserRun
{
    static void process (SK_StereoDiffuser& diffuser, float* left, float* right, float amount, int count) noexcept;
};
