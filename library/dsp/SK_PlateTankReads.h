#pragma once

#include "SK_AllLanesSet.h"
#include "SK_DelayLine.h"
#include "SK_Denormals.h"
#include "SK_PlateFilterLanes.h"
#include "SK_FloorGuard.h"
#include "SK_QuadratureOsc.h"
#include "SK_SaturatingOnePole.h"
#include "SK_SmoothedGain.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#if defined(__SSE2__)
// The front both plates' block forms share with the fast filters: freeze
// glide, the two long lines' glides and reads, the input low-pass and the two
// tone filters as lanes of SK_PlateFilterLanes (run), with the sine run of
// Plate 1's oscillators and the lines' writes as copies. Line A is read before
// this sample's write, line B one write later. Inputs and targets go four
// samples at a time, then one loop whose reads fill the filters' recursion;
// every value has the per-sample form's operations and bits. The callers hold
// the clone attribute (no fused multiply-add: the read positions keep their
// bits), so run is inlined into their clones.
struct SK_PlateTankReads
{
    static constexpr int maxChunk = 64;

    struct Line
    {
        SK_DelayLine& line;
        float scale, baseMs, gain;   // target (baseMs + guard (mod * scale * depth * gain)) ms
    };

    // Outputs per sample: the input minus its low-pass, the two tone filters'
    // outputs (A's, then B's), the freeze complement and the freeze.
    struct Out
    {
        float* dryL;
        float* dryR;
        float* highpass;
        float* toneA;
        float* toneB;
        float* opens;
        float* frozen;
    };

    // skFloorGuard's limit as a float: v <= it exactly when (double) v <= the limit
    static inline float floorGuardThreshold() noexcept
    {
        constexpr double limit = -9.94626945e17;
        float f = (float) limit;
        if ((double) f > limit)
            f = std::nextafter (f, -std::numeric_limits<float>::infinity());
        return f;
    }

    // SK_DelayLine::write for each of x[0..n), as runs of copies.
    static inline void writeRun (SK_DelayLine& line, const float* x, int n) noexcept
    {
        const int size = line.size;
        int w = line.writeIndex;

        if (n <= 0 || size <= 0 || (size_t) size != line.buffer.size())
        {
            for (int i = 0; i < n; ++i)
                line.write (x[i]);
            return;
        }

        if (w >= size || w < 0)
            w = ((w % size) + size) % size;

        for (int i = 0; i < n;)
        {
            if (w >= size)
                w = 0;

            const int run = std::min (n - i, size - w);
            std::copy (x + i, x + i + run, line.buffer.data() + w);
            w += run;
            i += run;
        }

        line.writeIndex = w;
    }

    // SK_QuadratureOsc::tickSine over a run, out[i] its sine as a float: the
    // phase in a local, the oscillator's own step only where the phase wraps.
    static inline void sines (sonderik::SK_QuadratureOsc& lfo, float* out, int n) noexcept
    {
        for (int start = 0; start < n; start += maxChunk)
            sineRun (lfo, out + start, std::min (maxChunk, n - start));
    }

    static inline void sineRun (sonderik::SK_QuadratureOsc& lfo, float* out, int n) noexcept
    {
        const double* table = lfo.getTable (sonderik::SK_QuadratureOsc::sine);
        const int tableSize = lfo.tableSize;
        const float size = (float) tableSize, step = lfo.increment;
        float p = lfo.phase;

        // The phases first (a wrap takes the oscillator's own step), then the
        // table reads, which depend on no step: the loop can run them as lanes.
        alignas (32) float phases[maxChunk];
        bool stepped[maxChunk];
        bool anyStepped = false;

        for (int i = 0; i < n; ++i)
        {
            const float next = p + step;
            const bool inside = next < size && next >= 0.0f && p >= 0.0f;
            phases[i] = inside ? p : 0.0f;   // a stepped sample's read below is not used
            stepped[i] = ! inside;

            if (! inside)
            {
                anyStepped = true;
                lfo.phase = p;
                lfo.tickSine();
                out[i] = (float) lfo.sineOut;
                p = lfo.phase;
                continue;
            }

            p = next;
        }

        for (int i = 0; i < n; ++i)
        {
            // interpolateLinear for a phase inside the table: only the next index wraps
            const int whole = (int) phases[i];
            const int following = whole + 1 < tableSize ? whole + 1 : 0;
            const double t = (double) phases[i] - whole;
            const float v = skFloorGuard ((float) ((1.0 - t) * table[whole] + t * table[following]));

            if (! anyStepped || ! stepped[i])
                out[i] = v;
        }

        if (n > 0)
            lfo.sineOut = (double) out[n - 1];

        lfo.phase = p;
    }

