/*
 * Shapes samples through rail * erf (gainOverRail * x) in vectors of eight floats. pairs takes
 * interleaved stereo and channel a single signal; both scale the input, call fastErf and scale
 * again, and keep nothing between calls.
 */
#include "Z9300SoftCurves.h"

#include "SK_SimdClones.h"

#include <cstring>

namespace
{
using Floats8 = float __attribute__ ((vector_size (8 * sizeof (float))));

// erf within 4e-7 of the C library's: an odd over an even polynomial on
// [-4, 4], beyond which erf rounds to +-1 in float.
inline __attribute__ ((always_inline)) void fastErf (Floats8& v) noexcept
{
    const Floats8 four = Floats8 {} + 4.0f;
    // Clamping keeps the polynomials inside their fitted range. A NaN fails v < four and becomes 4
    // too, so it comes out at about rail.
    const Floats8 x = v < four ? (v > -four ? v : -four) : four;
    const Floats8 x2 = x * x;

    Floats8 p = Floats8 {} - 2.72614225801306e-10f;
    p = p * x2 + 2.77068142495902e-08f;
    p = p * x2 - 2.10102402082508e-06f;
    p = p * x2 - 5.69250639462346e-05f;
    p = p * x2 - 7.34990630326855e-04f;
    p = p * x2 - 2.95459980854025e-03f;
    p = p * x2 - 1.60960333262415e-02f;

    // All coefficients of q are negative and x2 is not, so q cannot reach zero and the division
    // holds. Near x = 0 the ratio tends to 1.12838 x, the slope of erf.
    Floats8 q = Floats8 {} - 1.45660718464996e-05f;
    q = q * x2 - 2.13374055278905e-04f;
    q = q * x2 - 1.68282697438203e-03f;
    q = q * x2 - 7.37332916720468e-03f;
    q = q * x2 - 1.42647390514189e-02f;

    v = x * p / q;
}
}

SK_SIMD_CLONES
void Z9300SoftCurves::pairs (const float* in, float* out, int numSamples, const float* gainOverRail, const float* rail) noexcept
{
    const float gL = gainOverRail[0], gR = gainOverRail[1], rL = rail[0], rR = rail[1];
    // i moves in steps of eight, an even number, so lane 0 is a left sample in each vector.
    const Floats8 g { gL, gR, gL, gR, gL, gR, gL, gR };
    const Floats8 r { rL, rR, rL, rR, rL, rR, rL, rR };
    const int n = 2 * numSamples;
    int i = 0;

    for (; i + 8 <= n; i += 8)
    {
        Floats8 x;
        std::memcpy (&x, in + i, sizeof (x));
        x *= g;
        fastErf (x);
        x *= r;
        std::memcpy (out + i, &x, sizeof (x));
    }

    // Copies just the floats that remain, so nothing beyond either buffer is touched: 5 stereo
    // samples are 10 floats, one full vector and a tail of 2.
    if (i < n)
    {
        Floats8 x {};
        std::memcpy (&x, in + i, sizeof (float) * (size_t) (n - i));
        x *= g;
        fastErf (x);
        x *= r;
        std::memcpy (out + i, &x, sizeof (float) * (size_t) (n - i));
    }
}

SK_SIMD_CLONES
void Z9300SoftCurves::channel (const float* in, float* out, int numSamples, float gainOverRail, float rail) noexcept
{
    int i = 0;

    for (; i + 8 <= numSamples; i += 8)
    {
        Floats8 x;
        std::memcpy (&x, in + i, sizeof (x));
        // One gain for all eight lanes, as they are consecutive samples of the same channel.
        x *= gainOverRail;
        fastErf (x);
        x *= rail;
        std::memcpy (out + i, &x, sizeof (x));
    }

    if (i < numSamples)
    {
        Floats8 x {};
        std::memcpy (&x, in + i, sizeof (float) * (size_t) (numSamples - i));
        x *= gainOverRail;
        fastErf (x);
        x *= rail;
        std::memcpy (out + i, &x, sizeof (float) * (size_t) (numSamples - i));
    }
}
