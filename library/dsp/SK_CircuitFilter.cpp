#include "SK_CircuitFilter.h"

#include <cmath>
#include <cstddef>

namespace
{
constexpr int N = SK_CircuitFilter::order + 1;

// Polynomial product, coefficients in ascending powers.
template <std::size_t A, std::size_t B>
void multiply (const double (&a)[A], const double (&b)[B], double (&out)[A + B - 1])
{
    for (auto& v : out)
        v = 0.0;
    for (std::size_t i = 0; i < A; ++i)
        for (std::size_t j = 0; j < B; ++j)
            out[i + j] += a[i] * b[j];
}

// Bilinear transform of an analog polynomial p(s) of degree 5 (ascending
// powers): the z^-k coefficients of sum_i p_i c^i (1 - z^-1)^i (1 + z^-1)^(5 - i).
void bilinear (const double (&p)[N], double c, double (&out)[N])
{
    for (auto& v : out)
        v = 0.0;

    double cPower = 1.0;

    for (int i = 0; i < N; ++i)
    {
        double term[N] = { 1.0 };

        for (int j = 0; j < i; ++j)                 // times (1 - z^-1)
            for (int k = N - 1; k > 0; --k)
                term[k] -= term[k - 1];

        for (int j = 0; j < N - 1 - i; ++j)         // times (1 + z^-1)
            for (int k = N - 1; k > 0; --k)
                term[k] += term[k - 1];

        for (int k = 0; k < N; ++k)
            out[k] += p[i] * cPower * term[k];

        cPower *= c;
    }
}
}

double SK_CircuitFilter::clampRate (double fs) noexcept
{
    return fs > 192000.0 ? 192000.0 : (fs >= 1.0 ? fs : 1.0);   // NaN gives 1 Hz
}

void SK_CircuitFilter::setSampleRate (double fs) noexcept
{
    sampleRate = fs;
    clampedRate = clampRate (fs);

    constexpr double twoPi = 6.283185307179586;

    // Components of the network.
    const double tau = 220.0e3 * 22.0e-9;                 // input coupling, 32.9 Hz
    const double w0 = 1.0 / (6.8e3 * 47.0e-9);            // contour centre, 498 Hz
    const double zeroDamping = 0.3;
    const double w1 = twoPi * 5500.0;                     // output low-pass
    const double sqrt2 = 1.4142135623730951;

    // Scaled so that the constant term of the denominator is 1.
    const double scale = 1.0 / (w0 * w0 * w1 * w1);

    const double coupling[2] = { 1.0, tau };
    const double notch[3] = { w0 * w0, 0.0, 1.0 };
    const double damping[3] = { 0.0, w0, 0.0 };
    const double lowpass[3] = { w1 * w1, sqrt2 * w1, 1.0 };
    const double zeros[3] = { w0 * w0, zeroDamping * w0, 1.0 };
    const double differentiator[2] = { 0.0, tau };

    double couplingLowpass[4];
    multiply (coupling, lowpass, couplingLowpass);

    // A(s) = P(s) + d(control1) Q(s), d = 3.0 - 5.4 control1 + 2.7 control1^2
    // (0.3 + 2.7 (1 - control1)^2: the pot's law on the pole damping).
    double P[N], Q[N];
    multiply (couplingLowpass, notch, P);
    multiply (couplingLowpass, damping, Q);

    double numeratorPart[3];
    const double w1Squared[1] = { w1 * w1 };
    multiply (zeros, w1Squared, numeratorPart);
    double B[4];
    multiply (differentiator, numeratorPart, B);

    double a0Poly[N], a1Poly[N], a2Poly[N], bPoly[N] {};
    for (int i = 0; i < N; ++i)
    {
        a0Poly[i] = (P[i] + 3.0 * Q[i]) * scale;
        a1Poly[i] = -5.4 * Q[i] * scale;
        a2Poly[i] = 2.7 * Q[i] * scale;
    }
    for (int i = 0; i < 4; ++i)
        bPoly[i] = B[i] * scale;

    const double c = 2.0 * clampedRate;
    double d0[N], d1[N], d2[N], num[N];
    bilinear (a0Poly, c, d0);
    bilinear (a1Poly, c, d1);
    bilinear (a2Poly, c, d2);
    bilinear (bPoly, c, num);

    for (int k = 0; k < N; ++k)
    {
        denominatorTerms[k][0] = d0[k];
        denominatorTerms[k][1] = d1[k];
        denominatorTerms[k][2] = d2[k];
        numeratorTerms[k] = num[k] / clampedRate;
    }

    control1 = control1State = 0.0;
    control2 = control2State = 0.0;

    for (auto& h : history)
        h = 0.0;
}
