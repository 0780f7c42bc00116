/*
 * Sizes two delay lines for the sample rate, sets how fast the read heads move through them and
 * hands each sample to the block step. A head position is a delay in samples, so a negative rate
 * shortens the delay and raises the pitch. setSampleRate puts heads, rate and mix at defaults
 * without touching semitones or pitchRate, so a wanted pitch has to be set after it.
 */
#include "SK_ShimmerPitchShifter.h"
#include "SK_ShimmerPitchShifterBlock.h"

#include <cmath>

SK_ShimmerPitchShifter::SK_ShimmerPitchShifter()
{
    // ready to run at 44.1 kHz, so processing before the owner's set-up is safe
    setSampleRate (44100.0);
}

void SK_ShimmerPitchShifter::setSampleRate (double fs)
{
    sampleRate = fs;
    // At 44.1 kHz: window 5027, edge 110, margin 55 and, further down, range 4917 and halfRange
    // 2458.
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

// An octave up (12) gives -1: the delay loses one sample per sample, so the head reads at double
// speed. An octave down gives 0.5.
float SK_ShimmerPitchShifter::rateForSemitones (float st) noexcept
{
    // exp2f rather than powf (2, x): the same value, without the general
    // power's work on its base.
    return 1.0f - std::exp2 (st / 12.0f);
}

void SK_ShimmerPitchShifter::setPitch (float newSemitones, float newMix) noexcept
{
    semitones = newSemitones;
    mix = newMix;

    pitchRate = semitones != 0.0f ? rateForSemitones (semitones) : 0.0f;

    if (semitones != 0.0f)
    {
        rate = pitchRate;
    }
    else
    {
        rate = 0.0f;
        headPosition1 = (float) (margin + halfRange);
    }
}

void SK_ShimmerPitchShifter::modulatePitch (float amount, float depth) noexcept
{
    rate = rateForOffset (amount * depth);
}

void SK_ShimmerPitchShifter::reset() noexcept
{
    for (auto& line : lines)
        line.clear();

    headSum = smoothedSum = output = 0.0f;
}

void SK_ShimmerPitchShifter::restartHeads() noexcept
{
    // The 12 lies under the margin at 44.1 kHz, so the first step wraps it to the window's far
    // end.
    headPosition1 = semitones != 0.0f ? 12.0f : (float) (margin + halfRange);
    headPosition2 = (float) (window / 2);

    for (auto& lfo : lfos)
    {
        lfo.phase = 0.0f;
        lfo.smoothedRandom = 0.0f;
    }
}

float SK_ShimmerPitchShifter::processSample (float x) noexcept
{
    // the block form on one sample: one piece of arithmetic for both
    skShimmerProcessBlock (*this, &x, 1);
    return x;
}
