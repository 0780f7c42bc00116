#pragma once

#include "SK_QuadratureOsc.h"

namespace sonderik
{

// nextSmoothRandoms of two oscillators over one run, the two smoothing
// recursions in one loop so their latency chains overlap instead of running
// one after the other. Each step has nextValue (randomSmooth)'s operations,
// so the values and states keep their bits; a step that takes either phase
// out of [0, tableSize) goes through nextValue itself, which draws the next
// random value.
struct SK_SmoothRandomPair
{
    static void run (SK_QuadratureOsc& a, SK_QuadratureOsc& b, float* outA, float* outB, int count) noexcept
    {
        int i = 0;

        while (i < count)
        {
            float sa = a.smoothedRandom, pa = a.phase;
            float sb = b.smoothedRandom, pb = b.phase;
            const float ha = a.heldRandomFloat, ka = a.smoothComplement, ca = a.smoothCoefficient;
            const float hb = b.heldRandomFloat, kb = b.smoothComplement, cb = b.smoothCoefficient;
            const float stepA = a.increment, sizeA = (float) a.tableSize;
            const float stepB = b.increment, sizeB = (float) b.tableSize;

            for (; i < count; ++i)
            {
                const float na = pa + stepA, nb = pb + stepB;

                if (! (na < sizeA && na >= 0.0f && nb < sizeB && nb >= 0.0f))
                    break;

                sa = ha * ka + sa * ca;
                sb = hb * kb + sb * cb;
                outA[i] = sa;
                outB[i] = sb;
                pa = na;
                pb = nb;
            }

            a.smoothedRandom = sa;
            a.phase = pa;
            b.smoothedRandom = sb;
            b.phase = pb;

            if (i < count)
            {
                a.nextValue (SK_QuadratureOsc::randomSmooth);
                b.nextValue (SK_QuadratureOsc::randomSmooth);
                outA[i] = a.smoothedRandom;
                outB[i] = b.smoothedRandom;
                ++i;
            }
        }

        if (count > 0)
        {
            a.value = a.smoothedRandom;
            b.value = b.smoothedRandom;
        }
    }
};

} // namespace sonderik
