#pragma once

#include "SK_ExactTanh.h"
#include "SK_FloorGuard.h"
#include "SK_ExactTanhLanes.h"
#include "SK_QuadratureOsc.h"
#include "SK_ShimmerPitchShifter.h"
#include "SK_SmoothedDelayWrite.h"

#include <cmath>

// The shifter's step over a block, in place (processSample is this on one
// sample), with the oscillators, delay lines and limiter inline and the C
// library's tanhf bits. The state lives in
// locals during the block (the buffers' writes could otherwise alias it).
inline void skShimmerProcessBlock (SK_ShimmerPitchShifter& p, float* samples, int count) noexcept
{
    using Osc = sonderik::SK_QuadratureOsc;
    constexpr float invalidLimit = skRunawayBoundFloat;

    const float upper = (float) (p.window - p.margin);
    const float lower = (float) p.margin;
    const float span = (float) p.range;
    const float half = (float) p.halfRange;
    const float wobble = (float) p.wobbleDepth;
    const int halfRange = p.halfRange, margin = p.margin;
    const double centre = (double) (p.margin + p.halfRange);
    const float rate = p.rate, mix = p.mix;

    // subtracts or adds the range until inside, without a loop whose length
    // depends on the pitch setting
    auto wrapIntoWindow = [=] (float position)
    {
        if (position > upper)
            position -= span * std::ceil ((position - upper) / span);

        if (position < lower)
            position += span * std::ceil ((lower - position) / span);

        return position;
    };

    SK_SmoothedDelayWriteRun lines[2] { SK_SmoothedDelayWriteRun (p.lines[0]), SK_SmoothedDelayWriteRun (p.lines[1]) };

    float head1 = p.headPosition1, head2 = p.headPosition2, gain1 = p.gain1, gain2 = p.gain2;
    float headSum = p.headSum, smoothedSum = p.smoothedSum, output = p.output;
    auto& filter = p.outputFilter;
    const float g = filter.g, G = filter.G;
    float filterState = filter.state;

    auto& lfo1 = p.lfos[0];
    auto& lfo2 = p.lfos[1];
    const double* table1 = lfo1.getTable (Osc::sine);
    const double* table2 = lfo2.getTable (Osc::sine);

    for (int k = 0; k < count; ++k)
    {
        const float x = skFiniteOrZero (samples[k]);

        lfo1.nextTableValue (table1);
        lfo2.nextTableValue (table2);
        const float w1 = (float) lfo1.value;
        const float w2 = (float) lfo2.value;

        head1 = wrapIntoWindow (skFiniteOrZero (head1 + rate));
        head2 = wrapIntoWindow (head1 + half);

        const float r = (float) (std::abs ((double) head1 - halfRange + margin) / centre);
        gain2 = r;
        gain1 = 1.0f - r;

        const float t1 = head1 + w1 * wobble;
        const float t2 = head2 + w2 * wobble;
        lines[0].target = t1 <= invalidLimit ? 0.0f : t1;
        lines[1].target = t2 <= invalidLimit ? 0.0f : t2;

        const float h1 = lines[0].process (x, 0.0f);
        const float h2 = lines[1].process (x, 0.0f);

        headSum = h1 * gain1 + h2 * gain2;
        smoothedSum = (smoothedSum - headSum) * 0.75f + headSum;

        // outputFilter.processLowpass
        const float m = (1.0f - mix) * x + mix * smoothedSum;
        const float lp = (g * m + filterState) * G;
        filterState = skFlushTinyOrInvalid (2.0f * lp - filterState);

        samples[k] = m - lp;   // limited below, four at a time
    }

    // The limiter feeds nothing back, so it runs after the loop (same bits).
    int k = 0;
    for (; k + 4 <= count; k += 4)
        _mm_storeu_ps (samples + k, sk_exact::tanhf4 (_mm_loadu_ps (samples + k)));
    for (; k < count; ++k)
        samples[k] = sk_exact::tanhf (samples[k]);

    if (count > 0)
        output = samples[count - 1];

    lines[0].store();
    lines[1].store();

    p.headPosition1 = head1;
    p.headPosition2 = head2;
    p.gain1 = gain1;
    p.gain2 = gain2;
    p.headSum = headSum;
    p.smoothedSum = smoothedSum;
    p.output = output;
    filter.state = filterState;
}
