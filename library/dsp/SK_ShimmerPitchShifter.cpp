#include "SK_ShimmerPitchShifter.h"
#include "SK_ExactTanh.h"
#include "SK_SmoothedDelayWrite.h"

#include <cmath>

SK_ShimmerPitchShifter::SK_ShimmerPitchShifter()
{
    // ready to run at 44.1 kHz, so processing before the owner's set-up is safe
    setSampleRate (44100.0);
}

void SK_ShimmerPitchShifter::setSampleRate (double fs)
{
    sampleRate = fs;
    window = (int) (0.114 * fs);
    edge = (int) (0.0025 * fs);
    margin = edge / 2;
    wobbleDepth = (int) (0.001 * fs);

    outputFilter.sampleRate = fs;
    outputFilter.setCutoff (30.0f);

    range = window - edge;
    halfRange = range / 2;
    headPosition1 = 12.0f;
    headPosition2 = (float) (window / 2);

    for (auto& line : lines)
    {
        line.sampleRate = fs;
        line.size = window;
        line.prepare();
    }

    const float lfoHz[] = { 1.1f, 0.9f };

    for (size_t i = 0; i < lfos.size(); ++i)
    {
        auto& lfo = lfos[i];
        lfo.shape = sonderik::SK_QuadratureOsc::sine;
        lfo.setSampleRate (fs);
        lfo.smoothedRandom = 0.0f;
        lfo.frequency = lfoHz[i];
        lfo.increment = (float) (lfo.tableSize * (double) lfoHz[i] / fs);
    }

    rate = 1.0f;
    mix = 0.5f;
}

float SK_ShimmerPitchShifter::rateForSemitones (float st) noexcept
{
    return 1.0f - std::pow (2.0f, st / 12.0f);
}

void SK_ShimmerPitchShifter::setPitch (float newSemitones, float newMix) noexcept
{
    semitones = newSemitones;
    mix = newMix;

    if (semitones != 0.0f)
    {
        rate = rateForSemitones (semitones);
    }
    else
    {
        rate = 0.0f;
        headPosition1 = (float) (margin + halfRange);
    }
}

void SK_ShimmerPitchShifter::modulatePitch (float amount, float depth) noexcept
{
    const float effective = semitones + amount * depth;
    rate = effective != 0.0f ? rateForSemitones (effective) : 0.0f;
}

void SK_ShimmerPitchShifter::reset() noexcept
{
    for (auto& line : lines)
        line.clear();

    headSum = smoothedSum = output = 0.0f;
}

float SK_ShimmerPitchShifter::wrapIntoWindow (float position) const noexcept
{
    const float upper = (float) (window - margin);
    const float lower = (float) margin;
    const float span = (float) range;

    // same as subtracting or adding the range until inside, without a loop
    // whose length depends on the pitch setting
    if (position > upper)
        position -= span * std::ceil ((position - upper) / span);

    if (position < lower)
        position += span * std::ceil ((lower - position) / span);

    return position;
}

float SK_ShimmerPitchShifter::processSample (float x) noexcept
{
    constexpr float invalidLimit = -9.94626945e17f;

    x = skFiniteOrZero (x);

    // every oscillator builds the same table: one for both
    const double* sine = lfos[0].getTable (sonderik::SK_QuadratureOsc::sine);
    lfos[0].nextTableValue (sine);
    lfos[1].nextTableValue (sine);
    const float w1 = (float) lfos[0].value;
    const float w2 = (float) lfos[1].value;

    headPosition1 = wrapIntoWindow (skFiniteOrZero (headPosition1 + rate));
    headPosition2 = wrapIntoWindow (headPosition1 + (float) halfRange);

    const float r = (float) (std::abs ((double) headPosition1 - halfRange + margin) / (double) (margin + halfRange));
    gain2 = r;
    gain1 = 1.0f - r;

    float t1 = headPosition1 + w1 * (float) wobbleDepth;
    float t2 = headPosition2 + w2 * (float) wobbleDepth;
    lines[0].targetDelay = t1 <= invalidLimit ? 0.0f : t1;
    lines[1].targetDelay = t2 <= invalidLimit ? 0.0f : t2;

    const float h1 = SK_SmoothedDelayWrite (lines[0], x, 0.0f);
    const float h2 = SK_SmoothedDelayWrite (lines[1], x, 0.0f);

    headSum = h1 * gain1 + h2 * gain2;
    smoothedSum = (smoothedSum - headSum) * 0.75f + headSum;

    const float m = (1.0f - mix) * x + mix * smoothedSum;
    const float lp = outputFilter.processLowpass (m);
    output = sk_exact::tanhf (m - lp);   // the C library's bits, inline
    return output;
}
