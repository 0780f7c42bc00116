#include "SK_BodeReverb.h"
#include "SK_Denormals.h"
#include "SK_FloorGuard.h"
#include "SK_OnePoleFilter.h"
#include "SK_ExactTanh.h"
#include "SK_SmoothedDelayWrite.h"

#include <algorithm>
#include <cmath>

namespace
{
void setOscillator (sonderik::SK_QuadratureOsc& o, float hz) noexcept
{
    o.frequency = hz;
    o.increment = (float) ((double) hz * o.tableSize / o.sampleRate);
}

// Linear up to the ceiling, then eased towards twice it.
float holdBelowCeiling (float v) noexcept
{
    constexpr float c = SK_BodeReverb::loopCeiling;
    const float a = std::abs (v);

    if (a <= c)
        return v;

    return std::copysign (c + c * sk_exact::tanhf ((a - c) / c), v);
}
}

SK_BodeReverb::SK_BodeReverb()
{
    mixer.resize (numLines);
    mixer.order = numLines;
    mixer.scale = 1.0f / std::sqrt ((float) numLines);

    const float coefficient = std::exp (-6.2831855f / (44100.0f * 0.001f));

    for (size_t i = 0; i < (size_t) numLines; ++i)
    {
        auto& l = lines[i];
        l.size = 22050;
        l.prepare();
        l.smoothCoefficient = coefficient;
        l.smoothComplement = 1.0f - coefficient;
    }

    setSampleRate (44100.0);
    setTone (14000.0f);   // the damping passes nothing until it has a corner
}

void SK_BodeReverb::setSampleRate (double fs)
{
    if (! (fs > 0.0))
        return;

    sampleRate = fs;

    // The lines' glide keeps its 44.1 kHz time constant at every rate.
    const float coefficient = std::exp (-6.2831855f / (0.001f * 44100.0f));

    for (size_t i = 0; i < (size_t) numLines; ++i)
    {
        auto& l = lines[i];
        l.size = juce::jmax (1, (int) (fs * 500.0 * 0.001));
        l.prepare();
        l.smoothCoefficient = coefficient;
        l.smoothComplement = 1.0f - coefficient;
        l.smoothedDelay = 0.0f;
        l.targetDelay = (float) ((double) lineSeconds[i] * 1000.0 * fs * 0.001);

        auto& o = lfos[i];
        o.setSampleRate (fs);
        setOscillator (o, 1.0f / lfoPeriodSeconds[i]);

        // the shift stays the same number of Hz at the new rate
        auto& so = shifters[i].oscillator;
        so.setSampleRate (fs);
        setOscillator (so, so.frequency);
    }

    lowCut.sampleRate = fs;
    lowCut.setCutoff (150.0f);

    setDecayTime (1.0f);

    freeze.setTimeAndStart (0.001f, fs, 0.0f);
}

void SK_BodeReverb::reset() noexcept
{
    for (auto& l : lines)
        l.clear();

    lineFeedback.fill (0.0f);
}

void SK_BodeReverb::setDecayTime (float ms) noexcept
{
    decayTime = ms;

    for (size_t i = 0; i < (size_t) numLines; ++i)
        lineGain[i] = std::pow (10.0f, -3000.0f * lineSeconds[i] / ms);
}

void SK_BodeReverb::setModulation (float x) noexcept
{
    for (size_t i = 0; i < (size_t) numLines; ++i)
    {
        const float p = lfoPeriodSeconds[i];
        setOscillator (lfos[i], 1.0f / (p - 0.5f * x * p));
    }

    modDepth = x;
}

void SK_BodeReverb::setModulationFromDiffusion (float x) noexcept
{
    if (x == 1.0f)
        x = 0.99f;

    for (size_t i = 0; i < (size_t) numLines; ++i)
        setOscillator (lfos[i], 1.0f / ((1.0f - x) * lfoPeriodSeconds[i]));
}

