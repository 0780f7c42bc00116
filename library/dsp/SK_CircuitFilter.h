#pragma once

#include "SK_Denormals.h"

// Fifth-order contour network with two potentiometers, discretised with the
// bilinear transform (c = 2 fs). The network: an input coupling high-pass
// (22 nF into 220k), an active mid-contour section whose notch zeros are
// fixed (498 Hz, damping 0.3) while the contour pot sets the damping of its
// poles (0.3 .. 3.0, so the scoop runs from flat to about -20 dB), a
// second-order Butterworth low-pass at 5.5 kHz and the volume pot at the
// output. control1 is the contour pot (0 = widest scoop, 1 = flat); control2
// is the part of the volume pot above the wiper (output gain 1 - control2).
// Every pole has positive damping for every control value, so the digital
// filter is stable at every rate.
class SK_CircuitFilter
{
public:
    static constexpr double glide = 0.993;
    static constexpr double glideComplement = 0.007000000000000006;

    SK_CircuitFilter() { setSampleRate (44100.0); }

    // Clamps fs to [1, 192000] Hz, computes the rate polynomials and clears
    // both controls and the history.
    void setSampleRate (double fs) noexcept;

    // increment = (1 - 0.993) * target, for controls in 0..1.
    void setTargets (double control1Target, double control2Target) noexcept
    {
        increment1 = glideComplement * control1Target;
        increment2 = glideComplement * control2Target;
    }

    inline float processSample (float x) noexcept
    {
        control1 = control1State = skFiniteOrZero (glide * control1State + increment1);
        control2 = control2State = skFiniteOrZero (glide * control2State + increment2);

        const double k1 = control1, k1k1 = k1 * k1;
        double den[order + 1];

        for (int k = 0; k <= order; ++k)
            den[k] = denominatorTerms[k][0] + k1 * denominatorTerms[k][1] + k1k1 * denominatorTerms[k][2];

        double feedback = (double) x;
        for (int k = 1; k <= order; ++k)
            feedback -= den[k] * history[k];

        history[0] = skFlushTinyOrInvalid (feedback / den[0]);

        // The numerator polynomials are den0 * (1 - control2) * numeratorTerms[k],
        // so the division of the output by den0 cancels against their factor den0.
        double sum = 0.0;
        for (int k = 0; k <= order; ++k)
            sum += numeratorTerms[k] * history[k];

        const double y = clampedRate * (1.0 - control2) * sum;

        for (int k = order; k > 0; --k)
            history[k] = history[k - 1];

        return (float) y;
    }

    static constexpr int order = 5;

    // The rate the coefficients are formed for: fs limited to [1, 192000] Hz
    // (NaN gives 1 Hz). Other fifth-order circuit networks share the rule.
    static double clampRate (double fs) noexcept;

    double sampleRate = 44100.0;
    double increment1 = 0.0, increment2 = 0.0;
    double control1 = 0.0, control1State = 0.0;
    double control2 = 0.0, control2State = 0.0;

    // den_k = [k][0] + control1 [k][1] + control1^2 [k][2]; numerator over fs.
    double denominatorTerms[order + 1][3] {};
    double numeratorTerms[order + 1] {};
    double clampedRate = 44100.0;
    double history[order + 1] {};
};
