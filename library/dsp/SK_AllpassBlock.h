#pragma once

#include "SK_DelayLine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

// SK_SimpleDelay::processAllpassAt at a fixed whole delay over a run of
// samples, in place, with the per-sample step's operations and bits. With the
// delay longer than the run (and the buffer at least their sum) every read
// precedes the run's writes and none of them lands in it; with the delay the
// whole buffer each slot is read just before it is rewritten. Either way the
// samples go four at a time (reads before writes); other delays take the
// per-sample step.
struct SK_AllpassBlock
{
    static inline void process (SK_SimpleDelay& ap, float* x, int count, int delay, float g) noexcept
    {
        const int length = ap.length;

        // a delay of the whole buffer reads each slot just before it is rewritten
        const bool sweep = delay == length && length > 4;

        if (! (sweep || (delay > count && delay + count <= length)) || (size_t) length != ap.buffer.size())
        {
            for (int i = 0; i < count; ++i)
                x[i] = ap.processAllpassAt (x[i], (float) delay, g);
            return;
        }

        float* const buffer = ap.buffer.data();
        int w = ap.writeIndex;

        for (int i = 0; i < count;)
        {
            int a = w - delay;
            if (a < 0) a += length;
            const int b = a + 1 < length ? a + 1 : 0;
            const int run = std::min ({ count - i, length - w, length - a, length - b });
            runStep (buffer + w, buffer + a, buffer + b, x + i, run, g);
            i += run;
            w += run;
            if (w >= length) w = 0;
        }

        ap.writeIndex = w;
    }

    // SK_SimpleDelay::processAllpass over a run, in place, the delay of
    // sample i being delays[i]: the glide and write position kept in locals,
    // the per-sample operations and bits unchanged.
    static inline void processModulated (SK_SimpleDelay& ap, float* x, const int* delays, int count, float g) noexcept
    {
        const int length = ap.length;
        int w = ap.writeIndex;

        if (count <= 0 || length != (int) ap.buffer.size() || w < 0 || w >= length)
        {
            for (int i = 0; i < count; ++i)
                x[i] = ap.processAllpass (x[i], delays[i], g);
            return;
        }

        float* const buffer = ap.buffer.data();
        const float coefficient = ap.smoothCoefficient, complement = ap.smoothComplement;
        float glide = ap.smoothedDelay;

        for (int i = 0; i < count; ++i)
        {
            glide = glide * coefficient + (float) delays[i] * complement;

            float delay = glide;
            if (! (std::abs (delay) <= 16777216.0f))
                delay = 0.0f;

            float p = (float) w - delay;
            if (p >= (float) length) p -= (float) length;
            if (p < 0.0f)            p += (float) length;

            const int whole = (int) p;
            const float f = p - (float) whole;
            const float d = (1.0f - f) * buffer[(size_t) skWrapIndex (whole, length)] + f * buffer[(size_t) skWrapIndex (whole + 1, length)];
            const float v = skFlushDenormal (x[i] - g * d);
            buffer[(size_t) w] = v;
            w = w + 1 < length ? w + 1 : 0;
            x[i] = g * v + d;
        }

        ap.smoothedDelay = glide;
        ap.targetDelay = (float) delays[count - 1];
        ap.writeIndex = w;
    }

