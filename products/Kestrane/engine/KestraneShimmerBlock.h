#pragma once

#include "SK_DelayLine.h"
#include "SK_Denormals.h"
#include "SK_ExactTanh.h"
#include "SK_ExactTanhLanes.h"
#include "SK_FloorGuard.h"
#include "SK_QuadratureOsc.h"
#include "SK_ShimmerPitchShifter.h"

#include <algorithm>
#include <cmath>

// The shifter's block step (skShimmerProcessBlock's bits) split in two passes.
// Everything that decides where the heads read (wobble oscillators, head
// sweep, crossfade, the lines' delay glide, read indices) does not depend on
// the audio, so it runs first for a slice of frames; the audio pass is then
// two interpolated reads, one write and the output filter per frame. The two
// lines are always written the same samples, so both heads read the first
// line's memory; both are still written, so the per-sample form can go on.
class KestraneShimmerBlock
{
public:
    static constexpr int slice = 64;

    static void process (SK_ShimmerPitchShifter& p, float* samples, int count) noexcept
    {
        for (int start = 0; start < count; start += slice)
            processSlice (p, samples + start, std::min (slice, count - start));

        if (count > 0)
            p.output = samples[count - 1];
    }

private:
    // One oscillator's table values for n steps; a step that wraps the
    // phase goes through the oscillator itself (it draws its random values
    // there), every other step is the same read and add in place.
    static void wobble (sonderik::SK_QuadratureOsc& lfo, const double* table, float* out, int n) noexcept
    {
        const int size = lfo.tableSize;
        const float fsize = (float) size;
        const float inc = lfo.increment;
        float phase = lfo.phase;
        float v = (float) lfo.value;

        for (int k = 0; k < n; ++k)
        {
            const float next = phase + inc;

            if (next >= fsize || next < 0.0f)
            {
                lfo.phase = phase;
                lfo.nextTableValue (table);
                v = (float) lfo.value;
                phase = lfo.phase;
            }
            else
            {
                v = sonderik::SK_QuadratureOsc::interpolateLinear (table, size, phase);
                phase = next;
            }

            out[k] = v;
        }

        lfo.phase = phase;
        lfo.value = (double) v;
    }

