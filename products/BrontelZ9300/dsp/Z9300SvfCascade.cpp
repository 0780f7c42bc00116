#include "Z9300SvfCascade.h"

#include "SK_SimdClones.h"

#include <algorithm>
#include <cfloat>
#include <cstddef>
#include <cstring>
#include <type_traits>

namespace
{
template <int numBands>
constexpr size_t octsFor = (size_t) (numBands + 3) / 4;

using Floats = float __attribute__ ((vector_size (8 * sizeof (float))));
using Mask = int __attribute__ ((vector_size (8 * sizeof (int))));

#define SK_LANE_INLINE inline __attribute__ ((always_inline))

// Lanes j and 4 + j: band 4q + j, left and right. Single precision: within
// -100 dB of the double filters on the stored renders, and twice the lanes per
// vector.
//
// The filter's step, with u = x - ic2, is
//   band = a1 ic1 + a2 u,  low = ic2 + a2 ic1 + a3 u,  y = m0 x + m1 band + m2 low,
//   ic1' = 2 band - ic1,   ic2' = 2 low - ic2.
// Its output and states are taken here straight from x and the states:
//   y = d0 x + (d1 ic1 + d2 ic2),  ic1' = k11 ic1 + k12 u,  ic2' = ic2 + k21 ic1 + k22 u,
// so the output waits for its input by one multiply-add only: the skewed
// bands pass a sample on to the next band in a short chain.
struct Coefficients
{
    Floats d0, d1, d2, k11, k12, k21, k22;
    Floats a1, a2, a3;   // for the band and low values recorded at a block's end
};

struct Oct
{
    Floats ic1, ic2, band, low;
};

// The states' guard, once per block: tiny values (below 1e-30) and NaN or
// Inf become 0. The processor runs with denormals off, so nothing in the
// block can slow down before it; a damaged state is silenced by the callers'
// output guards and cleared here, so the next block is clean.
SK_LANE_INLINE void flushTinyOrInvalid (Floats& v) noexcept
{
    const Floats magnitude = (Floats) ((Mask) v & (Mask {} + 0x7fffffff));
    v = (magnitude >= 1.0e-30f) & (magnitude <= FLT_MAX) ? v : Floats {};
}

// One step of eight lanes. The masked form keeps the state of a lane whose
// input is not a sample of this block and records the band and low values;
// the steady form leaves them to the last (masked) step.
template <bool masked>
SK_LANE_INLINE void step (const Coefficients& c, Floats& ic1, Floats& ic2, Oct& outputs,
                          const Floats& x, const Mask& active, Floats& y) noexcept
{
    const Floats u = x - ic2;
    y = c.d0 * x + (c.d1 * ic1 + c.d2 * ic2);
    const Floats nextIc1 = c.k11 * ic1 + c.k12 * u;
    const Floats nextIc2 = ic2 + c.k21 * ic1 + c.k22 * u;

    if constexpr (masked)
    {
        const Floats band = c.a1 * ic1 + c.a2 * u;
        const Floats low = ic2 + c.a2 * ic1 + c.a3 * u;
        outputs.band = active ? band : outputs.band;
        outputs.low = active ? low : outputs.low;
        ic1 = active ? nextIc1 : ic1;
        ic2 = active ? nextIc2 : ic2;
    }
    else
    {
        (void) active;
        (void) outputs;
        ic1 = nextIc1;
        ic2 = nextIc2;
    }
}

template <int numBands>
SK_LANE_INLINE void run (const Coefficients (&c)[octsFor<numBands>], Oct (&octs)[octsFor<numBands>],
                         float* left, float* right, int n) noexcept
{
    constexpr int numOcts = (int) octsFor<numBands>;
    constexpr int last = numBands - 1;
    constexpr int lastOct = last / 4, lastLane = last % 4;
    Floats carry[octsFor<numBands>] = {};
    Floats ic1[octsFor<numBands>], ic2[octsFor<numBands>];

   #pragma GCC unroll 4
    for (int q = 0; q < numOcts; ++q)
    {
        ic1[q] = octs[q].ic1;
        ic2[q] = octs[q].ic2;
    }

    const auto stepAll = [&] (int t, auto maskedTag) __attribute__ ((always_inline))
    {
        constexpr bool masked = decltype (maskedTag)::value;
        Floats next[octsFor<numBands>];

       #pragma GCC unroll 4
        for (int q = 0; q < numOcts; ++q)
        {
            Floats in;

            if (q == 0)
            {
                const float l = masked ? (t < n ? left[t] : 0.0f) : left[t];
                const float r = masked ? (t < n ? right[t] : 0.0f) : right[t];
                const Floats fresh { 0.0f, 0.0f, 0.0f, l, 0.0f, 0.0f, 0.0f, r };
                in = __builtin_shuffle (fresh, carry[0], Mask { 3, 8, 9, 10, 7, 12, 13, 14 });
            }
            else
            {
                in = __builtin_shuffle (carry[q - 1], carry[q], Mask { 3, 8, 9, 10, 7, 12, 13, 14 });
            }

            Mask active {};

            if constexpr (masked)
            {
                for (int j = 0; j < 4; ++j)
                {
                    const int s = t - 4 * q - j;
                    const int on = (s >= 0 && s < n) ? -1 : 0;
                    active[j] = on;
                    active[4 + j] = on;
                }
            }

            step<masked> (c[q], ic1[q], ic2[q], octs[q], in, active, next[q]);
        }

       #pragma GCC unroll 4
        for (int q = 0; q < numOcts; ++q)
            carry[q] = next[q];

        const int s = t - last;

        if (! masked || (s >= 0 && s < n))
        {
            left[s] = carry[lastOct][lastLane];
            right[s] = carry[lastOct][lastLane + 4];
        }
    };

    // Every lane's last sample of the block is taken by a masked step (band
    // 0's is t = n - 1), so the steady steps need not record outputs.
    for (int t = 0; t < n + last;)
    {
        if (t >= last && t < n - 1)
        {
            for (; t < n - 1; ++t)
                stepAll (t, std::false_type {});
        }
        else
        {
            stepAll (t, std::true_type {});
            ++t;
        }
    }

   #pragma GCC unroll 4
    for (int q = 0; q < numOcts; ++q)
    {
        flushTinyOrInvalid (ic1[q]);
        flushTinyOrInvalid (ic2[q]);
        flushTinyOrInvalid (octs[q].band);
        flushTinyOrInvalid (octs[q].low);
        octs[q].ic1 = ic1[q];
        octs[q].ic2 = ic2[q];
    }
}

void loadState (Oct& oct, int lane, const SK_SvfFilter& f) noexcept
{
    oct.ic1[lane] = (float) f.ic1eq; oct.ic2[lane] = (float) f.ic2eq;
    oct.band[lane] = (float) f.bandOutput; oct.low[lane] = (float) f.lowOutput;
}

void combine (Coefficients& c, int lane, const SK_SvfFilter& f) noexcept
{
    c.a1[lane] = (float) f.a1; c.a2[lane] = (float) f.a2; c.a3[lane] = (float) f.a3;

    // Combined in double, rounded once.
    c.d0[lane] = (float) (f.m0 + f.m1 * f.a2 + f.m2 * f.a3);
    c.d1[lane] = (float) (f.m1 * f.a1 + f.m2 * f.a2);
    c.d2[lane] = (float) (f.m2 - f.m1 * f.a2 - f.m2 * f.a3);
    c.k11[lane] = (float) (2.0 * f.a1 - 1.0);
    c.k12[lane] = (float) (2.0 * f.a2);
    c.k21[lane] = (float) (2.0 * f.a2);
    c.k22[lane] = (float) (2.0 * f.a3);
}

using Cache = Z9300SvfCascade::LaneCoefficients;
static_assert (sizeof (Coefficients) == sizeof (float) * Cache::perOct * Cache::lanes);

// The coefficients of every band, combined again only when marked stale.
template <int numBands>
void coefficientsFor (const SK_SvfFilter* leftBands, const SK_SvfFilter* rightBands, Cache& cache,
                      Coefficients (&c)[octsFor<numBands>]) noexcept
{
    constexpr int numOcts = (int) octsFor<numBands>;

    if (cache.stale || cache.numBands != numBands)
    {
        // Unused lanes pass their input and stay silent.
        Coefficients fresh[octsFor<numBands>] = {};

        for (int q = 0; q < numOcts; ++q)
            fresh[q].d0 = Floats {} + 1.0f;

        for (int b = 0; b < numBands; ++b)
        {
            combine (fresh[b / 4], b % 4, leftBands[b]);
            combine (fresh[b / 4], 4 + b % 4, rightBands[b]);
        }

        std::memcpy (cache.values, fresh, sizeof (fresh));
        cache.numBands = numBands;
        cache.stale = false;
    }

    std::memcpy (c, cache.values, sizeof (c));
}

void store (const Oct& oct, int lane, SK_SvfFilter& f) noexcept
{
    f.ic1eq = oct.ic1[lane]; f.ic2eq = oct.ic2[lane]; f.bandOutput = oct.band[lane]; f.lowOutput = oct.low[lane];
}

template <int numBands>
SK_LANE_INLINE void processBands (SK_SvfFilter* leftBands, SK_SvfFilter* rightBands,
                                  float* left, float* right, int n, Cache& cache) noexcept
{
    Coefficients c[octsFor<numBands>];
    Oct octs[octsFor<numBands>] = {};
    coefficientsFor<numBands> (leftBands, rightBands, cache, c);

    for (int b = 0; b < numBands; ++b)
    {
        loadState (octs[b / 4], b % 4, leftBands[b]);
        loadState (octs[b / 4], 4 + b % 4, rightBands[b]);
    }

    run<numBands> (c, octs, left, right, n);

    for (int b = 0; b < numBands; ++b)
    {
        store (octs[b / 4], b % 4, leftBands[b]);
        store (octs[b / 4], 4 + b % 4, rightBands[b]);
    }
}

// The output equaliser's five bands and the input equaliser's ten; other
// counts are padded with bands that pass their input.
SK_SIMD_CLONES
void processFive (SK_SvfFilter* l, SK_SvfFilter* r, float* left, float* right, int n, Cache& cache) noexcept
{
    processBands<5> (l, r, left, right, n, cache);
}

SK_SIMD_CLONES
void processTen (SK_SvfFilter* l, SK_SvfFilter* r, float* left, float* right, int n, Cache& cache) noexcept
{
    processBands<10> (l, r, left, right, n, cache);
}
}

void Z9300SvfCascade::process (SK_SvfFilter* leftBands, SK_SvfFilter* rightBands, int numBands,
                               float* left, float* right, int numSamples, LaneCoefficients& coefficients) noexcept
{
    if (numSamples <= 0 || numBands <= 0 || numBands > maxBands)
        return;

    if (numBands == 5)
    {
        processFive (leftBands, rightBands, left, right, numSamples, coefficients);
        return;
    }

    if (numBands == 10)
    {
        processTen (leftBands, rightBands, left, right, numSamples, coefficients);
        return;
    }

    // Other counts: the bands given, then bands that pass their input.
    SK_SvfFilter padL[maxBands], padR[maxBands];

    for (int b = 0; b < maxBands; ++b)
    {
        if (b < numBands)
        {
            padL[b] = leftBands[b];
            padR[b] = rightBands[b];
        }
        else
        {
            padL[b].m0 = padR[b].m0 = 1.0;
        }
    }

    processTen (padL, padR, left, right, numSamples, coefficients);

    for (int b = 0; b < numBands; ++b)
    {
        leftBands[b] = padL[b];
        rightBands[b] = padR[b];
    }
}
