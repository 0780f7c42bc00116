#pragma once

#include "SK_StereoDiffuser.h"

// SK_StereoDiffuser::process with a channel's four all-passes in one pass
// over the samples (each all-pass's read lies behind every write of the
// run), so a sample goes through all four while it is in a register. Same
// operations and bits as the stage-by-stage form, which runs wherever a run
// would not fit (a delay at most the run's length).
class UlmaroomDiffuserRun
{
public:
    void process (SK_StereoDiffuser& diffuser, float* left, float* right, float amount, int count) noexcept;

private:
    // the stages' delays at the rate they were worked out for
    double delaysRate = 0.0;
    int delays[2][SK_StereoDiffuser::numStages] {};
    int bufferLength = 0, most = 0;
};