    static void processSlice (SK_ShimmerPitchShifter& p, float* samples, int count) noexcept
    {
        using Osc = sonderik::SK_QuadratureOsc;
        constexpr float invalidLimit = -9.94626945e17f;

        alignas (32) float w1[slice], w2[slice], gain1[slice], gain2[slice], f1[slice], f2[slice];
        alignas (32) int a0[slice], a1[slice], b0[slice], b1[slice], slot[slice];
        bool direct1[slice], direct2[slice];

        // Pass 1: where the heads read and how loud, frame by frame.
        wobble (p.lfos[0], p.lfos[0].getTable (Osc::sine), w1, count);
        wobble (p.lfos[1], p.lfos[1].getTable (Osc::sine), w2, count);

        const float upper = (float) (p.window - p.margin);
        const float lower = (float) p.margin;
        const float span = (float) p.range;
        const float half = (float) p.halfRange;
        const float wobbleDepth = (float) p.wobbleDepth;
        const double halfRange = (double) p.halfRange, margin = (double) p.margin;
        const double centre = (double) (p.margin + p.halfRange);
        const float rate = p.rate;

        auto wrapIntoWindow = [=] (float position)
        {
            if (position > upper)
                position -= span * std::ceil ((position - upper) / span);

            if (position < lower)
                position += span * std::ceil ((lower - position) / span);

            return position;
        };

        SK_DelayLine& line1 = p.lines[0];
        SK_DelayLine& line2 = p.lines[1];
        const int size = line1.size;
        const float fsize = (float) size;
        const float c1 = line1.smoothCoefficient, cc1 = line1.smoothComplement;
        const float c2 = line2.smoothCoefficient, cc2 = line2.smoothComplement;
        float s1 = line1.smoothedDelay, s2 = line2.smoothedDelay;
        float target1 = line1.targetDelay, target2 = line2.targetDelay;
        int index = line1.writeIndex;
        float head1 = p.headPosition1, head2 = p.headPosition2, g1 = p.gain1, g2 = p.gain2;

        // SK_DelayLine::readFractionalAt's indices and fraction.
        auto locate = [size, fsize] (int writeIndex, float delay, int& i0, int& i1, float& f)
        {
            if (! (delay >= 0.0f) || ! std::isfinite (delay))
                delay = 0.0f;

            float pos = (float) writeIndex - delay;
            if (pos >= fsize) pos -= fsize;
            if (pos < 0.0f)   pos += fsize;

            const int whole = (int) pos;
            f = pos - (float) whole;
            i0 = skWrapIndex (whole - 1, size);
            i1 = skWrapIndex (whole, size);
        };

        // the glide of SK_SmoothedDelayWriteRun::process
        auto glide = [] (float c, float cc, float& smoothed, float target)
        {
            float d = c * smoothed + cc * target;
            smoothed = d;
            if (skFloorGuard (d) != d || d != d)
            {
                d = 0.0f;
                smoothed = 0.0f;
            }
            return d;
        };

        for (int k = 0; k < count; ++k)
        {
            head1 = wrapIntoWindow (skFiniteOrZero (head1 + rate));
            head2 = wrapIntoWindow (head1 + half);

            const float r = (float) (std::abs ((double) head1 - halfRange + margin) / centre);
            g2 = r;
            g1 = 1.0f - r;
            gain1[k] = g1;
            gain2[k] = g2;

            const float t1 = head1 + w1[k] * wobbleDepth;
            const float t2 = head2 + w2[k] * wobbleDepth;
            target1 = t1 <= invalidLimit ? 0.0f : t1;
            target2 = t2 <= invalidLimit ? 0.0f : t2;

            const float d1 = glide (c1, cc1, s1, target1);
            const float d2 = glide (c2, cc2, s2, target2);

            direct1[k] = ! (d1 > 0.0001f);
            direct2[k] = ! (d2 > 0.0001f);
            locate (index, direct1[k] ? 0.0f : d1, a0[k], a1[k], f1[k]);
            locate (index, direct2[k] ? 0.0f : d2, b0[k], b1[k], f2[k]);

            if (index >= size || index < 0)
                index = ((index % size) + size) % size;
            slot[k] = index;
            ++index;
        }

        // Pass 2: the audio.
        float* const data1 = line1.buffer.data();
        float* const data2 = line2.buffer.data();
        float headSum = p.headSum, smoothedSum = p.smoothedSum;
        float lastInput = line1.lastInput, out1 = line1.lastOutput, out2 = line2.lastOutput;
        auto& filter = p.outputFilter;
        const float g = filter.g, G = filter.G, mix = p.mix;
        float filterState = filter.state;

        for (int k = 0; k < count; ++k)
        {
            const float x = skFiniteOrZero (samples[k]);

            float guarded = x + 1.0f;
            skKeepValue (guarded);
            lastInput = guarded - 1.0f;

            out1 = direct1[k] ? x : (1.0f - f1[k]) * data1[a0[k]] + f1[k] * data1[a1[k]];
            out2 = direct2[k] ? x : (1.0f - f2[k]) * data1[b0[k]] + f2[k] * data1[b1[k]];
            data1[slot[k]] = lastInput;
            data2[slot[k]] = lastInput;

            headSum = out1 * gain1[k] + out2 * gain2[k];
            smoothedSum = (smoothedSum - headSum) * 0.75f + headSum;

            const float m = (1.0f - mix) * x + mix * smoothedSum;
            const float lp = (g * m + filterState) * G;
            filterState = skFlushTinyOrInvalid (2.0f * lp - filterState);
            samples[k] = m - lp;
        }

        int k = 0;
        for (; k + 4 <= count; k += 4)
            _mm_storeu_ps (samples + k, sk_exact::tanhf4 (_mm_loadu_ps (samples + k)));
        for (; k < count; ++k)
            samples[k] = sk_exact::tanhf (samples[k]);

        line1.writeIndex = line2.writeIndex = index;
        line1.smoothedDelay = s1;
        line2.smoothedDelay = s2;
        line1.targetDelay = target1;
        line2.targetDelay = target2;
        line1.lastInput = line2.lastInput = lastInput;
        line1.lastOutput = out1;
        line2.lastOutput = out2;

        p.headPosition1 = head1;
        p.headPosition2 = head2;
        p.gain1 = g1;
        p.gain2 = g2;
        p.headSum = headSum;
        p.smoothedSum = smoothedSum;
        filter.state = filterState;
    }
};
