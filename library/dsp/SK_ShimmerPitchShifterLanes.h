/*
 * Runs four shifters together, one per SSE lane. State is gathered from the objects into vectors
 * and per-lane arrays, carried through the sample loop and written back once at the end. The block
 * is worked in chunks: each chunk first tabulates the wobble of both oscillators, then steps head
 * positions, crossfade gains, delay reads, line writes, low cut and limiter sample by sample. The
 * four pointers must name different shifters, since two lanes on one object would write the same
 * buffers and overwrite each other's state.
 */
#pragma once

#include "SK_ExactTanhLanes.h"
#include "SK_FloorGuardLanes.h"
#include "SK_QuadratureOsc.h"
#include "SK_ShimmerPitchShifter.h"
#include "SK_SmoothedDelayWrite.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#if defined(__SSE2__)
// Four shifters' skShimmerProcessBlock steps as the lanes of one vector, with
// every operation of the scalar step in its order (no fused multiply-add), so
// each lane keeps the scalar bits. Per sample and lane the caller gives the
// input, the rate and a rest flag (setPitch (0, 1) just before the step: the
// first head back to its rest position, mix 1; rests may be null: none). samples, rates and rests hold
// four interleaved lanes (lane k of sample i at 4 i + k); samples is replaced
// by the shifted output; the limiter (tanh) may be swapped for a faster
// form. Returns false, with nothing changed, when a shifter's
// two lines do not run in step (the scalar form then serves).
namespace sk_shimmer_lanes
{
// A single write index per shifter serves both lines below, so size and position must match. An
// index equal to the size is allowed because the wrap comes just before the next write: a line of
// 5027 that has filled cell 5026 holds 5027. The buffers are read through raw pointers, so their
// length must be the size.
inline bool linesInStep (const SK_ShimmerPitchShifter& s) noexcept
{
    const auto& a = s.lines[0];
    const auto& b = s.lines[1];
    return a.size > 0 && a.size == b.size && a.writeIndex == b.writeIndex && a.writeIndex >= 0 && a.writeIndex <= a.size
           && (size_t) a.size == a.buffer.size() && (size_t) b.size == b.buffer.size();
}

}

// A replacement needs the same call: four lanes in, four out. Its result goes to samples and to
// each shifter's output and feeds nothing back, so it cannot disturb the filter or the delay
// lines.
struct SK_ShimmerExactLimiter
{
    __m128 operator() (__m128 x) const noexcept { return sk_exact::tanhf4 (x); }
};

