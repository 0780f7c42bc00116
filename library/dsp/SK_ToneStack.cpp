/*
 * Computes the digital coefficients of the tone stack in stages. Component values and rate come
 * first, updateComponentTerms then forms the products, and setControls combines them with the
 * knobs and the rate. Neither a new row nor a new rate is heard until setControls runs again.
 */
#include "SK_ToneStack.h"

#include <cmath>

void SK_ToneStack::setComponents (const SK_ToneStackComponents& row) noexcept
{
    R1 = (float) row.R1; R2 = (float) row.R2; R3 = (float) row.R3; R4 = (float) row.R4;
    C1 = (float) row.C1; C2 = (float) row.C2; C3 = (float) row.C3;
}

void SK_ToneStack::setSampleRate (double fs) noexcept
{
    sampleRate = fs;
    c = 2.0 * fs;
}

void SK_ToneStack::updateComponentTerms() noexcept
{
    // Widened before multiplying, so the long products and their differences are not rounded to
    // single precision at each step.
    const double r1 = R1, r2 = R2, r3 = R3, r4 = R4;
    const double c1 = C1, c2 = C2, c3 = C3;
    const double c123 = c1 * c2 * c3;

    b1t = c1 * r1;
    b1m = c3 * r3;
    b1l = (c1 + c2) * r2;
    b1k = (c1 + c2) * r3;

    b2t  = c1 * c2 * r1 * r4 + c1 * c3 * r1 * r4;
    b2mm = c1 * c3 * r3 * r3 + c2 * c3 * r3 * r3;
    b2m  = c1 * c3 * r1 * r3 + c1 * c3 * r3 * r3 + c2 * c3 * r3 * r3;
    b2l  = c1 * c2 * r1 * r2 + c1 * c2 * r2 * r4 + c1 * c3 * r2 * r4;
    b2lm = c1 * c3 * r2 * r3 + c2 * c3 * r2 * r3;
    b2k  = c1 * c2 * r1 * r3 + c1 * c2 * r3 * r4 + c1 * c3 * r3 * r4;

    b3lm = c123 * r1 * r2 * r3 + c123 * r2 * r3 * r4;
    b3mm = c123 * r1 * r3 * r3 + c123 * r3 * r3 * r4;
    b3m  = c123 * r1 * r3 * r3 + c123 * r3 * r3 * r4;
    b3t  = c123 * r1 * r3 * r4;
    b3tm = c123 * r1 * r3 * r4;
    b3tl = c123 * r1 * r2 * r4;

    a1k = c1 * r1 + c1 * r3 + c2 * r3 + c2 * r4 + c3 * r4;
    a1m = c3 * r3;
    a1l = (c1 + c2) * r2;

    a2m  = c1 * c3 * r1 * r3 - c2 * c3 * r3 * r4 + c1 * c3 * r3 * r3 + c2 * c3 * r3 * r3;
    a2lm = c1 * c3 * r2 * r3 + c2 * c3 * r2 * r3;
    a2mm = c1 * c3 * r3 * r3 + c2 * c3 * r3 * r3;
    a2l  = c1 * c2 * r1 * r2 + c1 * c2 * r2 * r4 + c1 * c3 * r2 * r4 + c2 * c3 * r2 * r4;
    a2k  = c1 * c2 * r1 * r4 + c1 * c3 * r1 * r4 + c1 * c2 * r3 * r4 + c1 * c2 * r1 * r3
         + c1 * c3 * r3 * r4 + c2 * c3 * r3 * r4;

    a3lm = c123 * r1 * r2 * r3 + c123 * r2 * r3 * r4;
    a3mm = c123 * r1 * r3 * r3 + c123 * r3 * r3 * r4;
    a3m  = c123 * r3 * r3 * r4 + c123 * r1 * r3 * r3 - c123 * r1 * r3 * r4;
    a3l  = c123 * r1 * r2 * r4;
    a3k  = c123 * r1 * r3 * r4;

    // The state belongs to the old network, so it is dropped here; setControls keeps it, which
    // lets a knob move without silencing the filter.
    reset();
}

void SK_ToneStack::setControls (float treble, float bass, float middle) noexcept
{
    const double t = treble, l = bass, m = middle;

    // B1 to B3 and A1 to A3 are the factors of s, s^2 and s^3 in the numerator and denominator.
    // The numerator has no constant term, so b0 + b1 + b2 + b3 is 0 and a steady input is blocked.
    // Treble enters only the B sums and leaves the poles alone.
    const double B1 = t * b1t + m * b1m + l * b1l + b1k;
    const double B2 = t * b2t - m * m * b2mm + m * b2m + l * b2l + l * m * b2lm + b2k;
    // b3m equals b3mm, so these two middle terms amount to b3m * m * (1 - m): zero at both ends of
    // the knob and largest at 0.5.
    const double B3 = l * m * b3lm - m * m * b3mm + m * b3m + t * b3t - t * m * b3tm + t * l * b3tl;
    const double A1 = a1k + m * a1m + l * a1l;
    const double A2 = m * a2m + l * m * a2lm - m * m * a2mm + l * a2l + a2k;
    const double A3 = l * m * a3lm - m * m * a3mm + m * a3m + l * a3l + a3k;

    const double cc = c * c, ccc = cc * c;
    // Substitutes s = c * (1 - z^-1) / (1 + z^-1) and multiplies out (1 + z^-1)^3. Every sum here
    // carries a flipped sign, which cancels in the division by A0.
    const double A0 = -1.0 - A1 * c - A2 * cc - A3 * ccc;

    if (! (std::isfinite (A0) && A0 != 0.0))
        return;

    a1 = (-3.0 - A1 * c + A2 * cc + 3.0 * A3 * ccc) / A0;
    a2 = (-3.0 + A1 * c + A2 * cc - 3.0 * A3 * ccc) / A0;
    a3 = (-1.0 + A1 * c - A2 * cc + A3 * ccc) / A0;
    b0 = (-B1 * c - B2 * cc - B3 * ccc) / A0;
    b1 = (-B1 * c + B2 * cc + 3.0 * B3 * ccc) / A0;
    b2 = (B1 * c + B2 * cc - 3.0 * B3 * ccc) / A0;
    b3 = (B1 * c - B2 * cc + B3 * ccc) / A0;
}
