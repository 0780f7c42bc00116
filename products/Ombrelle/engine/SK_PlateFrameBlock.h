#pragma once

#include "SK_PlateReverb.h"

// SK_PlateReverb::processFrame over a run of frames, the mix given per frame.
// With both modulation smoothers settled and the mix the same for every
// frame, each frame uses the same tank gains and mix: the run then goes
// through the plate's block form with those gains, which gives the frame
// step's bits. Otherwise it runs frame by frame.
class SK_PlateFrameBlock
{
public:
    static void process (SK_PlateReverb& plate, float* left, float* right, const float* mix, int count) noexcept;
};
