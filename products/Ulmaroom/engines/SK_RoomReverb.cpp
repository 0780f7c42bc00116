#include "SK_RoomReverb.h"

#include <cmath>

SK_RoomReverb::SK_RoomReverb()
{
    setSampleRate (44100.0);
}

void SK_RoomReverb::setSampleRate (double fs)
{
    sampleRate = fs;

    for (int j = 0; j < numPairs; ++j)
    {
        auto& left = combs[(size_t) j];
        auto& right = combs[(size_t) (j + numPairs)];

        left.setSampleRate (fs);
        right.setSampleRate (fs);
        left.setBaseDelayMs (baseDelayMs[(size_t) j]);
        right.setBaseDelayMs (baseDelayMs[(size_t) j] + rightExtraMs());

        // the decay formula at 0.1 ms, no size factor: practically no feedback
        left.setDecayTime (0.1f, 1.0f);
        right.setDecayTime (0.1f, 1.0f);

        auto& lfo = lfos[(size_t) j];
        lfo.setSampleRate (fs);
        lfo.frequency = 0.5f;
        lfo.increment = (float) (lfo.tableSize * 0.5 / fs);
    }

    for (auto* ap : { &outAllpassL, &outAllpassR })
    {
        ap->setLength ((int) (fs * 10.0 * 0.001));
        ap->setSmoothingTime (1.0f, fs);
        ap->smoothedDelay = 0.0f;
        ap->targetDelay = 0.1f;
    }

    for (auto* f : { &inCutL, &inCutR })
    {
        f->sampleRate = fs;
        f->setCutoff (20.0f);
    }

    freeze.setTimeAndStart (0.001f, fs, 0.0f);
}

void SK_RoomReverb::setSize (float x)
{
    sizeFactor = 0.3f * x + 0.7f;

    for (int j = 0; j < numPairs; ++j)
    {
        combs[(size_t) j].setBaseDelayMs (baseDelayMs[(size_t) j] * sizeFactor);
        combs[(size_t) (j + numPairs)].setBaseDelayMs ((baseDelayMs[(size_t) j] + rightExtraMs()) * sizeFactor);
    }
}

void SK_RoomReverb::setDecayTime (float ms)
{
    decayTime = ms;

    for (auto& c : combs)
        c.setDecayTime (ms, sizeFactor);
}

void SK_RoomReverb::setDamping (float x)
{
    damping = dampingRange.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, 1.0f - x));
}

void SK_RoomReverb::setModulation (float x)
{
    modDepth = x;

    for (auto& lfo : lfos)
    {
        lfo.frequency = 1.5f * x + 0.5f;
        lfo.increment = (float) (lfo.tableSize * (double) lfo.frequency / lfo.sampleRate);
    }
}

void SK_RoomReverb::setLowCut (float hz)
{
    inCutL.setCutoff (hz);
    inCutR.setCutoff (hz);
}

void SK_RoomReverb::setFreeze (bool on) noexcept
{
    const float t = on ? 1.0f : 0.0f;
    if (freeze.target != t)
        freeze.target = t;
}

void SK_RoomReverb::setRandomSeed (juce::int64 seed)
{
    for (size_t j = 0; j < lfos.size(); ++j)
        lfos[j].setRandomSeed (seed + (juce::int64) j);
}

void SK_RoomReverb::reset() noexcept
{
    for (auto& c : combs)
        c.clear();

    outAllpassL.clear();
    outAllpassR.clear();

    // the input high-passes would otherwise feed their remembered low end in
    inCutL.state = 0.0f;
    inCutR.state = 0.0f;
}

void SK_RoomReverb::process (float* left, float* right, float wet, int count) noexcept
{
    if (left == nullptr || right == nullptr)
        return;

    const double fs = sampleRate;
    const float allpassDelay = (float) (int) (fs * 6.0 * 0.001);

    for (int i = 0; i < count; ++i)
    {
        // a NaN or Inf sample would poison every loop for good
        const float dryL = skFiniteOrZero (left[i]);
        const float dryR = skFiniteOrZero (right[i]);

        const float fz = freeze.tick();
        const bool frozen = fz != 0.0f;
        const float open = 1.0f - fz;

        const float inL = inCutL.processHighpass (dryL) * open * inputGain;
        const float inR = inCutR.processHighpass (dryR) * open * inputGain;
        const float d = open * damping;

        float sumL = 0.0f, sumR = 0.0f;

        for (int j = 0; j < numPairs; ++j)
        {
            auto& lfo = lfos[(size_t) j];
            lfo.nextValue (sonderik::SK_QuadratureOsc::randomHeld);
            const double v = lfo.value;

            auto& cl = combs[(size_t) j];
            auto& cr = combs[(size_t) (j + numPairs)];
            cl.setModulationOffset ((int) (v * 0.5 * fs * 0.001));
            cr.setModulationOffset ((int) (v * 0.45 * fs * 0.001));
            cl.depth = modDepth;
            cr.depth = modDepth;

            sumL += 0.7f * cl.process (inL, d, frozen);
            const float r = cr.process (inR, d, frozen);
            sumR += (j & 1) == 0 ? 0.7f * r : -0.7f * r;
        }

        const float yL = outAllpassL.processAllpassAt (sumL, allpassDelay, 0.7f);
        const float yR = outAllpassR.processAllpassAt (sumR, allpassDelay, 0.7f);

        left[i] = yL * wet + (1.0f - wet) * dryL;
        right[i] = yR * wet + (1.0f - wet) * dryR;
    }
}
