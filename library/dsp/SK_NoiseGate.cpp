/*
 * Sets up the gate and, in adaptive mode, derives both coefficients anew for each sample before
 * the envelope and gain steps use them. Call setBand after prepare, which loads its own low-pass
 * into the detector filter and leaves band unchanged.
 */
#include "SK_NoiseGate.h"

#include <algorithm>

void SK_NoiseGate::adaptCoefficients (float x) noexcept
{
    const float k = crestCoefficient;
    const float q = x * x;

    peakSquare = skFiniteOrZero (std::max (q, (1.0f - k) * std::abs (q) + k * peakSquare));
    meanSquare = skFiniteOrZero ((1.0f - k) * q + k * meanSquare + 1.0e-13f);

    // Squared crest factor; both times stay at or above 3 ms.
    const float crest = peakSquare / (meanSquare + 1.0e-30f) + 1.0e-13f;
    // A squared crest of 2, as a steady sine gives, yields the set attack time; with 10 and 100 ms
    // the release becomes 100 - 10 = 90 ms.
    const float attackTime = 2.0f * adaptiveAttackMs / crest;
    const float releaseTime = 2.0f * adaptiveReleaseMs / crest - attackTime;
    const float samplesPerMs = (float) sampleRate * 0.001f;

    attackCoefficient = std::exp (-1.0f / (std::max (3.0f, attackTime) * samplesPerMs));
    releaseCoefficient = std::exp (-1.0f / (std::max (3.0f, releaseTime) * samplesPerMs));
}

void SK_NoiseGate::prepare (double fs) noexcept
{
    sampleRate = fs;
    // At 44100 Hz this is 132.3, so the gain first moves on the 133rd sample of a run.
    holdSamples = (float) (0.003 * fs);
    threshold = std::pow (10.0f, -4.5f);

    detectorFilter.prepare (fs);
    const double cap = fs < 44100.0 ? fs * (double) 0.43f : 19000.0;
    detectorFilter.setParameters (SK_SvfFilter::lowpass, std::min (19000.0, cap), 0.707, 0.0);

    enableSmoother.setTime (0.01f, fs);
    enableSmoother.value = 0.0f;

    attackMs = 10.0f;
    releaseMs = 100.0f;
    attackCoefficient = (float) std::exp (-1.0 / (fs * 0.010));
    releaseCoefficient = (float) std::exp (-1.0 / (fs * 0.100));
}

void SK_NoiseGate::setBand (int newBand) noexcept
{
    band = newBand;

    if (band == 0)
        detectorFilter.setParameters (SK_SvfFilter::highpass, 1000.0, 0.707, 0.0);
    else if (band == 1)
        detectorFilter.setParameters (SK_SvfFilter::bandpass, 500.0, 0.707, 0.0);
}