    // The filters' step where a lane passes the rational's range: rare, so
    // out of line.
    [[gnu::noinline]] static __m128 clampedLowpass (__m128 shaped, const SK_PlateFilterLanes::Coefficients& c, __m128& state) noexcept
    {
        return SK_FastSaturatingOnePoleLanes::processLowpassShaped (shaped, c.g, c.G, state);
    }

    // A product kept out of a fused multiply-add.
    static inline float product (float a, float b) noexcept
    {
        float p = a * b;
        skKeepValue (p);
        return p;
    }

    // The chunk's inputs and the lines' targets, four samples at a time: the
    // dry inputs (0 where not finite), their sums where sums is given, and
    // the targets (base + guard (mod * scale * depth * gain)) * msToSamples.
    // keepProducts keeps the products out of fused multiply-adds.
    template <bool keepProducts>
    [[gnu::always_inline]] static inline void inputsAndTargets (const float* left, const float* right, int n, const float* modA, const float* modB,
                                                                float depth, float msToSamples, float scaleA, float baseA, float gainA, float scaleB,
                                                                float baseB, float gainB, float* dryL, float* dryR, float* sums, float* targetsA,
                                                                float* targetsB) noexcept
    {
        const __m128 largest = _mm_set1_ps (FLT_MAX), guardAt = _mm_set1_ps (floorGuardThreshold());
        const __m128 magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
        const __m128 scalesA = _mm_set1_ps (scaleA), scalesB = _mm_set1_ps (scaleB), depths = _mm_set1_ps (depth);
        const __m128 gainsA = _mm_set1_ps (gainA), gainsB = _mm_set1_ps (gainB), ms = _mm_set1_ps (msToSamples);
        const __m128 basesA = _mm_set1_ps (baseA), basesB = _mm_set1_ps (baseB);
        auto finite = [&] (__m128 v) { return _mm_and_ps (v, _mm_cmple_ps (_mm_and_ps (v, magnitude), largest)); };
        auto guard = [&] (__m128 v)
        {
            if constexpr (keepProducts)
                skKeepValue (v);
            return _mm_andnot_ps (_mm_cmple_ps (v, guardAt), v);
        };
        auto scaled = [depth] (float mod, float scale, float gain)
        {
            if constexpr (keepProducts)
                return product (mod * scale * depth, gain);
            else
                return mod * scale * depth * gain;
        };
        int i = 0;

        for (; i + 4 <= n; i += 4)
        {
            const __m128 l = finite (_mm_loadu_ps (left + i)), r = finite (_mm_loadu_ps (right + i));
            _mm_store_ps (dryL + i, l);
            _mm_store_ps (dryR + i, r);
            if (sums != nullptr)
                _mm_store_ps (sums + i, _mm_add_ps (l, r));
            const __m128 mA = _mm_mul_ps (_mm_mul_ps (_mm_mul_ps (_mm_loadu_ps (modA + i), scalesA), depths), gainsA);
            const __m128 mB = _mm_mul_ps (_mm_mul_ps (_mm_mul_ps (_mm_loadu_ps (modB + i), scalesB), depths), gainsB);
            _mm_store_ps (targetsA + i, _mm_mul_ps (_mm_add_ps (guard (mA), basesA), ms));
            _mm_store_ps (targetsB + i, _mm_mul_ps (_mm_add_ps (guard (mB), basesB), ms));
        }

        for (; i < n; ++i)
        {
            dryL[i] = skFiniteOrZero (left[i]);
            dryR[i] = skFiniteOrZero (right[i]);
            if (sums != nullptr)
                sums[i] = dryL[i] + dryR[i];
            targetsA[i] = (skFloorGuard (scaled (modA[i], scaleA, gainA)) + baseA) * msToSamples;
            targetsB[i] = (skFloorGuard (scaled (modB[i], scaleB, gainB)) + baseB) * msToSamples;
        }
    }