void SK_BodeReverb::setTone (float hz) noexcept
{
    // tan(pi hz / fs) leaves its valid range once hz nears fs / 2 (Tone
    // reaches 16 kHz, so below 32 kHz); the kit's cut-off rule limits it.
    const float g = SK_OnePoleFilter::designG (sampleRate, hz);

    for (auto& d : damp)
        d.g = g;
}

void SK_BodeReverb::setShiftFrequency (float hz) noexcept
{
    for (auto& s : shifters)
    {
        setOscillator (s.oscillator, hz);
        s.enabled = hz > 0.0f;
    }
}

void SK_BodeReverb::setFreeze (bool on) noexcept
{
    const float t = on ? 1.0f : 0.0f;
    if (freeze.target != t)
        freeze.target = t;
}

void SK_BodeReverb::setRandomSeed (juce::int64 seed)
{
    for (size_t i = 0; i < (size_t) numLines; ++i)
    {
        lfos[i].setRandomSeed (seed + (juce::int64) i);
        shifters[i].oscillator.setRandomSeed (seed + 100 + (juce::int64) i);
    }
}

void SK_BodeReverb::advanceModulation() noexcept
{
    const float msToSamples = (float) (sampleRate * 0.001);

    for (size_t i = 0; i < (size_t) numLines; ++i)
    {
        lfos[i].tickThree();
        const float s = (float) lfos[i].sineOut * (i % 2 == 0 ? 0.16f : -0.16f);
        const float target = (skFloorGuard (s * modDepth) + lineSeconds[i] * 1000.0f) * msToSamples;
        if (lines[i].targetDelay != target)
            lines[i].targetDelay = target;
    }
}

void SK_BodeReverb::processSample (float* left, float* right, float wet, int index) noexcept
{
    const float dryL = skFiniteOrZero (left[index]);
    const float dryR = skFiniteOrZero (right[index]);

    const float fz = freeze.tick();
    const bool frozen = fz != 0.0f;

    const float x = lowCut.processHighpass (dryL + dryR) * (1.0f - fz) * inputGain;

    advanceModulation();

    const bool shifting = shiftAmount > 0.0f;

    for (size_t i = 0; i < (size_t) numLines; ++i)
    {
        lineValue[i] = (frozen ? 1.0f : lineGain[i]) * lineFeedback[i] + x;
        mixer.values[i] = lineValue[i];
    }

    mixer.transform();

    const float B = bandMix;

    for (size_t i = 0; i < (size_t) numLines; ++i)
    {
        const float t = mixer.values[i] * mixer.scale;
        const float d = skFloorGuard (SK_SmoothedDelayWrite (lines[i], t, 0.0f));

        auto& dp = damp[i];
        const double y = ((double) dp.g * d + dp.s) / ((double) dp.g + 1.0);
        dp.s = skFlushTinyOrInvalid ((float) (2.0 * y - dp.s));

        float v = (float) y * (1.0f - fz) + d * fz;
        lineValue[i] = v;

        if (shifting && shifters[i].enabled)
        {
            auto& sh = shifters[i];
            sh.processSample (v);
            const float h = B < 0.5f ? 2.0f * B * sh.differenceOut + sh.sumOut
                                     : (2.0f - 2.0f * B) * sh.sumOut + sh.differenceOut;
            v = holdBelowCeiling (v + 0.5f * shiftAmount * h);
        }

        lineFeedback[i] = v;
    }

    const double outL = (double) lineValue[0] + lineValue[2] + lineValue[4] + lineValue[6];
    const double outR = 0.5 * lineValue[0] + lineValue[1] + lineValue[3] + lineValue[5] + lineValue[7];

    left[index] = (float) (outL * wet + (double) dryL * (1.0 - wet));
    right[index] = (float) (outR * wet + (double) dryR * (1.0 - wet));
}

void SK_BodeReverb::processBlock (float* left, float* right, float wet, int count) noexcept
{
    if (left == nullptr || right == nullptr)
        return;

    for (int i = 0; i < count; ++i)
        processSample (left, right, wet, i);
}
