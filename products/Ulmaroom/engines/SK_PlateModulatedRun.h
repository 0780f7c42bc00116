#pragma once

#include "SK_AllLanesSet.h"
#include "SK_AllpassBlock.h"

#include <algorithm>
#include <cstring>

// SK_AllpassBlock::processModulatedRun eight samples at a time, as a vector
// of the compiler's (two SSE halves in the baseline build, one AVX register
// in the clones built for AVX2, whose callers never fuse a multiply with an
// add): the same operations in the same order, so the same bits. The caller
// says whether the run's delays are all the same (it works them out in
// lanes), so a glide that has arrived skips its serial loop without a
// per-sample check. Runs the vector form cannot take go to processModulatedRun.
struct SK_PlateModulatedRun
{
    static constexpr int most = 64;

    [[gnu::always_inline]] static inline void process (SK_SimpleDelay& ap, float* x, const int* delays, bool delaysEqual, int count,
                                                       float g) noexcept
    {
       #if defined(__GNUC__) && ! defined(__clang__) && defined(__SSE2__)
        typedef float Eight __attribute__ ((vector_size (32)));
        typedef int EightI __attribute__ ((vector_size (32)));

        const int length = ap.length;
        const int w0 = ap.writeIndex;
        const float coefficient = ap.smoothCoefficient, complement = ap.smoothComplement;

        if (count <= 0 || count > most || length != (int) ap.buffer.size() || w0 < 0 || w0 >= length || ! (length > 2 * count + 4))
        {
            fallback (ap, x, delays, count, g);
            return;
        }

        alignas (32) float glides[most + 8], written[most + 8], inputs[most + 8];
        float glide = ap.smoothedDelay;
        const int padded = (count + 7) & ~7;

        if (delaysEqual && glide * coefficient + (float) delays[0] * complement == glide)
        {
            std::fill (glides, glides + count, glide);
        }
        else
        {
            for (int i = 0; i < count; ++i)
            {
                glide = glide * coefficient + (float) delays[i] * complement;
                glides[i] = glide;
            }
        }

        std::fill (glides + count, glides + padded, glides[count - 1]);
        std::copy (x, x + count, inputs);
        std::fill (inputs + count, inputs + padded, 0.0f);

        // every glide above the run's length and at most the buffer's (NaN fails)
        {
            const Eight lowest = Eight {} + (float) (count + 2), highest = Eight {} + (float) length;
            EightI inside = EightI {} - 1;

            for (int i = 0; i < padded; i += 8)
            {
                Eight v;
                std::memcpy (&v, glides + i, sizeof (v));
                inside &= (v > lowest) & (v <= highest);
            }

            if (! skAllLanesSet (inside))
            {
                fallback (ap, x, delays, count, g);
                return;
            }
        }

        float* const buffer = ap.buffer.data();
        const Eight gv = Eight {} + g, one = Eight {} + 1.0f, guard = Eight {} + 0.1f, zero = Eight {};
        const Eight lengthF = Eight {} + (float) length;
        const EightI lengthI = EightI {} + length;
        const EightI steps = { 0, 1, 2, 3, 4, 5, 6, 7 };
        for (int i = 0; i < padded; i += 8)
        {
            // positions of the writes (wrapped once) and the reads behind them
            EightI w = (EightI {} + (w0 + i)) + steps;
            w -= lengthI & (w >= lengthI);
            Eight glideLanes, in;
            std::memcpy (&glideLanes, glides + i, sizeof (glideLanes));
            std::memcpy (&in, inputs + i, sizeof (in));
            Eight p = __builtin_convertvector (w, Eight) - glideLanes;
            p = p + (Eight) ((EightI) lengthF & (p < zero));

            const EightI whole = __builtin_convertvector (p, EightI);
            const Eight f = p - __builtin_convertvector (whole, Eight);
            const int first = whole[0];
            Eight da, db;

            // mostly eight neighbours clear of the end: two loads
            if (first + 8 < length && skAllLanesSet (whole == (EightI {} + first) + steps))
            {
                std::memcpy (&da, buffer + first, sizeof (da));
                std::memcpy (&db, buffer + first + 1, sizeof (db));
            }
            else
            {
                EightI a = whole, b = whole + 1;
                a -= lengthI & (a >= lengthI);
                b -= lengthI & (b >= lengthI);
                for (int k = 0; k < 8; ++k)
                {
                    da[k] = buffer[a[k]];
                    db[k] = buffer[b[k]];
                }
            }

            const Eight d = (one - f) * da + f * db;
            // the guard flushes denormals: no fast-math here folds it away
            const Eight v = ((in - gv * d) + guard) - guard;
            const Eight out = gv * v + d;
            std::memcpy (written + i, &v, sizeof (v));
            std::memcpy (inputs + i, &out, sizeof (out));
        }

        std::copy (inputs, inputs + count, x);

        SK_AllpassBlock::finishModulatedRun (ap, buffer, length, written, count, w0, glide, delays);
       #else
        (void) delaysEqual;
        fallback (ap, x, delays, count, g);
       #endif
    }

private:
    // out of line: the rare runs keep the hot loop's code short
    [[gnu::noinline]] static void fallback (SK_SimpleDelay& ap, float* x, const int* delays, int count, float g) noexcept
    {
        SK_AllpassBlock::processModulatedRun (ap, x, delays, count, g);
    }
};