   #if defined(__SSE2__)
    // processModulated over a run of at most 64 samples whose reads never see
    // the run's own writes (every glide above the run's length and at most the
    // buffer's: a read lies behind every earlier write of the run, or on a
    // slot the run writes later): the glide first, then four samples at a
    // time, each with the per-sample step's operations and bits. Elsewhere
    // the per-sample form runs.
    [[gnu::always_inline]] static inline void processModulatedRun (SK_SimpleDelay& ap, float* x, const int* delays, int count, float g) noexcept
    {
        constexpr int most = 64;
        const int length = ap.length;
        const int w0 = ap.writeIndex;
        const float coefficient = ap.smoothCoefficient, complement = ap.smoothComplement;

        if (count <= 0 || count > most || length != (int) ap.buffer.size() || w0 < 0 || w0 >= length)
        {
            processModulated (ap, x, delays, count, g);
            return;
        }

        alignas (16) float glides[most + 4], written[most + 4];
        float glide = ap.smoothedDelay;

        // A glide that has arrived at a delay the whole run keeps steps onto
        // itself: the serial loop is not needed.
        bool held = glide * coefficient + (float) delays[0] * complement == glide;

        for (int i = 1; i < count; ++i)
            held = held & (delays[i] == delays[0]);

        if (held)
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

        for (int i = count; i < ((count + 3) & ~3); ++i)
            glides[i] = glides[count - 1];

        // every glide above the run's length and at most the buffer's (NaN fails)
        const __m128 lowest = _mm_set1_ps ((float) (count + 2)), highest = _mm_set1_ps ((float) length);
        __m128 inside = _mm_castsi128_ps (_mm_set1_epi32 (length > 2 * count + 4 ? -1 : 0));

        for (int i = 0; i < count; i += 4)
        {
            const __m128 v = _mm_load_ps (glides + i);
            inside = _mm_and_ps (inside, _mm_and_ps (_mm_cmpgt_ps (v, lowest), _mm_cmple_ps (v, highest)));
        }

        if (_mm_movemask_ps (inside) != 15)
        {
            processModulated (ap, x, delays, count, g);
            return;
        }

        float* const buffer = ap.buffer.data();
        const __m128 gv = _mm_set1_ps (g), one = _mm_set1_ps (1.0f), guard = _mm_set1_ps (0.1f), zero = _mm_setzero_ps();
        const __m128 lengthF = _mm_set1_ps ((float) length);
        const __m128i lengthI = _mm_set1_epi32 (length);
        auto wrapDown = [lengthI] (__m128i i) { return _mm_sub_epi32 (i, _mm_andnot_si128 (_mm_cmpgt_epi32 (lengthI, i), lengthI)); };
        alignas (16) float tail[4];

        for (int i = 0; i < count; i += 4)
        {
            // positions of the writes (wrapped once) and the reads behind them
            const __m128i w = wrapDown (_mm_add_epi32 (_mm_set1_epi32 (w0 + i), _mm_setr_epi32 (0, 1, 2, 3)));
            __m128 p = _mm_sub_ps (_mm_cvtepi32_ps (w), _mm_load_ps (glides + i));
            p = _mm_add_ps (p, _mm_and_ps (_mm_cmplt_ps (p, zero), lengthF));

            const __m128i whole = _mm_cvttps_epi32 (p);
            const __m128 f = _mm_sub_ps (p, _mm_cvtepi32_ps (whole));
            const int first = _mm_cvtsi128_si32 (whole);
            __m128 da, db;

            // mostly four neighbours clear of the end: two loads
            if (first + 4 < length
                && _mm_movemask_ps (_mm_castsi128_ps (_mm_cmpeq_epi32 (whole, _mm_add_epi32 (_mm_set1_epi32 (first), _mm_setr_epi32 (0, 1, 2, 3))))) == 15)
            {
                da = _mm_loadu_ps (buffer + first);
                db = _mm_loadu_ps (buffer + first + 1);
            }
            else
            {
                alignas (16) int a[4], b[4];
                _mm_store_si128 ((__m128i*) a, wrapDown (whole));
                _mm_store_si128 ((__m128i*) b, wrapDown (_mm_add_epi32 (whole, _mm_set1_epi32 (1))));
                da = _mm_setr_ps (buffer[a[0]], buffer[a[1]], buffer[a[2]], buffer[a[3]]);
                db = _mm_setr_ps (buffer[b[0]], buffer[b[1]], buffer[b[2]], buffer[b[3]]);
            }

            const __m128 d = _mm_add_ps (_mm_mul_ps (_mm_sub_ps (one, f), da), _mm_mul_ps (f, db));

            const bool whole4 = i + 4 <= count;
            const __m128 in = whole4 ? _mm_loadu_ps (x + i) : _mm_setr_ps (x[i], i + 1 < count ? x[i + 1] : 0.0f, i + 2 < count ? x[i + 2] : 0.0f, 0.0f);
            __m128 t = _mm_add_ps (_mm_sub_ps (in, _mm_mul_ps (gv, d)), guard);
            skKeepValue (t);
            const __m128 v = _mm_sub_ps (t, guard);
            _mm_store_ps (written + i, v);
            const __m128 out = _mm_add_ps (_mm_mul_ps (gv, v), d);

            if (whole4)
            {
                _mm_storeu_ps (x + i, out);
            }
            else
            {
                _mm_store_ps (tail, out);
                for (int k = 0; i + k < count; ++k)
                    x[i + k] = tail[k];
            }
        }

        finishModulatedRun (ap, buffer, length, written, count, w0, glide, delays);
    }

