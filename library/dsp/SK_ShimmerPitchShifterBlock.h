#pragma once

#include "SK_ExactTanh.h"
#include "SK_QuadratureOscTableStep.h"
#include "SK_ShimmerPitchShifter.h"
#include "SK_SmoothedDelayWriteInline.h"

#include <cmath>

// SK_ShimmerPitchShifter::processSample over a block, in place, with the
// oscillators, delay lines and limiter inline: the same steps and roundings
// (the C library's tanhf bits), a fraction of the calls.
inline void skShimmerProcessBlock (SK_ShimmerPitchShifter& p, float* samples, int count) noexcept
{
    using Osc = sonderik::SK_QuadratureOsc;
    constexpr float invalidLimit = -9.94626945e17f;

    const double* table1 = p.lfos[0].getTable (Osc::sine);
    const double* table2 = p.lfos[1].getTable (Osc::sine);
    const float upper = (float) (p.window - p.margin);
    const float lower = (float) p.margin;
    const float span = (float) p.range;
    const float half = (float) p.halfRange;
    const float wobble = (float) p.wobbleDepth;
    const double centre = (double) (p.margin + p.halfRange);

    auto wrapIntoWindow = [&] (float position)
    {
        if (position > upper)
            position -= span * std::ceil ((position - upper) / span);

        if (position < lower)
            position += span * std::ceil ((lower - position) / span);

        return position;
    };

    for (int k = 0; k < count; ++k)
    {
        const float x = skFiniteOrZero (samples[k]);

        sonderik::skNextTableValue (p.lfos[0], table1, Osc::sine);
        sonderik::skNextTableValue (p.lfos[1], table2, Osc::sine);
        const float w1 = (float) p.lfos[0].value;
        const float w2 = (float) p.lfos[1].value;

        p.headPosition1 = wrapIntoWindow (skFiniteOrZero (p.headPosition1 + p.rate));
        p.headPosition2 = wrapIntoWindow (p.headPosition1 + half);

        const float r = (float) (std::abs ((double) p.headPosition1 - p.halfRange + p.margin) / centre);
        p.gain2 = r;
        p.gain1 = 1.0f - r;

        const float t1 = p.headPosition1 + w1 * wobble;
        const float t2 = p.headPosition2 + w2 * wobble;
        p.lines[0].targetDelay = t1 <= invalidLimit ? 0.0f : t1;
        p.lines[1].targetDelay = t2 <= invalidLimit ? 0.0f : t2;

        const float h1 = skSmoothedDelayWriteInline (p.lines[0], x, 0.0f);
        const float h2 = skSmoothedDelayWriteInline (p.lines[1], x, 0.0f);

        p.headSum = h1 * p.gain1 + h2 * p.gain2;
        p.smoothedSum = (p.smoothedSum - p.headSum) * 0.75f + p.headSum;

        const float m = (1.0f - p.mix) * x + p.mix * p.smoothedSum;
        const float lp = p.outputFilter.processLowpass (m);
        p.output = sk_exact::tanhf (m - lp);
        samples[k] = p.output;
    }
}
