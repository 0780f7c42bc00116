#include "SK_Plate2Reverb.h"
#include "SK_Denormals.h"
#include "SK_FloorGuard.h"
#include "SK_AllpassBlock.h"
#include "SK_FastSaturatingOnePoleLanes.h"
#include "SK_PlateFilterLanes.h"
#include "SK_SaturatingOnePoleLanes.h"
#include "SK_SimdClones.h"
#include "SK_PlateDelayWriteRun.h"
#include "SK_PlateMidPair.h"
#include "SK_PlateModulatedRun.h"
#include "SK_SmoothedDelayWriteBlock.h"
#include "SK_PlateTankReads.h"
#include "SK_SmoothRandomPair.h"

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

#if defined(__SSE2__)
// The chunk's runs, each built once (for AVX2 and the baseline) and called
// for every all-pass or line that takes it: one copy of each in the
// instruction cache.
SK_SIMD_CLONES_EXACT void allpassRun (SK_SimpleDelay& ap, float* x, int n, int delay, float g) noexcept
{
    SK_AllpassBlock::process (ap, x, n, delay, g);
}

SK_SIMD_CLONES_EXACT void modulatedRun (SK_SimpleDelay& ap, float* x, const int* delays, bool still, int n, float g) noexcept
{
    SK_PlateModulatedRun::process (ap, x, delays, still, n, g);
}

SK_SIMD_CLONES_EXACT void lineRun (SK_DelayLine& line, const float* x, float* out, int n) noexcept
{
    SK_PlateDelayWriteRun::process (line, x, out, n, 0.0f);
}

[[gnu::noinline]] void midRun (SK_BiquadFilter& first, SK_BiquadFilter& second, float* a, float* b, int n) noexcept
{
    SK_PlateMidPair::process (first, second, a, b, n);
}
#endif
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
        const __m128 x = _mm_setr_ps (in, r3 * (open * g4 + e), r1 * (open * g2 + e), 0.0f);
        _mm_store_ps (y, fastFilters ? SK_PlateFilterLanes::processLowpass (x, SK_PlateFilterLanes::prepare (gains), state)
                                     : SK_SaturatingOnePoleLanes::processLowpass (x, gains, state));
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

   #if defined(__SSE2__)
    for (int start = 0; start < count; start += maxChunk)
    {
        const int n = std::min (maxChunk, count - start);

        if (canRunChunk (n))
        {
            runChunk (left + start, right + start, wet, n);
        }
        else
        {
            for (int i = 0; i < n; ++i)
                processSample (left + start, right + start, wet, i);
        }
    }
   #else
    for (int i = 0; i < count; ++i)
        processSample (left, right, wet, i);
   #endif
}

#if defined(__SSE2__)
// Lines 1 and 3 are then read clear of the chunk's writes: their glides move
// between where they are and targets of at least 70 ms; every all-pass and
// the other lines are longer than a chunk.
bool SK_Plate2Reverb::canRunChunk (int n) const noexcept
{
    const float lowest = (float) (n + 4);
    const float minimumTarget = 70.0f * (float) (sampleRate * 0.001);

    for (const auto* l : { &line[1], &line[3] })
    {
        const float highest = (float) (l->size - n - 8);

        if (! (l->smoothedDelay > lowest && l->smoothedDelay < highest && l->targetDelay >= minimumTarget
               && l->targetDelay < highest && minimumTarget > lowest && l->size == (int) l->buffer.size()))
            return false;
    }

    return depth >= 0.0f && depth <= 1.0f && g2 >= 0.0f && g2 <= 1.0f && g4 >= 0.0f && g4 <= 1.0f;
}

