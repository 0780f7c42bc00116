/*
 * Runs an all-pass filter with a linearly interpolated fractional delay over a block in place, for
 * a delay that stands still. process first checks the line's state, then passes the block through
 * up to three stages: eight samples at a time where AVX2 is active, four at a time, and a scalar
 * tail. The stages share the sample index and the write index w, each resuming where the one
 * before stopped. Only at the end does w go back into the delay line, so a false return leaves
 * both audio and line untouched for another form to process.
 */
#pragma once

#include "SK_DelayLine.h"
#include "simd/SK_InstructionSet.h"

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

#if defined(__GNUC__) && ! defined(__clang__) && defined(__x86_64__)
 #include <immintrin.h>
 #define SK_SETTLED_ALLPASS_AVX2 1
#endif

// SK_AllpassBlock::processModulated for a run whose whole delay stays the same
// and whose glide already sits on its fixed point for it (a step leaves it
// bit for bit where it is): the read position then only follows the write
// position, and with the glide longer than the run every read precedes the
// run's writes, so four samples go at a time. Each sample keeps the scalar
// step's operations and bits. False, with nothing done, where this does not
// hold.
struct SK_SettledAllpassBlock
{
    static inline bool process (SK_SimpleDelay& ap, float* x, int delay, int count, float g) noexcept
    {
       #if defined(__SSE2__)
        // Raw pointer access below relies on length matching the real buffer size and on a start
        // index inside it; the latter also lets a single subtraction wrap every later index.
        const int length = ap.length;
        const int w0 = ap.writeIndex;
        const float glide = ap.smoothedDelay;

        if (count <= 0 || length != (int) ap.buffer.size() || w0 < 0 || w0 >= length)
            return false;

        const float next = glide * ap.smoothCoefficient + (float) delay * ap.smoothComplement;

        // Written as a negation so that a NaN glide also returns false. For 64 samples the glide
        // must exceed 66: even the last sample's second interpolation point then lies before the
        // run's first write. The upper limit keeps the oldest read clear of slots just overwritten
        // and within one length of the write position.
        if (! (next == glide && glide > (float) (count + 2) && glide < (float) (length - 2)))
            return false;

        float* const buffer = ap.buffer.data();
        const __m128 delayV = _mm_set1_ps (glide), lengthF = _mm_set1_ps ((float) length);
        const __m128i lengthI = _mm_set1_epi32 (length), oneI = _mm_set1_epi32 (1), steps = _mm_setr_epi32 (0, 1, 2, 3);
        const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps (1.0f), gv = _mm_set1_ps (g), guard = _mm_set1_ps (0.1f);
        auto select = [] (__m128 m, __m128 a, __m128 b) { return _mm_or_ps (_mm_and_ps (m, a), _mm_andnot_ps (m, b)); };
        // Valid for indices from 0 to below twice the length: with length 1000, 1002 becomes 2 and
        // 999 stays.
        auto wrapOnce = [lengthI] (__m128i i) { return _mm_sub_epi32 (i, _mm_andnot_si128 (_mm_cmpgt_epi32 (lengthI, i), lengthI)); };

        int w = w0;
        int i = 0;

       #if defined(SK_SETTLED_ALLPASS_AVX2)
        // A count of 30 splits into 24 samples here, 4 in the next loop and 2 in the scalar tail.
        if (hasAvx2)
            i = runEight (buffer, length, glide, x, count, g, w);
       #endif

        for (; i + 4 <= count; i += 4)
        {
            const __m128i ws = wrapOnce (_mm_add_epi32 (_mm_set1_epi32 (w), steps));

            // With w = 10, glide = 100.25 and length = 1000, the first lane gives -90.25, wrapped
            // to 909.75: whole is 909 and f is 0.75.
            __m128 p = _mm_sub_ps (_mm_cvtepi32_ps (ws), delayV);
            p = select (_mm_cmpge_ps (p, lengthF), _mm_sub_ps (p, lengthF), p);
            p = select (_mm_cmplt_ps (p, zero), _mm_add_ps (p, lengthF), p);

            const __m128i whole = _mm_cvttps_epi32 (p);
            const __m128 f = _mm_sub_ps (p, _mm_cvtepi32_ps (whole));
            const int first = _mm_cvtsi128_si32 (whole);
            __m128 da, db;

            // four neighbouring positions inside the buffer load as two vectors
            if (first >= 0 && first + 4 < length
                && _mm_movemask_epi8 (_mm_cmpeq_epi32 (whole, _mm_add_epi32 (_mm_set1_epi32 (first), steps))) == 0xffff)
            {
                // The second load reaches buffer[first + 4], which is why the test above needs
                // first + 4 below length.
                da = _mm_loadu_ps (buffer + first);
                db = _mm_loadu_ps (buffer + first + 1);
            }
            else
            {
                alignas (16) int a[4], b[4];
                // Both indices need the wrap: a tiny negative p plus length can round to length
                // itself, and the neighbour of the last slot is slot 0.
                _mm_store_si128 ((__m128i*) a, wrapOnce (whole));
                _mm_store_si128 ((__m128i*) b, wrapOnce (_mm_add_epi32 (whole, oneI)));
                da = _mm_setr_ps (buffer[a[0]], buffer[a[1]], buffer[a[2]], buffer[a[3]]);
                db = _mm_setr_ps (buffer[b[0]], buffer[b[1]], buffer[b[2]], buffer[b[3]]);
            }

            const __m128 d = _mm_add_ps (_mm_mul_ps (_mm_sub_ps (one, f), da), _mm_mul_ps (f, db));

            // Adding and subtracting 0.1 rounds values below roughly 4e-9 to zero, so a fading
            // tail cannot circulate denormals. skKeepValue sits between the two so they are not
            // folded away.
            __m128 t = _mm_add_ps (_mm_sub_ps (_mm_loadu_ps (x + i), _mm_mul_ps (gv, d)), guard);
            skKeepValue (t);
            const __m128 v = _mm_sub_ps (t, guard);
            // With g = 0.5, x = 1 and d = 0.2, the line stores v = 0.9 and the output is 0.65.
            _mm_storeu_ps (x + i, _mm_add_ps (_mm_mul_ps (gv, v), d));

            if (w + 4 <= length)
            {
                _mm_storeu_ps (buffer + w, v);
            }
            else
            {
                // The group straddles the buffer's end: with length 1000 and w = 998 the lanes go
                // to 998, 999, 0 and 1.
                alignas (16) int at[4];
                alignas (16) float vs[4];
                _mm_store_si128 ((__m128i*) at, ws);
                _mm_store_ps (vs, v);
                for (int k = 0; k < 4; ++k)
                    buffer[at[k]] = vs[k];
            }

            w += 4;
            if (w >= length)
                w -= length;
        }

        // Up to three samples remain, and they must use the same order of operations as the lanes,
        // or the result would depend on how the block was split.
        for (; i < count; ++i)
        {
            float p = (float) w - glide;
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

        // smoothedDelay needs no store, since a step would return the same value; the target is
        // still recorded as the delay in force.
        ap.targetDelay = (float) delay;
        ap.writeIndex = w;
        return true;
       #else
        juce::ignoreUnused (ap, x, delay, count, g);
        return false;
       #endif
    }

   #if defined(SK_SETTLED_ALLPASS_AVX2)
    // looked up once when the library loads
    static inline const bool hasAvx2 = sk_simd::activeInstructionSet() == sk_simd::InstructionSet::avx2;

    // The four-sample step on eight samples at a time (the same operations per
    // sample, no fused multiply-add); returns how many samples it did and
    // leaves w at the next write.
    __attribute__ ((target ("avx2"))) static int runEight (float* buffer, int length, float glide, float* x, int count, float g, int& w) noexcept
    {
        const __m256 delayV = _mm256_set1_ps (glide), lengthF = _mm256_set1_ps ((float) length);
        const __m256i lengthI = _mm256_set1_epi32 (length), oneI = _mm256_set1_epi32 (1), steps = _mm256_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7);
        const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps (1.0f), gv = _mm256_set1_ps (g), guard = _mm256_set1_ps (0.1f);
        // A lambda does not inherit the enclosing function's target, so it carries the attribute
        // itself to be allowed AVX2 intrinsics.
        auto wrapOnce = [lengthI] (__m256i i) __attribute__ ((target ("avx2")))
        {
            return _mm256_sub_epi32 (i, _mm256_andnot_si256 (_mm256_cmpgt_epi32 (lengthI, i), lengthI));
        };

        int i = 0;

        for (; i + 8 <= count; i += 8)
        {
            const __m256i ws = wrapOnce (_mm256_add_epi32 (_mm256_set1_epi32 (w), steps));

            __m256 p = _mm256_sub_ps (_mm256_cvtepi32_ps (ws), delayV);
            // blendv takes its second argument where the mask is set, the reverse of select's
            // argument order.
            p = _mm256_blendv_ps (p, _mm256_sub_ps (p, lengthF), _mm256_cmp_ps (p, lengthF, _CMP_GE_OQ));
            p = _mm256_blendv_ps (p, _mm256_add_ps (p, lengthF), _mm256_cmp_ps (p, zero, _CMP_LT_OQ));

            const __m256i whole = _mm256_cvttps_epi32 (p);
            const __m256 f = _mm256_sub_ps (p, _mm256_cvtepi32_ps (whole));
            const int first = _mm256_cvtsi256_si32 (whole);
            __m256 da, db;

            // The mask has one bit per byte, 32 in all, so eight matching lanes read as -1. Lanes
            // fall out of sequence when the reads cross the buffer's end.
            if (first >= 0 && first + 8 < length
                && _mm256_movemask_epi8 (_mm256_cmpeq_epi32 (whole, _mm256_add_epi32 (_mm256_set1_epi32 (first), steps))) == -1)
            {
                da = _mm256_loadu_ps (buffer + first);
                db = _mm256_loadu_ps (buffer + first + 1);
            }
            else
            {
                da = _mm256_i32gather_ps (buffer, wrapOnce (whole), 4);
                db = _mm256_i32gather_ps (buffer, wrapOnce (_mm256_add_epi32 (whole, oneI)), 4);
            }

            const __m256 d = _mm256_add_ps (_mm256_mul_ps (_mm256_sub_ps (one, f), da), _mm256_mul_ps (f, db));

            __m256 t = _mm256_add_ps (_mm256_sub_ps (_mm256_loadu_ps (x + i), _mm256_mul_ps (gv, d)), guard);
            // The empty asm claims to modify t, which forces the sum to be computed before guard
            // is taken off again.
            __asm__ ("" : "+x" (t));
            const __m256 v = _mm256_sub_ps (t, guard);
            _mm256_storeu_ps (x + i, _mm256_add_ps (_mm256_mul_ps (gv, v), d));

            if (w + 8 <= length)
            {
                _mm256_storeu_ps (buffer + w, v);
            }
            else
            {
                alignas (32) int at[8];
                alignas (32) float vs[8];
                _mm256_store_si256 ((__m256i*) at, ws);
                _mm256_store_ps (vs, v);
                for (int k = 0; k < 8; ++k)
                    buffer[at[k]] = vs[k];
            }

            w += 8;
            if (w >= length)
                w -= length;
        }

        // A multiple of eight, or 0 for a shorter run, with w already advanced by the same amount
        // modulo length.
        return i;
    }
   #endif
};