    // run for callers built with fused multiply-adds (SK_SIMD_CLONES): the
    // products of the targets, glides and freeze are kept apart, so the read
    // positions keep their bits, while the filters' values move within float
    // rounding. The glides stay inside the lines over the chunk (the caller
    // checks), so the reads take them unguarded. The filters' recursion
    // carries u = (g x - the state before last) + 2 y, one addition from one
    // division to the next; the state's flush runs beside it, and where it
    // acts the next u is taken from the flushed state.
    [[gnu::always_inline]] static inline void runFused (const float* left, const float* right, int n, const float* modA, const float* modB,
                                                        float depth, float msToSamples, Line a, Line b, SK_SmoothedGain& freeze,
                                                        SK_SaturatingOnePole& input, SK_SaturatingOnePole& toneA,
                                                        SK_SaturatingOnePole& toneB, const Out& out) noexcept
    {
        alignas (16) float ys[4 * (maxChunk + 4)];
        alignas (32) float ins[maxChunk + 8], targetsA[maxChunk + 4], targetsB[maxChunk + 4];

        const float* dataA = a.line.buffer.data();
        const float* dataB = b.line.buffer.data();
        const int sizeA = a.line.size, sizeB = b.line.size;
        int wA = a.line.writeIndex, wB = b.line.writeIndex;

        float e = freeze.value;
        const float eTarget = freeze.target, eComplement = freeze.complement, eCoefficient = freeze.coefficient;
        const float eHeld = product (eTarget, eComplement);
        const bool frozenSettled = skFlushTinyOrInvalid (eHeld + product (e, eCoefficient)) == e;

        float glideA = a.line.smoothedDelay, glideB = b.line.smoothedDelay;
        const float cA = a.line.smoothCoefficient, kA = a.line.smoothComplement;
        const float cB = b.line.smoothCoefficient, kB = b.line.smoothComplement;
        const float gainA = a.gain, gainB = b.gain;

        const auto filters = SK_PlateFilterLanes::prepare (_mm_setr_ps (input.g, toneA.g, toneB.g, 0.0f));
        __m128 state = _mm_setr_ps (input.state, toneA.state, toneB.state, 0.0f);

        inputsAndTargets<true> (left, right, n, modA, modB, depth, msToSamples, a.scale, a.baseMs, gainA, b.scale, b.baseMs, gainB, out.dryL,
                                out.dryR, ins, targetsA, targetsB);

        // The write indices step as wrapped (w) + 1 does for an index in
        // 0..size (0 and size read the same position): the line's own
        // index is taken there first, and sample i reads at w + i, less the
        // size past it.
        wA = wrappedIndex (wA, sizeA + 1);
        wB = wrappedIndex (wB, sizeB) + 1;

        // The freeze and the lines' gains, then the glides: short serial
        // chains of their own, ahead of the reads.
        alignas (32) float scalesA[maxChunk + 8], scalesB[maxChunk + 8], glidesA[maxChunk + 8], glidesB[maxChunk + 8];

        if (frozenSettled)
        {
            const float open = 1.0f - e;
            std::fill (out.opens, out.opens + n, open);
            std::fill (out.frozen, out.frozen + n, e);
            std::fill (scalesA, scalesA + n, open * gainA + e);
            std::fill (scalesB, scalesB + n, open * gainB + e);
        }
        else
        {
            for (int i = 0; i < n; ++i)
            {
                e = skFlushTinyOrInvalid (eHeld + product (e, eCoefficient));
                const float open = 1.0f - e;
                out.opens[i] = open;
                out.frozen[i] = e;
                scalesA[i] = open * gainA + e;
                scalesB[i] = open * gainB + e;
            }
        }

        for (int i = 0; i < n; ++i)
        {
            glideA = product (cA, glideA) + product (kA, targetsA[i]);
            glideB = product (cB, glideB) + product (kB, targetsB[i]);
            glidesA[i] = glideA;
            glidesB[i] = glideB;
        }

        // The reads, eight samples at a time, each with the per-sample read's
        // position; they give the filters' inputs.
        const int padded = (n + 7) & ~7;
        alignas (32) float inputsA[maxChunk + 8], inputsB[maxChunk + 8];

        for (int i = n; i < padded; ++i)
        {
            glidesA[i] = glidesA[n - 1];
            glidesB[i] = glidesB[n - 1];
            scalesA[i] = scalesB[i] = 0.0f;
            ins[i] = 0.0f;
        }

       #if defined(__GNUC__) && ! defined(__clang__)
        {
            typedef float Eight __attribute__ ((vector_size (32)));
            typedef int EightI __attribute__ ((vector_size (32)));
            const EightI steps = { 0, 1, 2, 3, 4, 5, 6, 7 };

            auto readRun = [&steps] (const float* data, int size, int w0, const float* glides, const float* scales, float* inputs, int count)
                               __attribute__ ((always_inline))
            {
                const EightI sizeI = EightI {} + size;
                const Eight sizeF = Eight {} + (float) size, one = Eight {} + 1.0f, zero = Eight {};

                for (int i = 0; i < count; i += 8)
                {
                    EightI w = (EightI {} + (w0 + i)) + steps;
                    w -= sizeI & (w > sizeI);

                    Eight delay, scale;
                    std::memcpy (&delay, glides + i, sizeof (delay));
                    std::memcpy (&scale, scales + i, sizeof (scale));
                    Eight p = __builtin_convertvector (w, Eight) - delay;
                    p = p + (Eight) ((EightI) sizeF & (p < zero));

                    const EightI whole = __builtin_convertvector (p, EightI);
                    const Eight f = p - __builtin_convertvector (whole, Eight);
                    // p may round up to the size itself: that reads the newest sample
                    const EightI i0 = (whole - 1) + (sizeI & (whole <= 0));
                    const int first = i0[0];
                    Eight d0, d1;

                    if (first + 8 < size && skAllLanesSet (i0 == (EightI {} + first) + steps))
                    {
                        std::memcpy (&d0, data + first, sizeof (d0));
                        std::memcpy (&d1, data + first + 1, sizeof (d1));
                    }
                    else
                    {
                        const EightI i1 = whole & (whole < sizeI);
                        for (int k = 0; k < 8; ++k)
                        {
                            d0[k] = data[i0[k]];
                            d1[k] = data[i1[k]];
                        }
                    }

                    const Eight x = scale * ((one - f) * d0 + f * d1);
                    std::memcpy (inputs + i, &x, sizeof (x));
                }
            };

            readRun (dataA, sizeA, wA, glidesA, scalesA, inputsA, padded);
            readRun (dataB, sizeB, wB, glidesB, scalesB, inputsB, padded);
        }
       #else
        for (int i = 0; i < padded; ++i)
        {
            const int iA = wA + i > sizeA ? wA + i - sizeA : wA + i;
            const int iB = wB + i > sizeB ? wB + i - sizeB : wB + i;
            inputsA[i] = scalesA[i] * readAt (dataA, sizeA, iA, glidesA[i]);
            inputsB[i] = scalesB[i] * readAt (dataB, sizeB, iB, glidesB[i]);
        }
       #endif

        // The three filters' inputs are shaped four samples at a time and
        // turned into one vector a sample (the filters as lanes), a group
        // ahead of the recursion, whose chain leaves room for that work.
        auto shape = [&] (int i, __m128 (&lanes)[4]) __attribute__ ((always_inline))
        {
            lanes[0] = SK_FastSaturatingOnePoleLanes::tanh4 (_mm_load_ps (ins + i));
            lanes[1] = SK_FastSaturatingOnePoleLanes::tanh4 (_mm_load_ps (inputsA + i));
            lanes[2] = SK_FastSaturatingOnePoleLanes::tanh4 (_mm_load_ps (inputsB + i));
            lanes[3] = _mm_setzero_ps();
            _MM_TRANSPOSE4_PS (lanes[0], lanes[1], lanes[2], lanes[3]);
        };

        // The recursion: from one division to the next, one addition.
        const __m128 half = _mm_set1_ps (0.5f);
        __m128 before = _mm_setzero_ps(), twiceY = state;
        bool flushed = false;

        auto step = [&] (__m128 shaped, int i) __attribute__ ((always_inline))
        {
            const __m128 gx = _mm_mul_ps (filters.g, shaped);
            __m128 u;

            if (__builtin_expect (flushed, 0))
                u = _mm_add_ps (gx, state);
            else
                u = _mm_add_ps (_mm_sub_ps (gx, before), twiceY);

            if (__builtin_expect (SK_PlateFilterLanes::beyondRational (u, filters), 0))
            {
                _mm_store_ps (ys + 4 * i, clampedLowpass (shaped, filters, state));
                before = _mm_setzero_ps();
                twiceY = state;
                flushed = false;
            }
            else
            {
                twiceY = SK_PlateFilterLanes::twiceLowpass (u, filters);
                _mm_store_ps (ys + 4 * i, _mm_mul_ps (twiceY, half));
                const __m128 raw = _mm_sub_ps (twiceY, state);
                before = state;
                state = SK_SaturatingOnePoleLanes::flushTinyOrInvalid (raw);
                flushed = _mm_movemask_ps (_mm_cmpneq_ps (state, raw)) != 0;
            }
        };

        __m128 group[4];
        shape (0, group);

        for (int i = 0; i < n; i += 4)
        {
            __m128 next[4];

            if (i + 4 < n)
                shape (i + 4, next);

            if (i + 4 <= n)
            {
                step (group[0], i);
                step (group[1], i + 1);
                step (group[2], i + 2);
                step (group[3], i + 3);
            }
            else
            {
                for (int k = 0; i + k < n; ++k)
                    step (group[k], i + k);
            }

            if (i + 4 < n)
                for (int k = 0; k < 4; ++k)
                    group[k] = next[k];
        }

        for (int i = 0; i < n; ++i)
        {
            out.highpass[i] = ins[i] - ys[4 * i];
            out.toneA[i] = ys[4 * i + 1];
            out.toneB[i] = ys[4 * i + 2];
        }

        freeze.value = e;
        a.line.smoothedDelay = glideA;
        b.line.smoothedDelay = glideB;

        if (n > 0)
        {
            a.line.targetDelay = targetsA[n - 1];
            b.line.targetDelay = targetsB[n - 1];
        }

        storeStates (state, input, toneA, toneB);
    }

