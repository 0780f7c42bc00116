#pragma once

#include "SK_Denormals.h"

#include <cstdint>

// Biquad in transposed direct form II, double precision, addressed by a
// normalised frequency (Hz / sample rate, kept below 0.5 by the owner).
// Types: 0 low-pass, 1 high-pass, 2 band-pass, 3 notch, 4 peak,
// 5 low shelf, 6 high shelf. Until the first design it passes its input.
class SK_BiquadFilter
{
public:
    enum Type : int32_t { lowpass = 0, highpass, bandpass, notch, peak, lowShelf, highShelf, numTypes };

    SK_BiquadFilter() = default;
    ~SK_BiquadFilter() {}

    void setParameters (int type, double frequency, double q, double gainDb) noexcept;
    void setFrequency (double frequency) noexcept;
    void setGainDb (double gainDb) noexcept;

    // A type outside 0..6 leaves the coefficients unchanged.
    void updateCoefficients() noexcept;

    inline double processSample (double x) noexcept
    {
        const double out = x * a0 + z1;
        z1 = skFlushTinyOrInvalid (x * a1 + z2 - b1 * out);
        z2 = skFlushTinyOrInvalid (x * a2 - b2 * out);
        return out;
    }

    void reset() noexcept { z1 = z2 = 0.0; }

    // |H| of the current coefficients at a normalised frequency.
    double magnitudeAt (double normalisedFrequency) const noexcept;

    // |H|^2 at the angle w given as cos w, sin w, cos 2w and sin 2w (a caller
    // that evaluates many filters on one grid takes the cosines once).
    double squaredMagnitude (double c1, double s1, double c2, double s2) const noexcept
    {
        const double nr = a0 + a1 * c1 + a2 * c2, ni = a1 * s1 + a2 * s2;
        const double dr = 1.0 + b1 * c1 + b2 * c2, di = b1 * s1 + b2 * s2;
        return (nr * nr + ni * ni) / (dr * dr + di * di);
    }

    int32_t type = 0;
    double a0 = 1.0, a1 = 0.0, a2 = 0.0;
    double b1 = 0.0, b2 = 0.0;
    double frequency = 0.5;
    double q = 0.707;
    double gainDb = 0.0;
    double z1 = 0.0, z2 = 0.0;
};
