#include "SK_RoomBReverb.h"

#include <cmath>

SK_RoomBReverb::SK_RoomBReverb()
{
    setSampleRate (44100.0);
}

void SK_RoomBReverb::setSampleRate (double fs)
{
    sampleRate = fs;

    for (int i = 0; i < numCombsPerSide; ++i)
    {
        auto& left = combs[(size_t) i];
        auto& right = combs[(size_t) (i + numCombsPerSide)];

        left.setSampleRate (fs);
        right.setSampleRate (fs);

        // the right side is 23 samples longer so the two sides decorrelate
        left.setDelayMs (combBaseMs[(size_t) i]);
        right.setDelayMs ((float) (combBaseMs[(size_t) i] + 23000.0 / fs));

        left.disableRecirculation();
        right.disableRecirculation();

        auto& lfo = lfos[(size_t) i];
        lfo.setSampleRate (fs);
        lfo.frequency = 0.5f;
        lfo.increment = (float) (lfo.tableSize * 0.5 / fs);
        lfo.smoothedRandom = 0.0f;
    }

    for (auto& ap : outputAllpasses)
        ap.setLength ((int) (fs * 0.01));

    for (auto& f : inputFilters)
    {
        f.sampleRate = fs;
        f.state = 0.0f;
        f.setCutoff (20.0f);
    }

    freezeCoefficient = (float) std::exp (-juce::MathConstants<double>::twoPi / (0.001 * fs));
    freezeComplement = 1.0f - freezeCoefficient;
    freezeAmount = 0.0f;
    freezeTarget = 0.0f;
}

void SK_RoomBReverb::setSize (float x)
{
    sizeFactor = 0.3f * x + 0.7f;

    for (int i = 0; i < numCombsPerSide; ++i)
    {
        combs[(size_t) i].setDelayMs (sizeFactor * combBaseMs[(size_t) i]);
        combs[(size_t) (i + numCombsPerSide)].setDelayMs ((combBaseMs[(size_t) i] + rightExtraMs()) * sizeFactor);
    }
}

void SK_RoomBReverb::setDecayTime (float ms)
{
    decayTimeMs = ms;

    for (auto& c : combs)
        c.setDecayTime (ms, sizeFactor);
}

void SK_RoomBReverb::setDamping (float x)
{
    damping = dampingRange.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, 1.0f - x));
}

void SK_RoomBReverb::setModulation (float x)
{
    modulationDepth = x;

    for (auto& lfo : lfos)
    {
        lfo.frequency = 0.5f + 1.5f * x;
        lfo.increment = (float) (lfo.tableSize * lfo.frequency / lfo.sampleRate);
    }
}

void SK_RoomBReverb::setLowCut (float hz)
{
    for (auto& f : inputFilters)
        f.setCutoff (hz);
}

void SK_RoomBReverb::setRandomSeed (juce::int64 seed)
{
    for (size_t j = 0; j < lfos.size(); ++j)
        lfos[j].setRandomSeed (seed + (juce::int64) j);
}

void SK_RoomBReverb::reset() noexcept
{
    for (auto& c : combs)
        c.clear();

    for (auto& ap : outputAllpasses)
        ap.clear();

    for (auto& f : inputFilters)
        f.state = 0.0f;
}

void SK_RoomBReverb::process (float* left, float* right, float mix, int numSamples) noexcept
{
    if (left == nullptr)
        return;

    const float fs = (float) sampleRate;
    const int allpassDelay = (int) (sampleRate * 6.0 * 0.001);
    const float modScaleLeft = 0.5f * fs * 0.001f;
    const float modScaleRight = 0.45f * fs * 0.001f;
    const float dryGain = 1.0f - mix;

    auto inputStage = [this] (SK_SaturatingOnePole& filter, float x, float openness)
    {
        const float lp = filter.evaluate (std::tanh (x), true);
        filter.state = skFiniteOrZero (skFlushDenormal (2.0f * lp - filter.state));
        return (x - lp) * openness * inputGain;
    };

    for (int k = 0; k < numSamples; ++k)
    {
        // a NaN or Inf sample would poison every loop for good
        const float dryL = skFiniteOrZero (left[k]);
        const float dryR = right != nullptr ? skFiniteOrZero (right[k]) : dryL;

        // flushed so that a released freeze reaches exactly 0 (and the set
        // loop gains return) without relying on flush-to-zero
        freezeAmount = skFlushTinyOrInvalid (freezeCoefficient * freezeAmount + freezeComplement * freezeTarget);
        const float open = 1.0f - freezeAmount;
        const bool frozen = freezeAmount != 0.0f;

        const float inL = inputStage (inputFilters[0], dryL, open);
        const float inR = inputStage (inputFilters[1], dryR, open);
        const float D = open * damping;

        float sumL = 0.0f, sumR = 0.0f;

        for (int j = 0; j < numCombsPerSide; ++j)
        {
            auto& lfo = lfos[(size_t) j];
            lfo.nextValue (sonderik::SK_QuadratureOsc::randomHeld);
            const float r = (float) lfo.value;

            auto& cl = combs[(size_t) j];
            auto& cr = combs[(size_t) (j + numCombsPerSide)];
            cl.modulationTarget = (int) (r * modScaleLeft);
            cr.modulationTarget = (int) (r * modScaleRight);
            cl.modulationDepth = modulationDepth;
            cr.modulationDepth = modulationDepth;

            sumL += 0.7f * cl.process (inL, D, frozen);
            const float ar = cr.process (inR, D, frozen);
            sumR += (j & 1) == 0 ? 0.7f * ar : -0.7f * ar;
        }

        const float wetL = outputAllpasses[0].processAllpassAt (sumL, (float) allpassDelay, 0.7f);
        const float wetR = outputAllpasses[1].processAllpassAt (sumR, (float) allpassDelay, 0.7f);

        // Each output is mixed exactly once: in mono the left buffer gets the
        // right side's wet signal, as the stereo right output would.
        if (right != nullptr)
        {
            left[k] = dryGain * dryL + mix * wetL;
            right[k] = mix * wetR + dryGain * dryR;
        }
        else
        {
            left[k] = dryGain * dryL + mix * wetR;
        }
    }
}
