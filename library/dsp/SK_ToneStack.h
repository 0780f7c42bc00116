#pragma once

#include "SK_ToneStackComponents.h"
#include "SK_Denormals.h"

// Passive treble/middle/bass tone stack: the third-order analog transfer
// function of the classic three-knob network, discretised with the bilinear
// transform. The component products are formed once per row or rate
// (updateComponentTerms); a knob change only recombines them (setControls).
class SK_ToneStack
{
public:
    SK_ToneStack() = default;

    // Copies a row into the component members (as single precision).
    void setComponents (const SK_ToneStackComponents& row) noexcept;

    // Sets sampleRate and c = 2 * sampleRate.
    void setSampleRate (double fs) noexcept;

    // Forms the component products and clears the state.
    void updateComponentTerms() noexcept;

    // Each control in 0..1 (taper applied by the owner). Keeps the state.
    void setControls (float treble, float bass, float middle) noexcept;

    void reset() noexcept { s1 = s2 = s3 = spare = 0.0; }

    inline double processSample (double x) noexcept
    {
        const double y = b0 * x + s1;
        s1 = skFlushTinyOrInvalid (b1 * x + s2 - a1 * y);
        s2 = skFlushTinyOrInvalid (b2 * x + s3 - a2 * y);
        s3 = skFlushTinyOrInvalid (b3 * x - a3 * y);
        return y;
    }

    double sampleRate = 44100.0;
    double c = 88200.0;
    float C1 = 0.0f, C2 = 0.0f, C3 = 0.0f;
    float R1 = 0.0f, R2 = 0.0f, R3 = 0.0f, R4 = 0.0f;

    // Component product sums of the analog coefficients, named after the
    // coefficient and the knob factor they multiply (k: constant).
    double b1t = 0, b1m = 0, b1l = 0, b1k = 0;
    double b2t = 0, b2mm = 0, b2m = 0, b2l = 0, b2lm = 0, b2k = 0;
    double b3lm = 0, b3mm = 0, b3m = 0, b3t = 0, b3tm = 0, b3tl = 0;
    double a1k = 0, a1m = 0, a1l = 0;
    double a2m = 0, a2lm = 0, a2mm = 0, a2l = 0, a2k = 0;
    double a3lm = 0, a3mm = 0, a3m = 0, a3l = 0, a3k = 0;

    double a1 = 0.0, a2 = 0.0, a3 = 0.0;
    double b0 = 0.0, b1 = 0.0, b2 = 0.0, b3 = 0.0;
    double s1 = 0.0, s2 = 0.0, s3 = 0.0, spare = 0.0;
};
