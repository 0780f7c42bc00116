#pragma once

#include "SK_DelayLine.h"

// Glides the line's delay toward its target, reads there, then writes
// x plus the fed-back output. Returns the read sample.
float SK_SmoothedDelayWrite (SK_DelayLine& line, float x, float feedback) noexcept;
