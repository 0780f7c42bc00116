#include "SK_GlassReverb.h"
#include "SK_Denormals.h"
#include "SK_FloorGuard.h"
#include "SK_OnePoleFilter.h"
#include "SK_SimdClones.h"
#include "SK_VariableDiffuser.h"
#include "SK_WholeAllpass.h"

#include <algorithm>
#include <cmath>

SK_GlassReverb::SK_GlassReverb()
{
    mixer.resize (numLines);
    mixer.order = numLines;
    mixer.scale = 1.0f / std::sqrt ((float) numLines);
    setSampleRate (44100.0);
    setTone (14000.0f);   // the damping passes nothing until it has a corner
}

void SK_GlassReverb::setSampleRate (double fs)
{
    if (! (fs > 0.0))
        return;

    sampleRate = fs;

    // The lines' glide keeps its 44.1 kHz time constant at every rate.
    const float lineCoefficient = std::exp (-6.2831855f / (0.001f * 44100.0f));

    for (size_t k = 0; k < (size_t) numLines; ++k)
    {
        auto& l = line[k];
        l.size = juce::jmax (1, (int) (fs * 150.0 * 0.001));
        l.prepare();
        l.smoothCoefficient = lineCoefficient;
        l.smoothComplement = 1.0f - lineCoefficient;

        nA[k] = SK_VariableDiffuser::nextPrimeAbove ((int) std::floor ((float) (allpassSeconds[k] * fs + 0.5)));
        allpass[k].setSmoothingTime (1.0f, fs);
        allpass[k].smoothedDelay = 0.0f;
        allpass[k].targetDelay = 0.1f;
        allpass[k].setLength (nA[k]);

        nL[k] = SK_VariableDiffuser::nextPrimeAbove ((int) std::floor ((float) (lineSeconds[k] * fs + 0.5)));
        l.targetDelay = (float) (nL[k] - nA[k]);

        auto& o = lfo[k];
        o.setSampleRate (fs);
        o.frequency = 1.0f / modulationPeriods[k];
        o.increment = (float) (o.tableSize / (double) modulationPeriods[k] / fs);
    }

    inputFilter.sampleRate = fs;
    inputFilter.setCutoff (20.0f);

    for (auto& m : mid)
        m.setParameters (SK_BiquadFilter::peak, 1500.0 / fs, 0.618, 0.0);

    setDecayTime (1.0f);

    freeze.setTimeAndStart (0.001f, fs, 0.0f);
}

void SK_GlassReverb::reset() noexcept
{
    for (auto& l : line)
        l.clear();

    for (auto& ap : allpass)
        std::fill (ap.buffer.begin(), ap.buffer.end(), 0.0f);

    fb.fill (0.0f);
}

void SK_GlassReverb::setDecayTime (float ms) noexcept
{
    decayTime = ms;
    const float T = ms * 0.001f;

    for (size_t k = 0; k < (size_t) numLines; ++k)
        g[k] = std::pow (10.0f, -3.0f * lineSeconds[k] / T);
}

void SK_GlassReverb::setTone (float hz) noexcept
{
    // tan(pi hz / fs) unclamped turns the in-loop damping unstable once hz
    // nears fs / 2 (a pole near -13 for 16 kHz at 22.05 kHz); the kit's
    // cut-off rule keeps the corner inside the valid range.
    const float G = SK_OnePoleFilter::designG (sampleRate, hz);

    for (auto& d : damping)
        d.G = G;

    for (int k = 0; k < numLines; ++k)
    {
        dampingG[k] = (double) G;
        dampingScale[k] = 1.0 / ((double) G + 1.0);
    }
}

void SK_GlassReverb::setMidGain (float db) noexcept
{
    for (auto& m : mid)
        m.setParameters (SK_BiquadFilter::peak, 1500.0 / sampleRate, 0.618, (double) db);
}

void SK_GlassReverb::setLowCut (float hz) noexcept
{
    inputFilter.setCutoff (hz);
}

void SK_GlassReverb::setModulation (float x) noexcept
{
    for (size_t k = 0; k < (size_t) numLines; ++k)
    {
        auto& o = lfo[k];
        const float period = modulationPeriods[k] * (1.0f - 0.5f * x);
        o.frequency = 1.0f / period;
        o.increment = (float) (o.tableSize / (double) period / sampleRate);
    }

    modDepth = x;
}

