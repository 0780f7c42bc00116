#include "SK_Plate2Reverb.h"
#include "SK_Denormals.h"
#include "SK_FloorGuard.h"
#include "SK_SaturatingOnePoleLanes.h"
#include "SK_SmoothedDelayWrite.h"

#include <algorithm>
#include <cmath>

namespace
{
void setOscillator (sonderik::SK_QuadratureOsc& lfo, float hz) noexcept
{
    lfo.frequency = hz;
    lfo.increment = (float) (lfo.tableSize * (double) hz / lfo.sampleRate);
}

// The millisecond constants are sample counts at 44.1 kHz rounded to four
// decimals; several land a hair below the whole sample (3.2199 ms is
// 141.998 samples), so they are rounded, not truncated, to keep 142.
int samplesFor (float ms, double fs) noexcept
{
    return (int) ((double) ms * fs * 0.001 + 0.5);
}
}

SK_Plate2Reverb::SK_Plate2Reverb()
{
    sizeForRate (44100.0);
    setSampleRate (44100.0);
}

void SK_Plate2Reverb::sizeForRate (double fs)
{
    sampleRate = fs;
    const int excursion = (int) std::ceil ((double) modulationMs * fs * 0.001) + 1;

    for (size_t k = 0; k < 4; ++k)
    {
        inputSamples[k] = samplesFor (inputMs[k], fs);
        tankSamples[k] = samplesFor (tankMs[k], fs);
        inputAllpass[k].setLength ((int) (fs * 15.0 * 0.001));
    }

    // The three modulated all-passes read through a gliding position. Without
    // a glide the read stays at the full buffer length and Mod does nothing;
    // 1 ms (as the Glass all-passes use) follows the LFOs without zipper
    // noise. Their buffers leave room for the positive excursion.
    for (auto* ap : { &inputAllpass[0], &tankAllpassL[0], &tankAllpassR[0] })
        ap->setSmoothingTime (1.0f, fs);

    tankAllpassL[0].setLength (tankSamples[0] + excursion);
    tankAllpassL[1].setLength (tankSamples[1]);
    tankAllpassR[0].setLength (tankSamples[2] + excursion);
    tankAllpassR[1].setLength (tankSamples[3]);

    inputAllpass[0].smoothedDelay = (float) inputSamples[0];
    tankAllpassL[0].smoothedDelay = (float) tankSamples[0];
    tankAllpassR[0].smoothedDelay = (float) tankSamples[2];

    for (size_t k = 0; k < line.size(); ++k)
    {
        auto& l = line[k];
        l.prepare (fs, 350.0);
        l.smoothedDelay = 0.0f;
        l.targetDelay = (float) ((double) lineMs[k] * fs * 0.001);
    }

    for (auto& t : tone)
    {
        t.sampleRate = fs;
        t.setCutoff (14000.0f);
    }

    for (auto& o : lfo)
    {
        o.setSampleRate (fs);
        o.smoothedRandom = 0.0f;
    }

    setOscillator (lfo[0], 0.5f);
    setOscillator (lfo[1], 0.7f);
}

void SK_Plate2Reverb::setSampleRate (double fs)
{
    if (! (fs > 0.0))
        return;

    if (fs != sampleRate)
        sizeForRate (fs);

    inputFilter.sampleRate = fs;
    inputFilter.setCutoff (20.0f);

    for (auto& m : mid)
        m.setParameters (SK_BiquadFilter::peak, 1500.0 / fs, 0.618, 0.0);

    freeze.setTimeAndStart (0.001f, fs, 0.0f);
}

void SK_Plate2Reverb::reset() noexcept
{
    for (auto& ap : inputAllpass)
        std::fill (ap.buffer.begin(), ap.buffer.end(), 0.0f);

    for (auto* group : { &tankAllpassL, &tankAllpassR })
        for (auto& ap : *group)
            std::fill (ap.buffer.begin(), ap.buffer.end(), 0.0f);

    for (auto& l : line)
        l.clear();

    m0 = m1 = m2 = 0.0f;
}

void SK_Plate2Reverb::setMidGain (float db) noexcept
{
    for (auto& m : mid)
        m.setParameters (SK_BiquadFilter::peak, 1500.0 / sampleRate, 0.618, (double) db);
}

void SK_Plate2Reverb::setTone (float hz) noexcept
{
    for (auto& t : tone)
        t.setCutoff (hz);
}

void SK_Plate2Reverb::setLowCut (float hz) noexcept
{
    inputFilter.setCutoff (hz);
}

void SK_Plate2Reverb::setModulation (float x) noexcept
{
    setOscillator (lfo[0], 0.5f + 1.5f * x);
    setOscillator (lfo[1], 0.7f + 1.7f * x);
    depth = x;
}

void SK_Plate2Reverb::setFreeze (bool on) noexcept
{
    const float t = on ? 1.0f : 0.0f;
    if (freeze.target != t)
        freeze.target = t;
}

void SK_Plate2Reverb::setRandomSeed (juce::int64 seed)
{
    lfo[0].setRandomSeed (seed);
    lfo[1].setRandomSeed (seed + 1);
}

