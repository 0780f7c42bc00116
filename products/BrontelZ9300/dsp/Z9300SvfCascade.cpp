#include "Z9300SvfCascade.h"

#include "SK_SimdClones.h"

#include <algorithm>
#include <cfloat>
#include <cstddef>
#include <type_traits>

namespace
{
using Doubles = double __attribute__ ((vector_size (4 * sizeof (double))));
using Singles = float __attribute__ ((vector_size (4 * sizeof (float))));
using Mask = long long __attribute__ ((vector_size (4 * sizeof (long long))));
using Indices = int __attribute__ ((vector_size (4 * sizeof (int))));

#define SK_LANE_INLINE inline __attribute__ ((always_inline))

// Lanes: band 2q left, band 2q right, band 2q + 1 left, band 2q + 1 right.
// The coefficients are read from memory; only the integrators stay in
// registers through the loop, so ten bands do not spill.
struct Coefficients
{
    Doubles a1, a2, a3, m0, m1, m2;
};

struct Quad
{
    Doubles ic1, ic2, band, low;
};

SK_LANE_INLINE void flush (Doubles& v) noexcept
{
    const Doubles guard = Doubles {} + 0.10000000149011612;
    v = (v + guard) - guard;
}

// The absolute value by clearing the sign bit: one operation, same bits.
SK_LANE_INLINE void finiteOrZero (Doubles& v) noexcept
{
    const Doubles magnitude = (Doubles) ((Mask) v & (Mask {} + 0x7fffffffffffffffLL));
    v = magnitude <= DBL_MAX ? v : Doubles {};
}

// SK_SvfFilter::processSample on four lanes, but for two liberties taken
// for speed (within -200 dB of it): the AVX2 build fuses multiplies with
// adds, and the output mixes the band and low values before their denormal
// flush (the flush then guards only what is kept: the integrators and the
// recorded outputs). The masked form keeps the state of a lane whose input is
// not a sample of this block, and records the band and low outputs; the
// steady form leaves them to the last (masked) step.
template <bool masked>
SK_LANE_INLINE Singles step (const Coefficients& c, Doubles& ic1, Doubles& ic2, Quad& outputs,
                             Singles input, const Mask& active) noexcept
{
    // element by element: GCC widens a whole vector in two halves through
    // memory in the AVX2 clone, this form in one instruction
    const Doubles x = Doubles { input[0], input[1], input[2], input[3] };
    const Doubles u = x - ic2;
    const Doubles band = c.a1 * ic1 + c.a2 * u;
    const Doubles low = ic2 + c.a2 * ic1 + c.a3 * u;
    Doubles nextIc1 = 2.0 * band - ic1, nextIc2 = 2.0 * low - ic2;
    flush (nextIc1);
    flush (nextIc2);
    finiteOrZero (nextIc1);
    finiteOrZero (nextIc2);

    if constexpr (masked)
    {
        Doubles bandOut = band, lowOut = low;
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

    return __builtin_convertvector (c.m0 * x + c.m1 * band + c.m2 * low, Singles);
}

template <size_t numQuads>
SK_LANE_INLINE void run (const Coefficients (&c)[numQuads], Quad (&quads)[numQuads], int numBands,
                         float* left, float* right, int n) noexcept
{
    Singles carry[numQuads] = {};
    Doubles ic1[numQuads], ic2[numQuads];
    const int last = numBands - 1;
    const int lastQuad = last / 2, lastLane = 2 * (last % 2);

    for (int q = 0; q < (int) numQuads; ++q)
    {
        ic1[q] = quads[q].ic1;
        ic2[q] = quads[q].ic2;
    }

    const auto stepAll = [&] (int t, auto maskedTag)
    {
        constexpr bool masked = decltype (maskedTag)::value;
        Singles next[numQuads];

        for (int q = 0; q < (int) numQuads; ++q)
        {
            Singles in;

            if (q == 0)
                in = __builtin_shuffle (Singles { t < n ? left[t] : 0.0f, t < n ? right[t] : 0.0f, 0.0f, 0.0f }, carry[0], Indices { 0, 1, 4, 5 });
            else
                in = __builtin_shuffle (carry[q - 1], carry[q], Indices { 2, 3, 4, 5 });

            Mask active {};

            if constexpr (masked)
            {
                const long long lower = (t - 2 * q >= 0 && t - 2 * q < n) ? -1 : 0;
                const long long upper = (t - 2 * q - 1 >= 0 && t - 2 * q - 1 < n) ? -1 : 0;
                active = Mask { lower, lower, upper, upper };
            }

            next[q] = step<masked> (c[q], ic1[q], ic2[q], quads[q], in, active);
        }

        for (int q = 0; q < (int) numQuads; ++q)
            carry[q] = next[q];

        const int s = t - last;

        if (s >= 0 && s < n)
        {
            left[s] = carry[lastQuad][lastLane];
            right[s] = carry[lastQuad][lastLane + 1];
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

    for (int q = 0; q < (int) numQuads; ++q)
    {
        quads[q].ic1 = ic1[q];
        quads[q].ic2 = ic2[q];
    }
}

void load (Coefficients& c, Quad& quad, int lane, const SK_SvfFilter& f) noexcept
{
    quad.ic1[lane] = f.ic1eq; quad.ic2[lane] = f.ic2eq; quad.band[lane] = f.bandOutput; quad.low[lane] = f.lowOutput;
    c.a1[lane] = f.a1; c.a2[lane] = f.a2; c.a3[lane] = f.a3;
    c.m0[lane] = f.m0; c.m1[lane] = f.m1; c.m2[lane] = f.m2;
}

void store (const Quad& quad, int lane, SK_SvfFilter& f) noexcept
{
    f.ic1eq = quad.ic1[lane]; f.ic2eq = quad.ic2[lane]; f.bandOutput = quad.band[lane]; f.lowOutput = quad.low[lane];
}

template <size_t numQuads>
SK_LANE_INLINE void processQuads (SK_SvfFilter* leftBands, SK_SvfFilter* rightBands, int numBands,
                                  float* left, float* right, int n) noexcept
{
    // An odd count leaves a last half that passes its input and stays silent.
    Coefficients c[numQuads] = {};
    Quad quads[numQuads] = {};

    for (int q = 0; q < (int) numQuads; ++q)
        c[q].m0 = Doubles {} + 1.0;

    for (int b = 0; b < numBands; ++b)
    {
        load (c[b / 2], quads[b / 2], 2 * (b % 2), leftBands[b]);
        load (c[b / 2], quads[b / 2], 2 * (b % 2) + 1, rightBands[b]);
    }

    run<numQuads> (c, quads, numBands, left, right, n);

    for (int b = 0; b < numBands; ++b)
    {
        store (quads[b / 2], 2 * (b % 2), leftBands[b]);
        store (quads[b / 2], 2 * (b % 2) + 1, rightBands[b]);
    }
}

SK_SIMD_CLONES
void processUpTo6 (SK_SvfFilter* l, SK_SvfFilter* r, int numBands, float* left, float* right, int n) noexcept
{
    processQuads<3> (l, r, numBands, left, right, n);
}

SK_SIMD_CLONES
void processUpTo10 (SK_SvfFilter* l, SK_SvfFilter* r, int numBands, float* left, float* right, int n) noexcept
{
    processQuads<5> (l, r, numBands, left, right, n);
}
}

void Z9300SvfCascade::process (SK_SvfFilter* leftBands, SK_SvfFilter* rightBands, int numBands,
                               float* left, float* right, int numSamples) noexcept
{
    if (numSamples <= 0 || numBands <= 0 || numBands > maxBands)
        return;

    if (numBands <= 6)
        processUpTo6 (leftBands, rightBands, numBands, left, right, numSamples);
    else
        processUpTo10 (leftBands, rightBands, numBands, left, right, numSamples);
}
