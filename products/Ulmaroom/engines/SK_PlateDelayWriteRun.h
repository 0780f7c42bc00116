#pragma once

#include "SK_AllLanesSet.h"
#include "SK_SmoothedDelayWriteBlock.h"

#include <algorithm>
#include <cstring>

// SK_SmoothedDelayWriteBlock::process eight samples at a time, as a vector of
// the compiler's (two SSE halves in the baseline build, one AVX register in
// the clones built for AVX2, whose callers never fuse a multiply with an
// add): the same operations in the same order, so the same bits. Runs the
// vector form cannot take go to the four-lane block.
struct SK_PlateDelayWriteRun
{
    static constexpr int most = 64;

    [[gnu::always_inline]] static inline void process (SK_DelayLine& line, const float* x, float* out, int count, float feedback) noexcept
    {
       #if defined(__GNUC__) && ! defined(__clang__) && defined(__SSE2__)
        typedef float Eight __attribute__ ((vector_size (32)));
        typedef int EightI __attribute__ ((vector_size (32)));

        const int size = line.size;
        const float coefficient = line.smoothCoefficient, complement = line.smoothComplement, target = line.targetDelay;
        int w0 = line.writeIndex;

        if (! (count > 0 && count <= most && size > 2 * count + 4 && (size_t) size == line.buffer.size()))
        {
            fallback (line, x, out, count, feedback);
            return;
        }

        alignas (32) float glides[most + 8], written[most + 8], reads[most + 8], inputs[most + 8];
        float smoothed = line.smoothedDelay;
        const int padded = (count + 7) & ~7;

        smoothed = SK_SmoothedDelayWriteBlock::glideRun (smoothed, coefficient, complement, target, glides, count);

        std::fill (glides + count, glides + padded, glides[count - 1]);

        // every glide inside (NaN fails)
        {
            const Eight low = Eight {} + (float) (count + 2), high = Eight {} + (float) (size - count - 2);
            EightI within = EightI {} - 1;

            for (int i = 0; i < padded; i += 8)
            {
                Eight v;
                std::memcpy (&v, glides + i, sizeof (v));
                within &= (v > low) & (v < high);
            }

            if (! skAllLanesSet (within))
            {
                fallback (line, x, out, count, feedback);
                return;
            }
        }

        if (w0 >= size || w0 < 0)
            w0 = ((w0 % size) + size) % size;

        const float* const data = line.buffer.data();
        const Eight one = Eight {} + 1.0f, zero = Eight {}, fb = Eight {} + feedback;
        const Eight sizeF = Eight {} + (float) size;
        const EightI sizeI = EightI {} + size;
        const EightI steps = { 0, 1, 2, 3, 4, 5, 6, 7 };

        std::copy (x, x + count, inputs);
        std::fill (inputs + count, inputs + padded, 0.0f);

        for (int i = 0; i < padded; i += 8)
        {
            // the step reads at the index after the previous write, in 1..size
            // (a first index of 0 reads as size would: the same position)
            EightI w = (EightI {} + (w0 + i - 1)) + steps;
            w += sizeI & (w < 0);
            w -= sizeI & (w >= sizeI);
            w += 1;

            Eight glideLanes, in;
            std::memcpy (&glideLanes, glides + i, sizeof (glideLanes));
            std::memcpy (&in, inputs + i, sizeof (in));
            Eight p = __builtin_convertvector (w, Eight) - glideLanes;
            p = p - (Eight) ((EightI) sizeF & (p >= sizeF));
            p = p + (Eight) ((EightI) sizeF & (p < zero));

            const EightI whole = __builtin_convertvector (p, EightI);
            const Eight f = p - __builtin_convertvector (whole, Eight);
            // whole - 1 is at least -1 and whole at most size: one wrap each
            const EightI before = whole - 1;
            const int first = before[0];
            Eight da, db;

            // mostly eight neighbours clear of both ends: two loads
            if (first >= 0 && first + 8 < size && skAllLanesSet (before == (EightI {} + first) + steps))
            {
                std::memcpy (&da, data + first, sizeof (da));
                std::memcpy (&db, data + first + 1, sizeof (db));
            }
            else
            {
                const EightI a = before + (sizeI & (before < 0));
                const EightI b = whole - (sizeI & (whole >= sizeI));
                for (int k = 0; k < 8; ++k)
                {
                    da[k] = data[a[k]];
                    db[k] = data[b[k]];
                }
            }

            const Eight r = (one - f) * da + f * db;
            // (v + 1) - 1 flushes a denormal input: no fast-math here folds it away
            const Eight kept = (in + one) - one;

            std::memcpy (reads + i, &r, sizeof (r));
            const Eight toWrite = r * fb + kept;
            std::memcpy (written + i, &toWrite, sizeof (toWrite));
            std::memcpy (inputs + i, &kept, sizeof (kept));
        }

        SK_SmoothedDelayWriteBlock::finishRun (line, reads, written, inputs, out, count, w0, smoothed);
       #else
        fallback (line, x, out, count, feedback);
       #endif
    }

private:
    // out of line: the rare runs keep the hot loop's code short
    [[gnu::noinline]] static void fallback (SK_DelayLine& line, const float* x, float* out, int count, float feedback) noexcept
    {
        SK_SmoothedDelayWriteBlock::process (line, x, out, count, feedback);
    }
};
