/*
 * Keeps the one-pole and the state-variable stage tuned to the same requested cutoff, whichever is
 * in use, so a type change finds its stage already designed. Setters store the base values and
 * redesign at once; modulation then moves the cutoff away from the base without changing it.
 */
#include "SK_GrainFilter.h"
#include "SK_ExactAtanLanes.h"

#include <juce_core/juce_core.h>

#include <cmath>

namespace
{
// State-variable response for the 12 dB types 2..6.
constexpr int svfTypeFor[SK_GrainFilter::numTypes] =
{
    SK_SvfFilter::lowpass, SK_SvfFilter::lowpass,
    SK_SvfFilter::lowpass, SK_SvfFilter::highpass, SK_SvfFilter::bandpass,
    SK_SvfFilter::notch, SK_SvfFilter::allpass
};
}

SK_GrainFilter::SK_GrainFilter()
{
    setSampleRate (rate);
    setFrequency (baseFrequency);
}

void SK_GrainFilter::setSampleRate (double fs) noexcept
{
    if (! (fs > 0.0 && std::isfinite (fs)))
        return;

    rate = fs;
    onePole.sampleRate = fs;
    onePole.state = 0.0f;
    svf.prepare (fs);

    // The rate set-up resets the stage to low-pass; the chosen type stays in
    // force, so a rate change never swaps the response under the host's value.
    applySvfType();
    // The design restarts from the unmodulated base; an offset returns with the next
    // setCutoffModulation call.
    appliedCutoff = -1.0f;
    applyCutoff (baseFrequency);
}

void SK_GrainFilter::applySvfType() noexcept
{
    if (type >= lpf12 && type < numTypes)
        svf.type = svfTypeFor[type];
}

void SK_GrainFilter::setType (int t) noexcept
{
    type = t;

    if (type >= lpf12 && type < numTypes)
    {
        applySvfType();
        svf.updateCoefficients();
    }
}

void SK_GrainFilter::setFrequency (float hz) noexcept
{
    // A NaN or infinite value leaves the previous design in force.
    if (! std::isfinite (hz))
        return;

    baseFrequency = hz;
    appliedCutoff = -1.0f;
    applyCutoff (hz);
}

void SK_GrainFilter::setQ (double q) noexcept
{
    if (! std::isfinite (q))
        return;

    svf.q = q;
    svf.updateCoefficients();
}

void SK_GrainFilter::setCutoffModulation (float m) noexcept
{
    // With a base of 1000 Hz, m = 0.5 gives 10490 Hz, while m = -0.5 gives -8490 and is held at
    // 20.
    const float f = juce::jlimit (lowestModulatedHz, highestHz, baseFrequency + modulationRangeHz * m);

    // A settled modulation gives the same design again; skip it.
    if (f != appliedCutoff)
        applyCutoff (f);
}

void SK_GrainFilter::applyCutoff (float hz) noexcept
{
    appliedCutoff = hz;
    onePole.setCutoff (hz);
    svf.setCutoff (hz);
}

double SK_GrainFilter::getEffectiveCutoff() const noexcept
{
    // Inverts the tangent prewarp: g = 1 at 44100 Hz gives 11025 Hz.
    if (type == lpf6 || type == hpf6)
        return std::atan ((double) onePole.g) * rate / 3.141592653589793;

    return svf.cutoff;
}

void SK_GrainFilter::saturateBlock (float* y, int n, float saturation) noexcept
{
    // Saturation 0.5 gives k = 2, so the output stays within k / 2 = 1; small samples pass at
    // about unity gain.
    const float k = (1.0f - saturation) * 3.0f + 0.5f;

    for (int i = 0; i < n; ++i)
        y[i] = pi * y[i] / k;

    SK_ExactAtanLanes::process (y, y, n);

    for (int i = 0; i < n; ++i)
        y[i] = (k / pi) * y[i];
}