void SK_Plate2Reverb::processSample (float* left, float* right, float wet, int i) noexcept
{
    const float dryL = skFiniteOrZero (left[i]);
    const float dryR = skFiniteOrZero (right[i]);
    const float msToSamples = (float) (sampleRate * 0.001);
    const float ag = allpassGain;

    const float e = freeze.tick();
    const float open = 1.0f - e;

    lfo[0].nextValue (sonderik::SK_QuadratureOsc::randomSmooth);
    lfo[1].nextValue (sonderik::SK_QuadratureOsc::randomSmooth);
    const float l1 = (float) lfo[0].value;
    const float l2 = (float) lfo[1].value;

    auto samples = [msToSamples] (float ms) { return (int) (ms * msToSamples + 0.5f); };

    auto readLine = [msToSamples] (SK_DelayLine& l, float ms, float modulation) noexcept
    {
        l.targetDelay = (ms + skFloorGuard (modulation)) * msToSamples;
        return l.readFractional (skFloorGuard (l.stepSmoothedDelay()));
    };

    auto diffuse = [&] (float hp)
    {
        const float u = hp * open * inputGain;
        const float h = open * (0.188f * m0 + 0.812f * u) + e * u;
        m0 = 0.812f * u;

        float c = inputAllpass[0].processAllpass (h, samples (l1 * modulationMs * depth + inputMs[0]), ag);
        for (size_t k = 1; k < 4; ++k)
            c = inputAllpass[k].processAllpassAt (c, (float) inputSamples[k], ag);
        return c;
    };

    auto leftHalf = [&] (float t3, float c)
    {
        const float yL = tankAllpassL[0].processAllpass (t3 + c, samples (l1 * modulationMs * depth + tankMs[0]), ag);
        const float d0 = SK_SmoothedDelayWrite (line[0], yL, 0.0f);
        const float kL = 0.219f * m1 + 0.781f * d0;
        m1 = 0.781f * d0;
        const float out = tankAllpassL[1].processAllpassAt (open * kL + e * d0, (float) tankSamples[1], ag);
        line[1].write (out);
        return out;
    };

    // its tank all-pass moves with LFO 2 whatever the depth
    auto rightHalf = [&] (float t1, float c)
    {
        const float yR = tankAllpassR[0].processAllpass (t1 + c, samples (l2 * modulationMs + tankMs[2]), ag);
        const float d2 = SK_SmoothedDelayWrite (line[2], yR, 0.0f);
        const float kR = 0.188f * m2 + 0.812f * d2;
        m2 = 0.812f * d2;
        const float out = tankAllpassR[1].processAllpassAt (open * kR + e * d2, (float) tankSamples[3], ag);
        line[3].write (out);
        return out;
    };

    const float r3 = readLine (line[3], lineMs[3], l2 * 1.55416f * depth * g4);
    float outL, outR;

   #if defined(__SSE2__)
    // Line 1 is read at least a sample behind this sample's write, so it can
    // be read first: the input low cut and both tone filters then run as
    // lanes, each with its scalar step's bits.
    auto& l1Line = line[1];
    const float held = l1Line.smoothedDelay;
    l1Line.targetDelay = (lineMs[1] + skFloorGuard (l1 * 1.8405f * depth * g2)) * msToSamples;
    const float delay1 = skFloorGuard (l1Line.stepSmoothedDelay());

    if (delay1 >= 1.0f && delay1 < (float) (l1Line.size - 2))
    {
        int next = l1Line.writeIndex;
        if (next >= l1Line.size || next < 0)
            next = ((next % l1Line.size) + l1Line.size) % l1Line.size;

        const float r1 = SK_DelayLine::readFractionalAt (l1Line.buffer.data(), l1Line.size, next + 1, delay1);
        const float in = dryL + dryR;

        __m128 state = _mm_setr_ps (inputFilter.state, tone[0].state, tone[1].state, 0.0f);
        const __m128 gains = _mm_setr_ps (inputFilter.g, tone[0].g, tone[1].g, 0.0f);
        alignas (16) float y[4], states[4];
        _mm_store_ps (y, SK_SaturatingOnePoleLanes::processLowpass (_mm_setr_ps (in, r3 * (open * g4 + e), r1 * (open * g2 + e), 0.0f),
                                                                    gains, state));
        _mm_store_ps (states, state);
        inputFilter.state = states[0];
        tone[0].state = states[1];
        tone[1].state = states[2];

        const float c = diffuse (in - y[0]);
        outL = leftHalf (y[1], c);
        outR = rightHalf (y[2], c);
    }
    else
   #endif
    {
       #if defined(__SSE2__)
        l1Line.smoothedDelay = held;
       #endif
        const float c = diffuse (inputFilter.processHighpass (dryL + dryR));
        outL = leftHalf (tone[0].processLowpass (r3 * (open * g4 + e)), c);
        const float r1 = readLine (line[1], lineMs[1], l1 * 1.8405f * depth * g2);
        outR = rightHalf (tone[1].processLowpass (r1 * (open * g2 + e)), c);
    }

    const float oL = (float) mid[0].processSample ((double) outL);
    const float oR = (float) mid[1].processSample ((double) outR);

    left[i] = oL * wet + (1.0f - wet) * dryL;
    right[i] = oR * wet + (1.0f - wet) * dryR;
}

void SK_Plate2Reverb::process (float* left, float* right, float wet, int count) noexcept
{
    if (left == nullptr || right == nullptr)
        return;

    for (int i = 0; i < count; ++i)
        processSample (left, right, wet, i);
}
