#include "Z9300SvfCascade.h"

#include "SK_SimdClones.h"

#include <algorithm>
#include <cfloat>
#include <cstddef>
#include <type_traits>

namespace
{
using Floats = float __attribute__ ((vector_size (8 * sizeof (float))));
using Mask = int __attribute__ ((vector_size (8 * sizeof (int))));

#define SK_LANE_INLINE inline __attribute__ ((always_inline))

// Lanes 2j and 2j + 1: band 4q + j, left and right. Single precision: within
// -100 dB of the double filters on the stored renders, and twice the lanes per
// vector. The coefficients are read from memory; only the integrators stay in
// registers through the loop.
struct Coefficients
{
    Floats a1, a2, a3, m0, m1, m2;
};

struct Oct
{
    Floats ic1, ic2, band, low;
};

// Flushes below about 1e-19, far above the single denormals.
SK_LANE_INLINE void flush (Floats& v) noexcept
{
    const Floats guard = Floats {} + 0x1p-40f;
    v = (v + guard) - guard;
}

SK_LANE_INLINE void finiteOrZero (Floats& v) noexcept
{
    const Floats magnitude = (Floats) ((Mask) v & (Mask {} + 0x7fffffff));
    v = magnitude <= FLT_MAX ? v : Floats {};
}

// SK_SvfFilter::processSample on eight lanes in single precision; the output
// mixes the band and low values before their denormal flush. The masked form
// keeps the state of a lane whose input is not a sample of this block and
// records the band and low outputs; the steady form leaves them to the last
// (masked) step.
template <bool masked>
SK_LANE_INLINE void step (const Coefficients& c, Floats& ic1, Floats& ic2, Oct& outputs,
                          const Floats& x, const Mask& active, Floats& y) noexcept
{
    const Floats u = x - ic2;
    const Floats band = c.a1 * ic1 + c.a2 * u;
    const Floats low = ic2 + c.a2 * ic1 + c.a3 * u;
    Floats nextIc1 = 2.0f * band - ic1, nextIc2 = 2.0f * low - ic2;
    flush (nextIc1);
    flush (nextIc2);
    finiteOrZero (nextIc1);
    finiteOrZero (nextIc2);

    if constexpr (masked)
    {
        Floats bandOut = band, lowOut = low;
        flush (bandOut);
        flush (lowOut);
        outputs.band = active ? bandOut : outputs.band;
        outputs.low = active ? lowOut : outputs.low;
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

    y = c.m0 * x + c.m1 * band + c.m2 * low;
}

template <size_t numOcts>
SK_LANE_INLINE void run (const Coefficients (&c)[numOcts], Oct (&octs)[numOcts], int numBands,
                         float* left, float* right, int n) noexcept
{
    Floats carry[numOcts] = {};
    Floats ic1[numOcts], ic2[numOcts];
    const int last = numBands - 1;
    const int lastOct = last / 4, lastLane = 2 * (last % 4);

    for (int q = 0; q < (int) numOcts; ++q)
    {
        ic1[q] = octs[q].ic1;
        ic2[q] = octs[q].ic2;
    }

    const auto stepAll = [&] (int t, auto maskedTag)
    {
        constexpr bool masked = decltype (maskedTag)::value;
        Floats next[numOcts];

        for (int q = 0; q < (int) numOcts; ++q)
        {
            Floats in;

            if (q == 0)
                in = __builtin_shuffle (Floats { t < n ? left[t] : 0.0f, t < n ? right[t] : 0.0f },
                                        carry[0], Mask { 0, 1, 8, 9, 10, 11, 12, 13 });
            else
                in = __builtin_shuffle (carry[q - 1], carry[q], Mask { 6, 7, 8, 9, 10, 11, 12, 13 });

            Mask active {};

            if constexpr (masked)
            {
                for (int j = 0; j < 4; ++j)
                {
                    const int s = t - 4 * q - j;
                    const int on = (s >= 0 && s < n) ? -1 : 0;
                    active[2 * j] = on;
                    active[2 * j + 1] = on;
                }
            }

            step<masked> (c[q], ic1[q], ic2[q], octs[q], in, active, next[q]);
        }

        for (int q = 0; q < (int) numOcts; ++q)
            carry[q] = next[q];

        const int s = t - last;

        if (s >= 0 && s < n)
        {
            left[s] = carry[lastOct][lastLane];
            right[s] = carry[lastOct][lastLane + 1];
        }
    };

    // Every lane's last sample of the block is taken by a masked step (band
    // 0's is t = n - 1), so the steady steps need not record outputs.
    for (int t = 0; t < n + last; ++t)
    {
        if (t >= last && t < n - 1)
            stepAll (t, std::false_type {});
        else
            stepAll (t, std::true_type {});
    }

    for (int q = 0; q < (int) numOcts; ++q)
    {
        octs[q].ic1 = ic1[q];
        octs[q].ic2 = ic2[q];
    }
}

void load (Coefficients& c, Oct& oct, int lane, const SK_SvfFilter& f) noexcept
{
    oct.ic1[lane] = (float) f.ic1eq; oct.ic2[lane] = (float) f.ic2eq;
    oct.band[lane] = (float) f.bandOutput; oct.low[lane] = (float) f.lowOutput;
    c.a1[lane] = (float) f.a1; c.a2[lane] = (float) f.a2; c.a3[lane] = (float) f.a3;
    c.m0[lane] = (float) f.m0; c.m1[lane] = (float) f.m1; c.m2[lane] = (float) f.m2;
}

void store (const Oct& oct, int lane, SK_SvfFilter& f) noexcept
{
    f.ic1eq = oct.ic1[lane]; f.ic2eq = oct.ic2[lane]; f.bandOutput = oct.band[lane]; f.lowOutput = oct.low[lane];
}

template <size_t numOcts>
SK_LANE_INLINE void processOcts (SK_SvfFilter* leftBands, SK_SvfFilter* rightBands, int numBands,
                                 float* left, float* right, int n) noexcept
{
    // Unused lanes pass their input and stay silent.
    Coefficients c[numOcts] = {};
    Oct octs[numOcts] = {};

    for (int q = 0; q < (int) numOcts; ++q)
        c[q].m0 = Floats {} + 1.0f;

    for (int b = 0; b < numBands; ++b)
    {
        load (c[b / 4], octs[b / 4], 2 * (b % 4), leftBands[b]);
        load (c[b / 4], octs[b / 4], 2 * (b % 4) + 1, rightBands[b]);
    }

    run<numOcts> (c, octs, numBands, left, right, n);

    for (int b = 0; b < numBands; ++b)
    {
        store (octs[b / 4], 2 * (b % 4), leftBands[b]);
        store (octs[b / 4], 2 * (b % 4) + 1, rightBands[b]);
    }
}

SK_SIMD_CLONES
void processUpTo8 (SK_SvfFilter* l, SK_SvfFilter* r, int numBands, float* left, float* right, int n) noexcept
{
    processOcts<2> (l, r, numBands, left, right, n);
}

SK_SIMD_CLONES
void processUpTo12 (SK_SvfFilter* l, SK_SvfFilter* r, int numBands, float* left, float* right, int n) noexcept
{
    processOcts<3> (l, r, numBands, left, right, n);
}
}

void Z9300SvfCascade::process (SK_SvfFilter* leftBands, SK_SvfFilter* rightBands, int numBands,
                               float* left, float* right, int numSamples) noexcept
{
    if (numSamples <= 0 || numBands <= 0 || numBands > maxBands)
        return;

    if (numBands <= 8)
        processUpTo8 (leftBands, rightBands, numBands, left, right, numSamples);
    else
        processUpTo12 (leftBands, rightBands, numBands, left, right, numSamples);
}