// processSample over a chunk, stage by stage: lines 1 and 3 are read for the
// whole chunk first, the filters run as lanes, then the diffuser and each
// half go over the chunk. Each stage keeps its per-sample operations, so the
// output has processSample's bits.
SK_SIMD_CLONES_EXACT void SK_Plate2Reverb::runChunk (float* left, float* right, float wet, int n) noexcept
{
    const float msToSamples = (float) (sampleRate * 0.001);
    const float ag = allpassGain;

    alignas (16) float dryL[maxChunk], dryR[maxChunk], hp[maxChunk], t3[maxChunk], t1[maxChunk];
    alignas (16) float opens[maxChunk], frozen[maxChunk], mod1[maxChunk], mod2[maxChunk];
    alignas (16) float c[maxChunk], outL[maxChunk], outR[maxChunk];

    if (fastFilters)
    {
        sonderik::SK_SmoothRandomPair::run (lfo[0], lfo[1], mod1, mod2, n);
        readTankFast (left, right, n, dryL, dryR, hp, t3, t1, opens, frozen, mod1, mod2);
    }
    else
        readTank (left, right, n, dryL, dryR, hp, t3, t1, opens, frozen, mod1, mod2);

    auto samples = [msToSamples] (float ms) { return (int) (ms * msToSamples + 0.5f); };

    alignas (16) int delays0[maxChunk], delaysL[maxChunk], delaysR[maxChunk];
    alignas (16) float d0[maxChunk], d2[maxChunk], u[maxChunk], held[maxChunk + 1];

    // Each sample's one-pole input is the last sample's 0.812 u: no
    // recursion, so the loops below go four samples at a time.
    held[0] = m0;

    for (int i = 0; i < n; ++i)
    {
        u[i] = hp[i] * opens[i] * inputGain;
        held[i + 1] = 0.812f * u[i];
    }

    for (int i = 0; i < n; ++i)
    {
        c[i] = opens[i] * (0.188f * held[i] + 0.812f * u[i]) + frozen[i] * u[i];
        const float swing = mod1[i] * modulationMs * depth;
        delays0[i] = samples (swing + inputMs[0]);
        delaysL[i] = samples (swing + tankMs[0]);
        // its tank all-pass moves with LFO 2 whatever the depth
        delaysR[i] = samples (mod2[i] * modulationMs + tankMs[2]);
    }

    // whether each run's delays stay put (then an arrived glide needs no serial loop)
    int moved0 = 0, movedL = 0, movedR = 0;

    for (int i = 0; i < n; ++i)
    {
        moved0 |= delays0[i] ^ delays0[0];
        movedL |= delaysL[i] ^ delaysL[0];
        movedR |= delaysR[i] ^ delaysR[0];
    }

    m0 = held[n];
    modulatedRun (inputAllpass[0], c, delays0, moved0 == 0, n, ag);

    for (size_t k = 1; k < 4; ++k)
        allpassRun (inputAllpass[k], c, n, inputSamples[k], ag);

    for (int i = 0; i < n; ++i)
    {
        outL[i] = t3[i] + c[i];
        outR[i] = t1[i] + c[i];
    }

    // the halves share nothing: each goes over the chunk in turn
    modulatedRun (tankAllpassL[0], outL, delaysL, movedL == 0, n, ag);
    lineRun (line[0], outL, d0, n);
    modulatedRun (tankAllpassR[0], outR, delaysR, movedR == 0, n, ag);
    lineRun (line[2], outR, d2, n);

    alignas (16) float heldL[maxChunk + 1], heldR[maxChunk + 1];
    heldL[0] = m1;
    heldR[0] = m2;

    for (int i = 0; i < n; ++i)
    {
        heldL[i + 1] = 0.781f * d0[i];
        heldR[i + 1] = 0.812f * d2[i];
    }

    for (int i = 0; i < n; ++i)
    {
        outL[i] = opens[i] * (0.219f * heldL[i] + 0.781f * d0[i]) + frozen[i] * d0[i];
        outR[i] = opens[i] * (0.188f * heldR[i] + 0.812f * d2[i]) + frozen[i] * d2[i];
    }

    m1 = heldL[n];
    m2 = heldR[n];

    allpassRun (tankAllpassL[1], outL, n, tankSamples[1], ag);
    allpassRun (tankAllpassR[1], outR, n, tankSamples[3], ag);

    SK_PlateTankReads::writeRun (line[1], outL, n);
    SK_PlateTankReads::writeRun (line[3], outR, n);

    midRun (mid[0], mid[1], outL, outR, n);

    for (int i = 0; i < n; ++i)
    {
        left[i] = outL[i] * wet + (1.0f - wet) * dryL[i];
        right[i] = outR[i] * wet + (1.0f - wet) * dryR[i];
    }
}

