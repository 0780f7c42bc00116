#include "SK_ChordResonator.h"
#include "SK_Denormals.h"
#include "SK_SmootherSettled.h"

#include <algorithm>
#include <cmath>

namespace
{
// NaN falls to lo.
float clampOrLow (float v, float lo, float hi) noexcept
{
    return v >= lo ? (v <= hi ? v : hi) : lo;
}
}

SK_ChordResonator::SK_ChordResonator()
{
    gainModulation.target = 1.0f;
    setSampleRate (rate);
}

void SK_ChordResonator::setSampleRate (double fs)
{
    if (! (fs > 0.0 && std::isfinite (fs)))
        return;

    rate = fs;
    for (auto& comb : combs)
        comb.setSampleRate (fs);

    retune (rootNote, false);

    mix.setTime (0.01f, fs);
    for (auto* s : { &decayModulation, &gainModulation, &mixModulation })
        s->setTime (0.001f, fs);

    for (auto* s : { &mix, &decayModulation, &gainModulation, &mixModulation })
        s->value = 0.0f;
}

void SK_ChordResonator::retune (int root, bool clampNotes) noexcept
{
    const auto& row = chordTable[(size_t) chordType];
    for (int k = 0; k < maxCombs; ++k)
    {
        int note = root + (k == 0 ? 0 : row.intervals[(size_t) k - 1]);
        if (clampNotes)
            note = std::clamp (note, 0, 127);
        combs[(size_t) k].setNote (note);
    }
}

void SK_ChordResonator::setRootNote (int note) noexcept
{
    rootNote = std::clamp (note, 0, 127);
    retune (rootNote, false);
}

void SK_ChordResonator::setChordType (int row) noexcept
{
    chordType = std::clamp (row, 0, (int) chordTable.size() - 1);
    combCount = chordTable[(size_t) chordType].count;
    inverseCount = 1.0f / (float) combCount;
    retune (rootNote, false);
}

float SK_ChordResonator::gainForDb (float db) noexcept
{
    return db <= -100.0f ? 0.0f : std::pow (10.0f, db / 20.0f);
}

void SK_ChordResonator::applyModulation (float decay, float tune, float gain, float mix_) noexcept
{
    decay = skFiniteOrZero (decay);
    tune = skFiniteOrZero (tune);
    gain = skFiniteOrZero (gain);
    mix_ = skFiniteOrZero (mix_);

    if (decayModulation.target != decay)
        decayModulation.target = decay;

    // beyond +-2 every note is clamped anyway; this keeps the cast defined
    const int shift = (int) (127.0f * std::clamp (tune, -2.0f, 2.0f));
    retune (rootNote + shift, true);

    // a huge gain would give an infinite target: the clamp on use bounds it
    gainModulation.target = gainForDb (std::min (12.0f * gain, 100.0f));

    if (mixModulation.target != mix_)
        mixModulation.target = mix_;
}

float SK_ChordResonator::processSample (float x) noexcept
{
    x = skFiniteOrZero (x);

    const float d = clampOrLow (decayModulation.tick() + dampingBase, 0.0f, 1.0f);

    float acc = 0.0f;
    for (int k = 0; k < combCount; ++k)
        acc += combs[(size_t) k].process (x, d) * inverseCount;

    const float g = clampOrLow (gainModulation.tick() * chordGain, minGain, maxGain);
    const float m = clampOrLow (mix.tick() + mixModulation.tick(), 0.0f, 1.0f);
    return g * acc * m + (1.0f - m) * x;
}

void SK_ChordResonator::processBlock (const float* in, float* out, int n) noexcept
{
    jassert (n <= maxBlock);
    float x[maxBlock], d[maxBlock], acc[maxBlock];

    const bool decaySettled = skIsSettled (decayModulation);

    for (int j = 0; j < n; ++j)
    {
        x[j] = skFiniteOrZero (in[j]);
        d[j] = clampOrLow ((decaySettled ? decayModulation.value : decayModulation.tick()) + dampingBase, 0.0f, 1.0f);
        acc[j] = 0.0f;
    }

    // The combs share only their input, so each runs the block on its own;
    // the sum keeps its order per sample.
    for (int k = 0; k < combCount; ++k)
        combs[(size_t) k].processBlock (x, d, acc, inverseCount, n);

    if (skIsSettled (gainModulation) && skIsSettled (mix) && skIsSettled (mixModulation))
    {
        const float g = clampOrLow (gainModulation.value * chordGain, minGain, maxGain);
        const float m = clampOrLow (mix.value + mixModulation.value, 0.0f, 1.0f);

        for (int j = 0; j < n; ++j)
            out[j] = g * acc[j] * m + (1.0f - m) * x[j];

        return;
    }

    for (int j = 0; j < n; ++j)
    {
        const float g = clampOrLow (gainModulation.tick() * chordGain, minGain, maxGain);
        const float m = clampOrLow (mix.tick() + mixModulation.tick(), 0.0f, 1.0f);
        out[j] = g * acc[j] * m + (1.0f - m) * x[j];
    }
}
