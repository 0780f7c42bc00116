/*
 * Steps a delay line by one sample through a temporary run, whose store() commits the state.
 */
#include "SK_SmoothedDelayWrite.h"

float SK_SmoothedDelayWrite (SK_DelayLine& line, float x, float feedback) noexcept
{
    jassert (line.size > 0 && (size_t) line.size == line.buffer.size());
    SK_SmoothedDelayWriteRun run (line);
    const float out = run.process (x, feedback);
    run.store();
    return out;
}