// The per-sample part of the chunk with the exact filters: freeze glide,
// oscillators, lines 1 and 3's glides and reads and the filter lanes, the
// glides and write positions held in locals across the chunk.
SK_SIMD_CLONES_EXACT void SK_Plate2Reverb::readTank (const float* left, const float* right, int n, float* dryL, float* dryR,
                                                               float* hp, float* t3, float* t1, float* opens, float* frozen,
                                                               float* mod1, float* mod2) noexcept
{
    const float msToSamples = (float) (sampleRate * 0.001);
    const float gain2 = g2, gain4 = g4, d = depth;

    const __m128 gains = _mm_setr_ps (inputFilter.g, tone[0].g, tone[1].g, 0.0f);
    __m128 state = _mm_setr_ps (inputFilter.state, tone[0].state, tone[1].state, 0.0f);

    auto& line1 = line[1];
    auto& line3 = line[3];
    const float* data1 = line1.buffer.data();
    const float* data3 = line3.buffer.data();
    const int size1 = line1.size, size3 = line3.size;
    int w1 = line1.writeIndex, w3 = line3.writeIndex;
    auto wrapped = [] (int w, int size) { return (w >= size || w < 0) ? ((w % size) + size) % size : w; };

    float e = freeze.value;
    const float eTarget = freeze.target, eComplement = freeze.complement, eCoefficient = freeze.coefficient;
    float glide1 = line1.smoothedDelay, glide3 = line3.smoothedDelay;
    float target1 = line1.targetDelay, target3 = line3.targetDelay;
    const float c1 = line1.smoothCoefficient, k1 = line1.smoothComplement;
    const float c3 = line3.smoothCoefficient, k3 = line3.smoothComplement;

    for (int i = 0; i < n; ++i)
    {
        dryL[i] = skFiniteOrZero (left[i]);
        dryR[i] = skFiniteOrZero (right[i]);

        e = skFlushTinyOrInvalid (eTarget * eComplement + e * eCoefficient);
        const float open = 1.0f - e;

        lfo[0].nextValue (sonderik::SK_QuadratureOsc::randomSmooth);
        lfo[1].nextValue (sonderik::SK_QuadratureOsc::randomSmooth);
        const float l1 = (float) lfo[0].value;
        const float l2 = (float) lfo[1].value;

        target3 = (lineMs[3] + skFloorGuard (l2 * 1.55416f * d * gain4)) * msToSamples;
        glide3 = c3 * glide3 + k3 * target3;
        const float r3 = SK_DelayLine::readFractionalAt (data3, size3, w3, skFloorGuard (glide3));

        target1 = (lineMs[1] + skFloorGuard (l1 * 1.8405f * d * gain2)) * msToSamples;
        glide1 = c1 * glide1 + k1 * target1;
        const float r1 = SK_DelayLine::readFractionalAt (data1, size1, wrapped (w1, size1) + 1, skFloorGuard (glide1));

        const float in = dryL[i] + dryR[i];
        const __m128 x = _mm_setr_ps (in, r3 * (open * gain4 + e), r1 * (open * gain2 + e), 0.0f);
        alignas (16) float y[4];
        _mm_store_ps (y, SK_SaturatingOnePoleLanes::processLowpass (x, gains, state));

        hp[i] = in - y[0];
        t3[i] = y[1];
        t1[i] = y[2];
        opens[i] = open;
        frozen[i] = e;
        mod1[i] = l1;
        mod2[i] = l2;

        w1 = wrapped (w1, size1) + 1;
        w3 = wrapped (w3, size3) + 1;
    }

    freeze.value = e;
    line1.smoothedDelay = glide1;
    line3.smoothedDelay = glide3;
    line1.targetDelay = target1;
    line3.targetDelay = target3;

    alignas (16) float states[4];
    _mm_store_ps (states, state);
    inputFilter.state = states[0];
    tone[0].state = states[1];
    tone[1].state = states[2];
}

// The fast filters' form: the shared plate front over the chunk, built with
// fused multiply-adds where they only move the filters' values (the read
// positions keep their bits; the oscillators ran before, in the exact clone).
SK_SIMD_CLONES void SK_Plate2Reverb::readTankFast (const float* left, const float* right, int n, float* dryL, float* dryR, float* hp,
                                                   float* t3, float* t1, float* opens, float* frozen, float* mod1, float* mod2) noexcept
{
    SK_PlateTankReads::runFused (left, right, n, mod2, mod1, depth, (float) (sampleRate * 0.001), { line[3], 1.55416f, lineMs[3], g4 },
                                 { line[1], 1.8405f, lineMs[1], g2 }, freeze, inputFilter, tone[0], tone[1],
                                 { dryL, dryR, hp, t3, t1, opens, frozen });
}
#endif