// samples and rates must hold 4 * count floats and need no alignment. The speed comes from rates
// alone: the shifters' own rate member is neither read nor updated. A rest, by contrast, leaves
// its mix of 1 stored in the shifter. A count of 0 runs no step and still returns true.
template <typename Limiter = SK_ShimmerExactLimiter>
inline bool skShimmerProcessLanes (SK_ShimmerPitchShifter* const* shifters, float* samples, const float* rates,
                                   const bool* rests, int count, Limiter limit = {}) noexcept
{
    using Osc = sonderik::SK_QuadratureOsc;
    constexpr int lanes = 4, chunk = 64;

    for (int k = 0; k < lanes; ++k)
        if (! sk_shimmer_lanes::linesInStep (*shifters[k]))
            return false;

    auto vec = [shifters] (auto get) { return _mm_setr_ps (get (*shifters[0]), get (*shifters[1]), get (*shifters[2]), get (*shifters[3])); };
    auto select = [] (__m128 m, __m128 a, __m128 b) { return _mm_or_ps (_mm_and_ps (m, a), _mm_andnot_ps (m, b)); };

    alignas (16) float upperA[lanes], lowerA[lanes], spanA[lanes];
    // These stay in double because the scalar step works out the crossfade ratio in double; float
    // could round differently.
    double centreA[lanes], halfRangeA[lanes], marginA[lanes];

    for (int k = 0; k < lanes; ++k)
    {
        const auto& p = *shifters[k];
        upperA[k] = (float) (p.window - p.margin);
        lowerA[k] = (float) p.margin;
        spanA[k] = (float) p.range;
        centreA[k] = (double) (p.margin + p.halfRange);
        halfRangeA[k] = (double) p.halfRange;
        marginA[k] = (double) p.margin;
    }

    const __m128 upper = _mm_load_ps (upperA), lower = _mm_load_ps (lowerA);
    const __m128 half = vec ([] (const SK_ShimmerPitchShifter& p) { return (float) p.halfRange; });
    const __m128 wobble = vec ([] (const SK_ShimmerPitchShifter& p) { return (float) p.wobbleDepth; });
    // The position setPitch gives the first head for a shift of 0: 55 + 2458 = 2513 at 44.1 kHz.
    const __m128 restPosition = vec ([] (const SK_ShimmerPitchShifter& p) { return (float) (p.margin + p.halfRange); });
    const __m128d centreLo = _mm_setr_pd (centreA[0], centreA[1]), centreHi = _mm_setr_pd (centreA[2], centreA[3]);
    const __m128d halfLo = _mm_setr_pd (halfRangeA[0], halfRangeA[1]), halfHi = _mm_setr_pd (halfRangeA[2], halfRangeA[3]);
    const __m128d marginLo = _mm_setr_pd (marginA[0], marginA[1]), marginHi = _mm_setr_pd (marginA[2], marginA[3]);
    const __m128d magnitudeD = _mm_castsi128_pd (_mm_set1_epi64x (0x7fffffffffffffffLL));

    const __m128 g = vec ([] (const SK_ShimmerPitchShifter& p) { return p.outputFilter.g; });
    const __m128 G = vec ([] (const SK_ShimmerPitchShifter& p) { return p.outputFilter.G; });
    __m128 mix = vec ([] (const SK_ShimmerPitchShifter& p) { return p.mix; });

    __m128 head1 = vec ([] (const SK_ShimmerPitchShifter& p) { return p.headPosition1; });
    __m128 head2 = vec ([] (const SK_ShimmerPitchShifter& p) { return p.headPosition2; });
    __m128 gain1 = vec ([] (const SK_ShimmerPitchShifter& p) { return p.gain1; });
    __m128 gain2 = vec ([] (const SK_ShimmerPitchShifter& p) { return p.gain2; });
    __m128 headSum = vec ([] (const SK_ShimmerPitchShifter& p) { return p.headSum; });
    __m128 smoothedSum = vec ([] (const SK_ShimmerPitchShifter& p) { return p.smoothedSum; });
    __m128 filterState = vec ([] (const SK_ShimmerPitchShifter& p) { return p.outputFilter.state; });

    // the two heads' glides (line 0: head 1, line 1: head 2)
    const __m128 coefficient1 = vec ([] (const SK_ShimmerPitchShifter& p) { return p.lines[0].smoothCoefficient; });
    const __m128 complement1 = vec ([] (const SK_ShimmerPitchShifter& p) { return p.lines[0].smoothComplement; });
    const __m128 coefficient2 = vec ([] (const SK_ShimmerPitchShifter& p) { return p.lines[1].smoothCoefficient; });
    const __m128 complement2 = vec ([] (const SK_ShimmerPitchShifter& p) { return p.lines[1].smoothComplement; });
    __m128 smoothed1 = vec ([] (const SK_ShimmerPitchShifter& p) { return p.lines[0].smoothedDelay; });
    __m128 smoothed2 = vec ([] (const SK_ShimmerPitchShifter& p) { return p.lines[1].smoothedDelay; });
    __m128 target1 = vec ([] (const SK_ShimmerPitchShifter& p) { return p.lines[0].targetDelay; });
    __m128 target2 = vec ([] (const SK_ShimmerPitchShifter& p) { return p.lines[1].targetDelay; });
    __m128 lastInput = vec ([] (const SK_ShimmerPitchShifter& p) { return p.lines[0].lastInput; });
    __m128 lastOutput1 = vec ([] (const SK_ShimmerPitchShifter& p) { return p.lines[0].lastOutput; });
    __m128 lastOutput2 = vec ([] (const SK_ShimmerPitchShifter& p) { return p.lines[1].lastOutput; });

    const __m128 sizes = vec ([] (const SK_ShimmerPitchShifter& p) { return (float) p.lines[0].size; });
    const __m128i sizesI = _mm_setr_epi32 (shifters[0]->lines[0].size, shifters[1]->lines[0].size,
                                           shifters[2]->lines[0].size, shifters[3]->lines[0].size);
    float* data1[lanes];
    float* data2[lanes];
    int sizeOf[lanes];
    alignas (16) int writeIndex[lanes];

    for (int k = 0; k < lanes; ++k)
    {
        data1[k] = shifters[k]->lines[0].buffer.data();
        data2[k] = shifters[k]->lines[1].buffer.data();
        sizeOf[k] = shifters[k]->lines[0].size;
        writeIndex[k] = shifters[k]->lines[0].writeIndex;
    }

    // Equal sizes and positions stay equal, as each line advances by one cell per sample, so one
    // test serves the whole call.
    bool sharedWrites = true;
    for (int k = 1; k < lanes; ++k)
        sharedWrites = sharedWrites && writeIndex[k] == writeIndex[0] && sizeOf[k] == sizeOf[0];

    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps (1.0f);
    const __m128 magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    const __m128 largest = _mm_set1_ps (FLT_MAX), tiny = _mm_set1_ps (1.0e-30f);
    const __m128 invalidLimit = _mm_set1_ps (skRunawayBoundFloat);
    const __m128 guardLimit = _mm_set1_ps (skFloorGuardLimit());
    const __m128 nearZero = _mm_set1_ps (0.0001f);
    const __m128i oneI = _mm_set1_epi32 (1), zeroI = _mm_setzero_si128();

    // the scalar window wrap, for the rare lanes outside the window
    auto wrapIntoWindow = [&] (__m128 position)
    {
        // With upper 4972, lower 55 and span 4917, a position of 5000 gives ceil (28 / 4917) = 1
        // and lands on 83. The early return spares the usual step the store and the loop.
        const __m128 outside = _mm_or_ps (_mm_cmpgt_ps (position, upper), _mm_cmplt_ps (position, lower));

        if (_mm_movemask_ps (outside) == 0)
            return position;

        alignas (16) float v[lanes];
        _mm_store_ps (v, position);

        for (int k = 0; k < lanes; ++k)
        {
            if (v[k] > upperA[k])
                v[k] -= spanA[k] * std::ceil ((v[k] - upperA[k]) / spanA[k]);

            if (v[k] < lowerA[k])
                v[k] += spanA[k] * std::ceil ((lowerA[k] - v[k]) / spanA[k]);
        }

        return _mm_load_ps (v);
    };

    // one head's SK_SmoothedDelayWriteRun glide and read, before the write
    auto glideAndRead = [&] (__m128 coefficient, __m128 complement, __m128& smoothed, __m128 target,
                             __m128 writePosition, float* const* data, __m128 x)
    {
        __m128 d = _mm_add_ps (_mm_mul_ps (coefficient, smoothed), _mm_mul_ps (complement, target));
        // The <= comparison is false for NaN, so the unordered test is needed to catch it. Either
        // way the glide restarts from 0, and that 0 is kept in smoothed so a bad value cannot
        // carry into later samples.
        const __m128 bad = _mm_or_ps (_mm_cmple_ps (d, guardLimit), _mm_cmpunord_ps (d, d));
        d = _mm_andnot_ps (bad, d);
        smoothed = d;

        // A delay this short asks for the current input, which is not in the line yet as the write
        // follows the read, so x itself is returned.
        const __m128 useInput = _mm_cmpngt_ps (d, nearZero);
        // A negative or infinite delay is read as 0, so no infinity reaches the index arithmetic
        // below.
        const __m128 valid = _mm_and_ps (_mm_cmpge_ps (d, zero), _mm_cmple_ps (_mm_and_ps (d, magnitude), largest));
        const __m128 delay = _mm_and_ps (d, valid);

        // Example with size 5027, write position 10 and delay 100.25: p is -90.25, wrapped to
        // 4936.75, so whole is 4936 and f is 0.75. The result is 0.25 times cell 4935 plus 0.75
        // times cell 4936.
        __m128 p = _mm_sub_ps (writePosition, delay);
        p = select (_mm_cmpge_ps (p, sizes), _mm_sub_ps (p, sizes), p);
        p = select (_mm_cmplt_ps (p, zero), _mm_add_ps (p, sizes), p);

        const __m128i whole = _mm_cvttps_epi32 (p);
        const __m128 f = _mm_sub_ps (p, _mm_cvtepi32_ps (whole));
        __m128i i0 = _mm_sub_epi32 (whole, oneI);
        i0 = _mm_add_epi32 (i0, _mm_and_si128 (_mm_cmplt_epi32 (i0, zeroI), sizesI));
        // whole can equal the size, as adding the size to a tiny negative p may round up to it.
        // The index then wraps to cell 0 here, while a whole of 0 has sent i0 to the last cell
        // above.
        __m128i i1 = _mm_sub_epi32 (whole, _mm_andnot_si128 (_mm_cmplt_epi32 (whole, sizesI), sizesI));

        alignas (16) int a0[lanes], a1[lanes];
        _mm_store_si128 ((__m128i*) a0, i0);
        _mm_store_si128 ((__m128i*) a1, i1);

        // a position more than one length out (a runaway glide) wraps as the scalar read does
        const __m128i outside = _mm_or_si128 (_mm_cmplt_epi32 (whole, zeroI), _mm_cmpgt_epi32 (whole, sizesI));
        if (_mm_movemask_epi8 (outside) != 0)
        {
            alignas (16) int wholes[lanes];
            _mm_store_si128 ((__m128i*) wholes, whole);

            for (int k = 0; k < lanes; ++k)
            {
                a0[k] = skWrapIndex (wholes[k] - 1, sizeOf[k]);
                a1[k] = skWrapIndex (wholes[k], sizeOf[k]);
            }
        }
        const __m128 da = _mm_setr_ps (data[0][a0[0]], data[1][a0[1]], data[2][a0[2]], data[3][a0[3]]);
        const __m128 db = _mm_setr_ps (data[0][a1[0]], data[1][a1[1]], data[2][a1[2]], data[3][a1[3]]);

        const __m128 read = _mm_add_ps (_mm_mul_ps (_mm_sub_ps (one, f), da), _mm_mul_ps (f, db));
        return select (useInput, x, read);
    };

    alignas (16) float w1s[lanes * chunk], w2s[lanes * chunk];

    for (int start = 0; start < count; start += chunk)
    {
        const int n = std::min (chunk, count - start);
        float* const block = samples + lanes * start;

        // the wobble oscillators do not depend on the audio: each runs over the
        // chunk; lanes whose oscillators run in step with the first lane's share
        // its values and only step their phases
        bool inStep[lanes] { true, true, true, true };

        // Phase, increment and table size must be exactly equal, so that the values match bit for
        // bit over the chunk. A NaN phase compares unequal, and its lane then runs by itself.
        for (int k = 1; k < lanes; ++k)
            for (size_t o = 0; o < 2; ++o)
                inStep[k] = inStep[k] && shifters[k]->lfos[o].phase == shifters[0]->lfos[o].phase
                            && shifters[k]->lfos[o].increment == shifters[0]->lfos[o].increment
                            && shifters[k]->lfos[o].tableSize == shifters[0]->lfos[o].tableSize;

        const bool allInStep = inStep[1] && inStep[2] && inStep[3];

        for (int k = 0; k < lanes; ++k)
        {
            // Lane 0 has already been through the loop below, so its column is complete when it is
            // spread over the other three; the per-lane copy further down is then skipped.
            if (allInStep && k == 1)
            {
                // every lane takes the first lane's values: one broadcast per sample
                for (float* w : { w1s, w2s })
                    for (int i = n - 1; i >= 0; --i)
                        _mm_store_ps (w + lanes * i, _mm_set1_ps (w[lanes * i]));
            }

            if (k > 0 && inStep[k])
            {
                // the same steps from the same phase: the first lane's phase and
                // value (the random draws at a wrap feed nothing of a sine)
                for (size_t o = 0; o < 2; ++o)
                {
                    float* const w = o == 0 ? w1s : w2s;

                    if (! allInStep)
                        for (int i = 0; i < n; ++i)
                            w[lanes * i + k] = w[lanes * i];

                    // Lane 0 has finished the chunk by now, so this is the phase the lane's own n
                    // steps would have reached. Without the copy the lane would fall behind and
                    // lose step at the next chunk.
                    shifters[k]->lfos[o].phase = shifters[0]->lfos[o].phase;
                    shifters[k]->lfos[o].value = shifters[0]->lfos[o].value;
                }

                continue;
            }

            auto& lfo1 = shifters[k]->lfos[0];
            auto& lfo2 = shifters[k]->lfos[1];
            const double* table1 = lfo1.getTable (Osc::sine);
            const double* table2 = lfo2.getTable (Osc::sine);

            for (int i = 0; i < n; ++i)
            {
                lfo1.nextTableValue (table1);
                w1s[lanes * i + k] = (float) lfo1.value;
            }

            for (int i = 0; i < n; ++i)
            {
                lfo2.nextTableValue (table2);
                w2s[lanes * i + k] = (float) lfo2.value;
            }
        }

        for (int i = 0; i < n; ++i)
        {
            const int at = lanes * (start + i);
            __m128 x = _mm_loadu_ps (block + lanes * i);
            // NaN and infinities fail the comparison and become 0 before they can enter the delay
            // lines.
            x = _mm_and_ps (x, _mm_cmple_ps (_mm_and_ps (x, magnitude), largest));

            if (rests != nullptr)
            {
                // A true flag is 1, and 0 - 1 sets all bits, which makes the lane's mask. The rate
                // is still added after this, so a resting lane keeps its position only if the
                // caller gives a rate of 0.
                const __m128 rest = _mm_castsi128_ps (_mm_sub_epi32 (zeroI, _mm_setr_epi32 (rests[at], rests[at + 1], rests[at + 2], rests[at + 3])));
                head1 = select (rest, restPosition, head1);
                mix = select (rest, one, mix);
            }

            __m128 h = _mm_add_ps (head1, _mm_loadu_ps (rates + at));
            h = _mm_and_ps (h, _mm_cmple_ps (_mm_and_ps (h, magnitude), largest));
            // head1 is wrapped first and head2 derived from it on each sample, so the two cannot
            // drift apart. With the 44.1 kHz sizes a head1 of 4000 puts head2 at 6458, wrapped to
            // 1541.
            head1 = wrapIntoWindow (h);
            head2 = wrapIntoWindow (_mm_add_ps (head1, half));

            // (float) (|(double) head1 - halfRange + margin| / centre), two lanes at a time
            const __m128d hLo = _mm_cvtps_pd (head1);
            const __m128d hHi = _mm_cvtps_pd (_mm_movehl_ps (head1, head1));
            // At 44.1 kHz a head1 of 2403 makes this 0, so the first head alone is heard; at 1000
            // it is 1403 / 2513, about 0.56 for the second head and 0.44 for the first.
            const __m128d rLo = _mm_div_pd (_mm_and_pd (_mm_add_pd (_mm_sub_pd (hLo, halfLo), marginLo), magnitudeD), centreLo);
            const __m128d rHi = _mm_div_pd (_mm_and_pd (_mm_add_pd (_mm_sub_pd (hHi, halfHi), marginHi), magnitudeD), centreHi);
            const __m128 r = _mm_movelh_ps (_mm_cvtpd_ps (rLo), _mm_cvtpd_ps (rHi));
            gain2 = r;
            gain1 = _mm_sub_ps (one, r);

            const __m128 t1 = _mm_add_ps (head1, _mm_mul_ps (_mm_load_ps (w1s + lanes * i), wobble));
            const __m128 t2 = _mm_add_ps (head2, _mm_mul_ps (_mm_load_ps (w2s + lanes * i), wobble));
            target1 = _mm_andnot_ps (_mm_cmple_ps (t1, invalidLimit), t1);
            target2 = _mm_andnot_ps (_mm_cmple_ps (t2, invalidLimit), t2);

            // both lines take the same write: (x + 1) - 1 flushes a denormal
            lastInput = _mm_sub_ps (_mm_add_ps (x, one), one);

            const __m128 writePosition = _mm_cvtepi32_ps (_mm_load_si128 ((const __m128i*) writeIndex));
            const __m128 h1 = glideAndRead (coefficient1, complement1, smoothed1, target1, writePosition, data1, x);
            const __m128 h2 = glideAndRead (coefficient2, complement2, smoothed2, target2, writePosition, data2, x);
            lastOutput1 = h1;
            lastOutput2 = h2;

            alignas (16) float written1[lanes], written2[lanes];
            // The feedback is 0, as in the scalar call, yet the product stays: NaN or infinity
            // times 0 is NaN, so leaving the term out would store something else for such a read.
            _mm_store_ps (written1, _mm_add_ps (_mm_mul_ps (h1, zero), lastInput));
            _mm_store_ps (written2, _mm_add_ps (_mm_mul_ps (h2, zero), lastInput));

            if (sharedWrites)
            {
                // every line writes at the same position (SK_DelayLine::writeAt's steps)
                int w = writeIndex[0];
                // The position is wrapped before the write and stored unwrapped as w + 1: 5027
                // becomes cell 0 here, and the next index is 1.
                if (w >= sizeOf[0] || w < 0)
                    w = ((w % sizeOf[0]) + sizeOf[0]) % sizeOf[0];

                for (int k = 0; k < lanes; ++k)
                {
                    data1[k][w] = written1[k];
                    data2[k][w] = written2[k];
                }

                _mm_store_si128 ((__m128i*) writeIndex, _mm_set1_epi32 (w + 1));
            }
            else
            {
                for (int k = 0; k < lanes; ++k)
                {
                    int w = writeIndex[k];
                    if (w >= sizeOf[k] || w < 0)
                        w = ((w % sizeOf[k]) + sizeOf[k]) % sizeOf[k];
                    data1[k][w] = written1[k];
                    data2[k][w] = written2[k];
                    writeIndex[k] = w + 1;
                }
            }

            headSum = _mm_add_ps (_mm_mul_ps (h1, gain1), _mm_mul_ps (h2, gain2));
            // Each step covers a quarter of the way to headSum: from 0 towards 1 the first value
            // is (0 - 1) * 0.75 + 1 = 0.25.
            smoothedSum = _mm_add_ps (_mm_mul_ps (_mm_sub_ps (smoothedSum, headSum), _mm_set1_ps (0.75f)), headSum);

            const __m128 m = _mm_add_ps (_mm_mul_ps (_mm_sub_ps (one, mix), x), _mm_mul_ps (mix, smoothedSum));
            const __m128 lp = _mm_mul_ps (_mm_add_ps (_mm_mul_ps (g, m), filterState), G);
            const __m128 next = _mm_sub_ps (_mm_mul_ps (_mm_set1_ps (2.0f), lp), filterState);
            const __m128 a = _mm_and_ps (next, magnitude);
            // NaN, infinity and magnitudes under 1e-30 become 0, so the filter's feedback cannot
            // hold on to them.
            filterState = _mm_and_ps (next, _mm_and_ps (_mm_cmpge_ps (a, tiny), _mm_cmple_ps (a, largest)));

            _mm_storeu_ps (block + lanes * i, limit (_mm_sub_ps (m, lp)));
        }
    }

    // The rows are picked by number below: 8 + line and 11 + line rely on each head pair standing
    // side by side, so a new entry belongs at the end.
    alignas (16) float v[13][lanes];
    const __m128 all[13] { head1, head2, gain1, gain2, headSum, smoothedSum, filterState, mix,
                           smoothed1, smoothed2, lastInput, lastOutput1, lastOutput2 };
    for (int j = 0; j < 13; ++j)
        _mm_store_ps (v[j], all[j]);

    alignas (16) float t1s[lanes], t2s[lanes];
    _mm_store_ps (t1s, target1);
    _mm_store_ps (t2s, target2);

    for (int k = 0; k < lanes; ++k)
    {
        auto& p = *shifters[k];
        p.headPosition1 = v[0][k];
        p.headPosition2 = v[1][k];
        p.gain1 = v[2][k];
        p.gain2 = v[3][k];
        p.headSum = v[4][k];
        p.smoothedSum = v[5][k];
        p.outputFilter.state = v[6][k];
        p.mix = v[7][k];

        if (count > 0)
            p.output = samples[lanes * (count - 1) + k];

        for (int line = 0; line < 2; ++line)
        {
            auto& l = p.lines[(size_t) line];
            // Both lines get the same index, at most the size, so linesInStep still holds for the
            // next call.
            l.writeIndex = writeIndex[k];
            l.smoothedDelay = v[8 + line][k];
            l.targetDelay = line == 0 ? t1s[k] : t2s[k];
            l.lastInput = v[10][k];
            l.lastOutput = v[11 + line][k];
        }
    }

    return true;
}
#endif