    // A modulated run's end, its reads done: the run's writes go in,
    // wrapping once, and the glide's state.
    [[gnu::always_inline]] static inline void finishModulatedRun (SK_SimpleDelay& ap, float* buffer, int length, const float* written, int count, int w0,
                                                                  float glide, const int* delays) noexcept
    {
        const int first = std::min (count, length - w0);
        std::copy (written, written + first, buffer + w0);
        std::copy (written + first, written + count, buffer);

        const int end = w0 + count;
        ap.writeIndex = end >= length ? end - length : end;
        ap.smoothedDelay = glide;
        ap.targetDelay = (float) delays[count - 1];
    }

    // processModulated on four all-passes at once, lane k being aps[k] over
    // x[k][0..count) with delays base[k] + offsets[i] (truncated as the scalar
    // conversion does): each lane has the scalar step's operations and bits.
    // False (nothing done) unless every buffer is whole and its glide within
    // it, where the scalar form is used instead.
    static inline bool processModulatedLanes (SK_SimpleDelay* const* aps, float* const* x, const int* base, const float* offsets,
                                              int count, float g) noexcept
    {
        int w[4], length[4];
        float* buffer[4];
        alignas (16) float glide[4], coefficient[4], complement[4], baseF[4];

        for (int k = 0; k < 4; ++k)
        {
            const auto& ap = *aps[k];
            w[k] = ap.writeIndex;
            length[k] = ap.length;
            buffer[k] = aps[k]->buffer.data();
            glide[k] = ap.smoothedDelay;
            coefficient[k] = ap.smoothCoefficient;
            complement[k] = ap.smoothComplement;
            baseF[k] = (float) base[k];

            if (count <= 0 || length[k] < 2 || length[k] != (int) ap.buffer.size() || w[k] < 0 || w[k] >= length[k])
                return false;
        }

        __m128 glides = _mm_load_ps (glide);
        const __m128 coefficients = _mm_load_ps (coefficient), complements = _mm_load_ps (complement);
        const __m128 bases = _mm_load_ps (baseF);
        const __m128 lengths = _mm_cvtepi32_ps (_mm_setr_epi32 (length[0], length[1], length[2], length[3]));
        const __m128i lengthsI = _mm_setr_epi32 (length[0], length[1], length[2], length[3]);
        const __m128 gv = _mm_set1_ps (g), one = _mm_set1_ps (1.0f), zero = _mm_setzero_ps();
        const __m128 largest = _mm_set1_ps (16777216.0f), guard = _mm_set1_ps (0.1f);
        const __m128 magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
        auto select = [] (__m128 m, __m128 a, __m128 b) { return _mm_or_ps (_mm_and_ps (m, a), _mm_andnot_ps (m, b)); };
        __m128 delaysF = zero;

        for (int i = 0; i < count; ++i)
        {
            delaysF = _mm_cvtepi32_ps (_mm_cvttps_epi32 (_mm_add_ps (bases, _mm_set1_ps (offsets[i]))));
            glides = _mm_add_ps (_mm_mul_ps (glides, coefficients), _mm_mul_ps (delaysF, complements));

            const __m128 delay = _mm_and_ps (glides, _mm_cmple_ps (_mm_and_ps (glides, magnitude), largest));
            __m128 p = _mm_sub_ps (_mm_cvtepi32_ps (_mm_setr_epi32 (w[0], w[1], w[2], w[3])), delay);
            p = select (_mm_cmpge_ps (p, lengths), _mm_sub_ps (p, lengths), p);
            p = select (_mm_cmplt_ps (p, zero), _mm_add_ps (p, lengths), p);

            const __m128i whole = _mm_cvttps_epi32 (p);
            const __m128 f = _mm_sub_ps (p, _mm_cvtepi32_ps (whole));
            const __m128i next = _mm_add_epi32 (whole, _mm_set1_epi32 (1));
            // both stay within [0, length]: one subtraction wraps them
            const __m128i i0 = _mm_sub_epi32 (whole, _mm_andnot_si128 (_mm_cmpgt_epi32 (lengthsI, whole), lengthsI));
            const __m128i i1 = _mm_sub_epi32 (next, _mm_andnot_si128 (_mm_cmpgt_epi32 (lengthsI, next), lengthsI));

            alignas (16) int a[4], b[4];
            _mm_store_si128 ((__m128i*) a, i0);
            _mm_store_si128 ((__m128i*) b, i1);

            const __m128 da = _mm_setr_ps (buffer[0][a[0]], buffer[1][a[1]], buffer[2][a[2]], buffer[3][a[3]]);
            const __m128 db = _mm_setr_ps (buffer[0][b[0]], buffer[1][b[1]], buffer[2][b[2]], buffer[3][b[3]]);
            const __m128 d = _mm_add_ps (_mm_mul_ps (_mm_sub_ps (one, f), da), _mm_mul_ps (f, db));

            const __m128 in = _mm_setr_ps (x[0][i], x[1][i], x[2][i], x[3][i]);
            __m128 t = _mm_add_ps (_mm_sub_ps (in, _mm_mul_ps (gv, d)), guard);
            skKeepValue (t);
            const __m128 v = _mm_sub_ps (t, guard);
            const __m128 out = _mm_add_ps (_mm_mul_ps (gv, v), d);

            alignas (16) float vs[4], outs[4];
            _mm_store_ps (vs, v);
            _mm_store_ps (outs, out);

            for (int k = 0; k < 4; ++k)
            {
                buffer[k][w[k]] = vs[k];
                w[k] = w[k] + 1 < length[k] ? w[k] + 1 : 0;
                x[k][i] = outs[k];
            }
        }

        alignas (16) float targets[4];
        _mm_store_ps (glide, glides);
        _mm_store_ps (targets, delaysF);

        for (int k = 0; k < 4; ++k)
        {
            aps[k]->smoothedDelay = glide[k];
            aps[k]->targetDelay = targets[k];
            aps[k]->writeIndex = w[k];
        }

        return true;
    }
   #endif

private:
    // The read is the linear interpolation at fraction 0: 1 * a + 0 * b.
    // Eight samples at a time as a vector of the compiler's: two SSE halves in
    // the baseline build, one AVX register in the clones built for AVX2
    // (whose callers never fuse a multiply with an add).
    static inline void runStep (float* out, const float* inA, const float* inB, float* __restrict x, int n, float g) noexcept
    {
        int k = 0;
       #if defined(__GNUC__) && ! defined(__clang__) && defined(__SSE2__)
        typedef float Eight __attribute__ ((vector_size (32)));
        const Eight gv = Eight {} + g, guard = Eight {} + 0.1f, zero = Eight {};

        for (; k + 8 <= n; k += 8)
        {
            Eight a, b, in;
            std::memcpy (&a, inA + k, sizeof (a));
            std::memcpy (&b, inB + k, sizeof (b));
            std::memcpy (&in, x + k, sizeof (in));
            const Eight d = a + zero * b;
            // the guard flushes denormals: no fast-math here folds it away
            const Eight w = ((in - gv * d) + guard) - guard;
            const Eight y = gv * w + d;
            std::memcpy (out + k, &w, sizeof (w));
            std::memcpy (x + k, &y, sizeof (y));
        }
       #endif
       #if defined(__SSE2__)
        const __m128 gv4 = _mm_set1_ps (g);
        const __m128 zero4 = _mm_setzero_ps();
        const __m128 guard4 = _mm_set1_ps (0.1f);

        for (; k + 4 <= n; k += 4)
        {
            const __m128 d = _mm_add_ps (_mm_loadu_ps (inA + k), _mm_mul_ps (zero4, _mm_loadu_ps (inB + k)));
            __m128 t = _mm_add_ps (_mm_sub_ps (_mm_loadu_ps (x + k), _mm_mul_ps (gv4, d)), guard4);
            skKeepValue (t);
            const __m128 w = _mm_sub_ps (t, guard4);
            _mm_storeu_ps (out + k, w);
            _mm_storeu_ps (x + k, _mm_add_ps (_mm_mul_ps (gv4, w), d));
        }
       #endif

        for (; k < n; ++k)
        {
            const float d = 1.0f * inA[k] + 0.0f * inB[k];
            const float w = skFlushDenormal (x[k] - g * d);
            out[k] = w;
            x[k] = g * w + d;
        }
    }
};