    // The lines' glides stay inside them over the chunk (the caller checks).
    [[gnu::always_inline]] static inline void run (const float* left, const float* right, int n, const float* modA, const float* modB, float depth,
                            float msToSamples, Line a, Line b, SK_SmoothedGain& freeze, SK_SaturatingOnePole& input,
                            SK_SaturatingOnePole& toneA, SK_SaturatingOnePole& toneB, const Out& out) noexcept
    {
        alignas (16) float ys[4 * (maxChunk + 4)];

        const float* dataA = a.line.buffer.data();
        const float* dataB = b.line.buffer.data();
        const int sizeA = a.line.size, sizeB = b.line.size;
        int wA = a.line.writeIndex, wB = b.line.writeIndex;

        float e = freeze.value;
        const float eTarget = freeze.target, eComplement = freeze.complement, eCoefficient = freeze.coefficient;
        const bool frozenSettled = skFlushTinyOrInvalid (eTarget * eComplement + e * eCoefficient) == e;

        float glideA = a.line.smoothedDelay, glideB = b.line.smoothedDelay;
        float targetA = a.line.targetDelay, targetB = b.line.targetDelay;
        const float cA = a.line.smoothCoefficient, kA = a.line.smoothComplement;
        const float cB = b.line.smoothCoefficient, kB = b.line.smoothComplement;
        const float gainA = a.gain, gainB = b.gain;

        const auto filters = SK_PlateFilterLanes::prepare (_mm_setr_ps (input.g, toneA.g, toneB.g, 0.0f));
        __m128 state = _mm_setr_ps (input.state, toneA.state, toneB.state, 0.0f);

        // The inputs and the lines' targets first, four samples at a time.
        alignas (16) float targetsA[maxChunk + 4], targetsB[maxChunk + 4];
        inputsAndTargets<false> (left, right, n, modA, modB, depth, msToSamples, a.scale, a.baseMs, gainA, b.scale, b.baseMs, gainB, out.dryL,
                                 out.dryR, nullptr, targetsA, targetsB);

        // Then one loop: the glides and reads of later samples overlap the
        // filters' recursion.
        for (int i = 0; i < n; ++i)
        {
            if (! frozenSettled)
                e = skFlushTinyOrInvalid (eTarget * eComplement + e * eCoefficient);

            const float open = 1.0f - e;

            glideA = cA * glideA + kA * targetsA[i];
            const float rA = readAt (dataA, sizeA, wA, skFloorGuard (glideA));

            glideB = cB * glideB + kB * targetsB[i];
            wB = wrappedIndex (wB, sizeB) + 1;
            const float rB = readAt (dataB, sizeB, wB, skFloorGuard (glideB));

            const __m128 x = _mm_setr_ps (out.dryL[i] + out.dryR[i], (open * gainA + e) * rA, (open * gainB + e) * rB, 0.0f);
            _mm_store_ps (ys + 4 * i, SK_PlateFilterLanes::processLowpass (x, filters, state));
            out.opens[i] = open;
            out.frozen[i] = e;

            wA = wrappedIndex (wA, sizeA) + 1;
        }

        if (n > 0)
        {
            targetA = targetsA[n - 1];
            targetB = targetsB[n - 1];
        }

        for (int i = 0; i < n; ++i)
        {
            out.highpass[i] = (out.dryL[i] + out.dryR[i]) - ys[4 * i];
            out.toneA[i] = ys[4 * i + 1];
            out.toneB[i] = ys[4 * i + 2];
        }

        freeze.value = e;
        a.line.smoothedDelay = glideA;
        b.line.smoothedDelay = glideB;
        a.line.targetDelay = targetA;
        b.line.targetDelay = targetB;

        storeStates (state, input, toneA, toneB);
    }

private:
    // An index in 0..size-1 for any write index.
    [[gnu::always_inline]] static inline int wrappedIndex (int w, int size) noexcept
    {
        return (w >= size || w < 0) ? ((w % size) + size) % size : w;
    }

    // The line read at w less a delay that is finite and inside the line:
    // one wrap of the position.
    [[gnu::always_inline]] static inline float readAt (const float* data, int size, int w, float delay) noexcept
    {
        float p = (float) w - delay;
        if (p < 0.0f) p += (float) size;
        const int whole = (int) p;
        const float f = p - (float) whole;
        // p may round up to the size itself: that reads the newest sample
        const int i0 = whole > 0 ? whole - 1 : size - 1;
        const int i1 = whole < size ? whole : 0;
        return (1.0f - f) * data[i0] + f * data[i1];
    }

    // The filters' states back from their lanes.
    [[gnu::always_inline]] static inline void storeStates (__m128 state, SK_SaturatingOnePole& input, SK_SaturatingOnePole& toneA, SK_SaturatingOnePole& toneB) noexcept
    {
        alignas (16) float states[4];
        _mm_store_ps (states, state);
        input.state = states[0];
        toneA.state = states[1];
        toneB.state = states[2];
    }
};
#endif
