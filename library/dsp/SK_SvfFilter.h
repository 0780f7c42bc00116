#pragma once

#include "SK_Denormals.h"

#include <cstdint>

// State-variable filter in trapezoidal form, double precision. The response
// type is resolved at design time into three output weights, so the step has
// no branch. Types: 0 low-pass, 1 high-pass, 2 band-pass (gain q at the
// centre), 3 notch, 4 peak, 5 all-pass, 6 bell, 7 low shelf, 8 high shelf,
// 9 low-pass with fixed damping, 10 high-pass with fixed damping,
// 11 high-pass with the corner shifted by the gain.
class SK_SvfFilter
{
public:
    enum Type : int32_t
    {
        lowpass = 0, highpass, bandpass, notch, peak, allpass, bell,
        lowShelf, highShelf, lowpassFixed, highpassFixed, highpassShifted,
        numTypes
    };

    SK_SvfFilter() = default;
    ~SK_SvfFilter() {}

    // Stores the rate and cap, sets type 0 and clears the states; the
    // coefficients of the last design stay until the next design.
    void prepare (double sampleRate) noexcept;

    void setParameters (int type, double cutoffHz, double q, double gainDb) noexcept;
    void setCutoff (double cutoffHz) noexcept;
    void setGainDb (double gainDb) noexcept;

    // A type outside 0..11 leaves every coefficient as it was.
    void updateCoefficients() noexcept;

    inline float processSample (float input) noexcept
    {
        const double x = input;
        const double u = x - ic2eq;
        const double band = a1 * ic1eq + a2 * u;
        const double low = ic2eq + a2 * ic1eq + a3 * u;

        bandOutput = skFlushDenormal (band);
        lowOutput = skFlushDenormal (low);
        ic1eq = skFiniteOrZero (skFlushDenormal (2.0 * band - ic1eq));
        ic2eq = skFiniteOrZero (skFlushDenormal (2.0 * low - ic2eq));

        return (float) (m0 * x + m1 * bandOutput + m2 * lowOutput);
    }

    // Clears the integrators without touching the design.
    void reset() noexcept;

    int32_t type = 0;
    double sampleRate = 44100.0;
    double ic1eq = 0.0, ic2eq = 0.0;
    double a1 = 1.0, a2 = 0.0, a3 = 0.0;
    double m0 = 0.0, m1 = 0.0, m2 = 0.0;
    double bandOutput = 0.0, lowOutput = 0.0;
    double cutoff = 1000.0;
    double q = 0.7071067811865476;
    double gainDb = 0.0;
    double cutoffCap = 44100.0;

private:
    double clampCutoff (double hz) const noexcept;
};
