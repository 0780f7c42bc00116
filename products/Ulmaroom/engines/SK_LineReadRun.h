#pragma once

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

// SK_DelayLine::readFractionalAt over a run of samples with the same bits:
// read i sees the write index w + i as the line's writes would move it
// (1 .. size, then 1 again); the caller makes sure the buffer holds what the
// sample-by-sample order would read there. Delays must be finite and
// within 0 .. size, and w within 0 .. size, so the index wraps are single
// compares; four samples go at a time, and where the four reads walk on by
// one without a wrap they are two plain loads. Callers compile it without
// fused multiply-adds (the baseline build or SK_SIMD_CLONES_EXACT).
class SK_LineReadRun
{
public:
    static inline void read (const float* data, int size, int w, const float* d, float* out, int n) noexcept
    {
        const float fsize = (float) size;
        int i = 0;

       #if defined(__SSE2__)
        const __m128i sizes = _mm_set1_epi32 (size), sizeLess1 = _mm_set1_epi32 (size - 1);
        const __m128 fsizes = _mm_set1_ps (fsize), zero = _mm_setzero_ps(), one = _mm_set1_ps (1.0f);
        auto select = [] (__m128 m, __m128 a, __m128 b) { return _mm_or_ps (_mm_and_ps (m, a), _mm_andnot_ps (m, b)); };

        for (; i + 4 <= n; i += 4)
        {
            __m128i wi = _mm_add_epi32 (_mm_set1_epi32 (w + i), _mm_setr_epi32 (0, 1, 2, 3));
            wi = _mm_sub_epi32 (wi, _mm_and_si128 (_mm_cmpgt_epi32 (wi, sizes), sizes));

            __m128 p = _mm_sub_ps (_mm_cvtepi32_ps (wi), _mm_loadu_ps (d + i));
            p = select (_mm_cmpge_ps (p, fsizes), _mm_sub_ps (p, fsizes), p);
            p = select (_mm_cmplt_ps (p, zero), _mm_add_ps (p, fsizes), p);

            const __m128i whole = _mm_cvttps_epi32 (p);
            const __m128 f = _mm_sub_ps (p, _mm_cvtepi32_ps (whole));
            __m128i i0 = _mm_sub_epi32 (whole, _mm_set1_epi32 (1));
            i0 = _mm_add_epi32 (i0, _mm_and_si128 (_mm_cmplt_epi32 (i0, _mm_setzero_si128()), sizes));
            const __m128i i1 = _mm_sub_epi32 (whole, _mm_and_si128 (_mm_cmpgt_epi32 (whole, sizeLess1), sizes));

            const int first = _mm_cvtsi128_si32 (i0);
            const __m128i ramp = _mm_add_epi32 (_mm_set1_epi32 (first), _mm_setr_epi32 (0, 1, 2, 3));
            const __m128i same = _mm_and_si128 (_mm_cmpeq_epi32 (i0, ramp), _mm_cmpeq_epi32 (i1, _mm_add_epi32 (ramp, _mm_set1_epi32 (1))));
            __m128 x0, x1;

            if (_mm_movemask_epi8 (same) == 0xffff && first >= 0 && first + 4 < size)
            {
                x0 = _mm_loadu_ps (data + first);
                x1 = _mm_loadu_ps (data + first + 1);
            }
            else
            {
                alignas (16) int a[4], b[4];
                _mm_store_si128 ((__m128i*) a, i0);
                _mm_store_si128 ((__m128i*) b, i1);
                x0 = _mm_setr_ps (data[a[0]], data[a[1]], data[a[2]], data[a[3]]);
                x1 = _mm_setr_ps (data[b[0]], data[b[1]], data[b[2]], data[b[3]]);
            }

            _mm_storeu_ps (out + i, _mm_add_ps (_mm_mul_ps (_mm_sub_ps (one, f), x0), _mm_mul_ps (f, x1)));
        }
       #endif

        for (; i < n; ++i)
        {
            int wi = w + i;
            wi -= wi > size ? size : 0;

            float p = (float) wi - d[i];
            if (p >= fsize) p -= fsize;
            if (p < 0.0f)   p += fsize;

            const int whole = (int) p;
            const float f = p - (float) whole;
            int i0 = whole - 1;
            i0 += i0 < 0 ? size : 0;
            const int i1 = whole >= size ? whole - size : whole;
            out[i] = (1.0f - f) * data[i0] + f * data[i1];
        }
    }
};
