#include "MorrelPostEq.h"

#include "SK_SimdClones.h"

#include <cmath>

void MorrelPostEq::prepare (double fs) noexcept
{
    if (! (fs > 0.0 && std::isfinite (fs)))
        return;

    const double cap = fs < 44100.0 ? 0.43 * fs : 19000.0;

    for (int k = 0; k < numBands; ++k)
    {
        auto& f = bands[(size_t) k];
        const auto& row = bandTable[(size_t) k];
        f.prepare (fs);
        f.type = row.type;
        f.gainDb = 0.0;
        f.q = row.q;
        f.cutoff = juce::jlimit (1.0, cap, (double) row.frequency);
        f.updateCoefficients();
    }

    const auto coefficient = (double) std::exp (-6.2831855f / (float) (fs * 0.01));

    for (auto* s : { &inputGain, &outputGain, &onOff })
    {
        s->coefficient = coefficient;
        s->complement = 1.0 - coefficient;
        s->value = 0.0;
    }
}

void MorrelPostEq::setBandAmount (int band, float amount) noexcept
{
    if (! juce::isPositiveAndBelow (band, numBands))
        return;

    auto& f = bands[(size_t) band];
    f.gainDb = (double) (amount * bandTable[(size_t) band].maxGainDb);
    f.updateCoefficients();
}

void MorrelPostEq::processChannel (juce::AudioBuffer<float>& buffer, int channel) noexcept
{
    if (! juce::isPositiveAndBelow (channel, buffer.getNumChannels()))
        return;

    buffer.setNotClear();
    auto* samples = buffer.getWritePointer (channel);

    for (int i = 0; i < buffer.getNumSamples(); ++i)
        samples[i] = processSample (samples[i]);
}

// The two channels' band chains are long serial recursions; side by side the
// processor overlaps them.
SK_SIMD_CLONES_EXACT void MorrelPostEq::processPair (MorrelPostEq& a, float* xa, MorrelPostEq& b, float* xb, int n) noexcept
{
    if (&a == &b)
    {
        for (int i = 0; i < n; ++i)
            xa[i] = a.processSample (xa[i]);
        for (int i = 0; i < n; ++i)
            xb[i] = a.processSample (xb[i]);
        return;
    }

    MorrelPostEq* __restrict ea = &a;
    MorrelPostEq* __restrict eb = &b;

    for (int i = 0; i < n; ++i)
    {
        xa[i] = ea->processSample (xa[i]);
        xb[i] = eb->processSample (xb[i]);
    }
}