void SK_GlassReverb::setFreeze (bool on) noexcept
{
    const float t = on ? 1.0f : 0.0f;
    if (freeze.target != t)
        freeze.target = t;
}

void SK_GlassReverb::setRandomSeed (juce::int64 seed)
{
    for (size_t k = 0; k < (size_t) numLines; ++k)
        lfo[k].setRandomSeed (seed + (juce::int64) k);
}

namespace
{
// Every line's step; the clones keep each multiply and add apart, so both
// give the per-sample form's bits.
SK_SIMD_CLONES_EXACT void runGlass (SK_GlassReverb& e, float* left, float* right, float wet, int from, int to) noexcept
{
    constexpr int lines = SK_GlassReverb::numLines;
    const float scale = e.mixer.scale;

    for (int i = from; i < to; ++i)
    {
        const float dryL = skFiniteOrZero (left[i]);
        const float dryR = skFiniteOrZero (right[i]);

        const float fz = e.freeze.tick();
        const float u = e.inputFilter.processHighpass (dryL + dryR) * (1.0f - fz) * e.inputGain;

        for (size_t k = 0; k < (size_t) lines; ++k)
        {
            auto& o = e.lfo[k];
            o.nextValue (sonderik::SK_QuadratureOsc::randomHeld);
            const float m = (k % 2 == 0) ? ((float) o.heldRandom + 1.0f) * 0.5f
                                         : (float) o.secondRandom * 0.25f - 0.125f;
            e.line[k].targetDelay = (float) e.nL[k] + skFloorGuard (m * 7.0f * e.modDepth);
        }

        const bool frozen = fz != 0.0f;
        float h[lines], y[lines];

        for (size_t k = 0; k < (size_t) lines; ++k)
        {
            e.v[k] = (frozen ? 1.0f : e.g[k]) * e.fb[k] + u;
            h[k] = e.v[k];
        }

        SK_HadamardMixer::transform8 (h);

        for (size_t k = 0; k < (size_t) lines; ++k)
        {
            float xk = h[k] * scale + 1.0f;
            skKeepValue (xk);
            xk -= 1.0f;

            auto& l = e.line[k];
            const float d = l.stepSmoothedDelay();
            const float out = skFloorGuard (d > 0.0001f ? SK_DelayLine::readFractionalAt (l.buffer.data(), l.size, l.writeIndex, d) : xk);
            l.writeIndex = SK_DelayLine::writeAt (l.buffer.data(), l.size, l.writeIndex, xk);

            const float q = (k % 2 == 0) ? 0.6f : -0.6f;
            y[k] = SK_WholeAllpass::step (e.allpass[k], out, e.nA[k], q);
        }

        for (int k = 0; k < lines; ++k)
        {
            const double lp = (e.dampingG[k] * y[k] + e.dampingState[k]) * e.dampingScale[k];
            const float s = (float) (2.0 * lp - e.dampingState[k]);
            const float a = std::abs (s);
            e.dampingState[k] = (a >= 1.0e-30f && a <= FLT_MAX) ? s : 0.0f;
            e.fb[(size_t) k] = e.v[(size_t) k] = (1.0f - fz) * (float) lp + fz * y[k];
        }

        const auto& v = e.v;
        const float L = 0.4f * (v[0] + v[1] + v[2] + v[3] + v[4] + v[5] + v[6] + v[7]);
        const float R = 0.5f * (v[0] - v[1] + v[2] - v[3] + v[4] - v[5] + v[6] - v[7]);
        const double yL = e.mid[0].processSample ((double) L);
        const double yR = e.mid[1].processSample ((double) R);

        left[i] = (float) (yL * wet + (double) dryL * (1.0 - wet));
        right[i] = (float) (yR * wet + (double) dryR * (1.0 - wet));
    }
}
}

void SK_GlassReverb::processSample (float* left, float* right, float wet, int i) noexcept
{
    runGlass (*this, left, right, wet, i, i + 1);
}

void SK_GlassReverb::process (float* left, float* right, float wet, int count) noexcept
{
    if (left == nullptr || right == nullptr)
        return;

    runGlass (*this, left, right, wet, 0, count);
}
