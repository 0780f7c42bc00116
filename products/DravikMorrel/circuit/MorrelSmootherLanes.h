#pragma once

#include "MorrelLanes.h"
#include "SK_SmoothedGain.h"

namespace morrel::lanes
{
// SK_SmoothedGain on both lanes.
class MorrelSmootherLanes
{
public:
    V target, complement, coefficient, value;

    // A glide whose next value equals its value stays there: settled, it
    // skips the step and gives the same values.
    bool settled;

    MorrelSmootherLanes (const SK_SmoothedGain& a, const SK_SmoothedGain& b) noexcept
        : target (pair (a.target, b.target)), complement (pair (a.complement, b.complement)),
          coefficient (pair (a.coefficient, b.coefficient)), value (pair (a.value, b.value)),
          settled (_mm_movemask_ps (_mm_cmpeq_ps (next(), value)) == 0xf) {}

    void store (SK_SmoothedGain& a, SK_SmoothedGain& b) const noexcept   { a.value = laneA (value); b.value = laneB (value); }

    inline V next() const noexcept
    {
        V t = target * complement;
        V v = value * coefficient;
        skKeepValue (t);
        skKeepValue (v);
        return flushTinyOrInvalid (t + v);
    }

    inline V tick() noexcept
    {
        if (! settled)
            value = next();

        return value;
    }
};
}
