#include "SK_HallReverb.h"
#include "SK_Denormals.h"
#include "SK_FloorGuard.h"
#include "SK_AllpassBlock.h"
#include "SK_FastSaturatingOnePoleLanes.h"
#include "SK_SaturatingOnePoleLanes.h"
#include "SK_SmoothedDelayWrite.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
void setOscillator (sonderik::SK_QuadratureOsc& lfo, float hz) noexcept
{
    lfo.frequency = hz;
    lfo.increment = (float) (lfo.tableSize * (double) hz / lfo.sampleRate);
}
}

SK_HallReverb::SK_HallReverb()
{
    setSampleRate (44100.0);
}

void SK_HallReverb::setSampleRate (double fs)
{
    sampleRate = fs;
    auto samples = [fs] (float ms) { return (int) ((double) ms * fs * 0.001); };

    for (int n = 0; n < numSegments; ++n)
    {
        const auto k = (size_t) n;
        inputSamples[k] = samples (inputMs[k]);
        allpass1Samples[k] = samples (allpass1Ms[k]);
        allpass2Samples[k] = samples (allpass2Ms[k]);
        lineSamples[k] = samples (lineMs[k]);

        // exactly its delay long: a read of the full length is the oldest sample
        inputAllpasses[k].setLength (inputSamples[k]);

        for (auto& ap : tankAllpasses[k])
        {
            ap.setSmoothingTime (100.0f, fs);
            ap.smoothedDelay = 0.0f;
            if (ap.targetDelay != 0.1f)
                ap.targetDelay = 0.1f;
            ap.setLength ((int) (fs * 102.0 * 0.001));
        }

        auto& line = lines[k];
        line.prepare (fs, 100.0);
        line.setGlideTime (0.1f);
        line.smoothedDelay = 0.0f;
        line.targetDelay = (float) ((double) lineMs[k] * fs * 0.001);

        bandHigh[k].sampleRate = fs;
        bandHigh[k].setCutoff (40.0f);
        tone[k].sampleRate = fs;
        tone[k].setCutoff (14000.0f);
    }

    for (auto* lfo : { &lfo1, &lfo2, &lfo3 })
    {
        lfo->setSampleRate (fs);
    }

    setOscillator (lfo1, 0.5f);
    setOscillator (lfo2, 0.25f);
    setOscillator (lfo3, 1.0f);

    lowCut.sampleRate = fs;
    lowCut.setCutoff (20.0f);

    for (auto* mid : { &midL, &midR })
        mid->setParameters (SK_BiquadFilter::peak, 1500.0 / fs, 0.618, 0.0);

    freeze.setTimeAndStart (0.001f, fs, 0.0f);
}

void SK_HallReverb::setTone (float hz)
{
    for (auto& t : tone)
        t.setCutoff (hz);
}

void SK_HallReverb::setMidGain (float db)
{
    for (auto* mid : { &midL, &midR })
        mid->setParameters (SK_BiquadFilter::peak, 1500.0 / sampleRate, 0.618, (double) db);
}

void SK_HallReverb::setModulation (float x)
{
    setOscillator (lfo1, 1.5f * x + 0.5f);
    setOscillator (lfo2, 0.75f * x + 0.25f);
    modDepth = x;
}

void SK_HallReverb::setLowCut (float hz)
{
    lowCut.setCutoff (hz);
}

void SK_HallReverb::setFreeze (bool on) noexcept
{
    const float t = on ? 1.0f : 0.0f;
    if (freeze.target != t)
        freeze.target = t;
}

void SK_HallReverb::setRandomSeed (juce::int64 seed)
{
    lfo1.setRandomSeed (seed);
    lfo2.setRandomSeed (seed + 1);
    lfo3.setRandomSeed (seed + 2);
}

void SK_HallReverb::reset() noexcept
{
    for (int n = 0; n < numSegments; ++n)
    {
        inputAllpasses[(size_t) n].clear();
        for (auto& ap : tankAllpasses[(size_t) n])
            ap.clear();
        lines[(size_t) n].clear();
    }

    ringSample = 0.0f;
}

float SK_HallReverb::decayGainForTime (float ms) noexcept
{
    return std::pow (10.0f, -3.0f * lineMs[3] / ms);
}

float SK_HallReverb::decayTimeForGain() const noexcept
{
    // a loop gain of 1 never decays
    if (! (loopGain < 1.0f))
        return std::numeric_limits<float>::infinity();

    return -3.0f * lineMs[3] / std::log10 (loopGain);
}

void SK_HallReverb::process (float* left, float* right, float G, float wet, int count) noexcept
{
    if (left == nullptr || right == nullptr)
        return;

    loopGain = G;
    const float halfMs = (float) (sampleRate * 0.5 * 0.001);
    const float msToSamples = (float) (sampleRate * 0.001);

    // The input path (low cut and diffusion) runs ahead over chunks: the
    // diffusers' delays are longer than a chunk, so they go stage by stage.
    constexpr int chunk = 64;
    alignas (16) float dry[2][chunk], input[chunk];
    bool frozenAt[chunk];

   #if defined(__SSE2__)
    const __m128 cutG = _mm_set_ss (lowCut.g);
    const __m128 cutRecip = SK_FastSaturatingOnePoleLanes::reciprocalGains (cutG);
   #endif

    for (int start = 0; start < count; start += chunk)
    {
        const int chunkLength = std::min (chunk, count - start);

        for (int j = 0; j < chunkLength; ++j)
        {
            const float dryL = skFiniteOrZero (left[start + j]);
            const float dryR = skFiniteOrZero (right[start + j]);
            dry[0][j] = dryL;
            dry[1][j] = dryR;

            const float fz = freeze.tick();
            frozenAt[j] = fz != 0.0f;

           #if defined(__SSE2__)
            float lp;

            if (fastFilters)
            {
                __m128 state = _mm_set_ss (lowCut.state);
                lp = _mm_cvtss_f32 (SK_FastSaturatingOnePoleLanes::processLowpass (_mm_set_ss (dryL + dryR), cutG, cutRecip, state));
                lowCut.state = _mm_cvtss_f32 (state);
            }
            else
            {
                lp = lowCut.processLowpass (dryL + dryR);
            }

            input[j] = ((dryL + dryR) - lp) * (1.0f - fz) * inputGain;
           #else
            input[j] = lowCut.processHighpass (dryL + dryR) * (1.0f - fz) * inputGain;
           #endif
        }

        for (int k = 0; k < numSegments; ++k)
            SK_AllpassBlock::process (inputAllpasses[(size_t) k], input, chunkLength, inputSamples[(size_t) k], 0.5f);

        for (int j = 0; j < chunkLength; ++j)
        {
            const int i = start + j;
            const float dryL = dry[0][j];
            const float dryR = dry[1][j];
            const bool frozen = frozenAt[j];
            const float x = input[j];

            lfo1.nextValue (sonderik::SK_QuadratureOsc::randomHeld);
            lfo2.nextValue (sonderik::SK_QuadratureOsc::randomHeld);
            const float m1 = (float) lfo1.value * halfMs * modDepth;
            const float m2 = ((float) lfo2.secondRandom * 0.25f - 0.125f) * halfMs * modDepth;

            const float g = frozen ? 1.0f : G;
            float p = ringSample;
            float o[numSegments];

            // the modulator runs on its own: every line's target first
            for (int n = 0; n < numSegments; ++n)
            {
                const auto k = (size_t) n;
                lfo3.nextValue (sonderik::SK_QuadratureOsc::randomSmooth);
                const float h3 = (float) lfo3.value;
                const float target = (skFloorGuard (h3 * 0.45f * modDepth) + lineMs[k]) * msToSamples;
                if (lines[k].targetDelay != target)
                    lines[k].targetDelay = target;
            }

            if (! processSegmentsAsLanes (x, g, m1, m2, o))
            {
                for (int n = 0; n < numSegments; ++n)
                {
                    const auto k = (size_t) n;

                    float a = g * p + x;
                    a = tankAllpasses[k][0].processAllpass (a, (int) ((float) allpass1Samples[k] + m1), 0.618f);
                    a = tankAllpasses[k][1].processAllpass (a, (int) ((float) allpass2Samples[k] + m2), 0.618f);

                    const float t = tone[k].processLowpass (a);
                    const float b = t - bandHigh[k].processLowpass (t);

                    o[n] = SK_SmoothedDelayWrite (lines[k], b, 0.0f);
                    p = o[n];
                }

                ringSample = p;
            }

            const float wL = 0.6f * o[0] + 0.3f * o[1] + o[2];
            const float wR = 0.3f * o[0] + o[2] + 0.6f * o[3];
            const float yL = (float) midL.processSample ((double) wL);
            const float yR = (float) midR.processSample ((double) wR);

            left[i] = yL * wet + (1.0f - wet) * dryL;
            right[i] = yR * wet + (1.0f - wet) * dryR;
        }
    }
}

// The ring's segments read their lines before anything is written, so each
// feeds the next with an old sample: the four band limits run as lanes. Every
// step is the per-segment loop's, in its order per segment; a line whose
// glide would read the sample being written (a reset or runaway position)
// leaves the sample to that loop.
bool SK_HallReverb::processSegmentsAsLanes (float x, float g, float m1, float m2, float* o) noexcept
{
   #if defined(__SSE2__)
    float held[numSegments];
    float d[numSegments];
    bool readable = true;

    for (int n = 0; n < numSegments; ++n)
    {
        const auto k = (size_t) n;
        held[n] = lines[k].smoothedDelay;
        d[n] = lines[k].stepSmoothedDelay();
        readable = readable && skFloorGuard (d[n]) == d[n] && d[n] > 0.0001f;
    }

    if (! readable)
    {
        for (int n = 0; n < numSegments; ++n)
            lines[(size_t) n].smoothedDelay = held[n];

        return false;
    }

    alignas (16) float a[numSegments];
    float p = ringSample;

    for (int n = 0; n < numSegments; ++n)
    {
        const auto k = (size_t) n;
        o[n] = lines[k].readFractional (d[n]);

        float v = g * p + x;
        v = tankAllpasses[k][0].processAllpass (v, (int) ((float) allpass1Samples[k] + m1), 0.618f);
        a[n] = tankAllpasses[k][1].processAllpass (v, (int) ((float) allpass2Samples[k] + m2), 0.618f);
        p = o[n];
    }

    __m128 toneState = _mm_setr_ps (tone[0].state, tone[1].state, tone[2].state, tone[3].state);
    __m128 bandState = _mm_setr_ps (bandHigh[0].state, bandHigh[1].state, bandHigh[2].state, bandHigh[3].state);
    const __m128 toneG = _mm_setr_ps (tone[0].g, tone[1].g, tone[2].g, tone[3].g);
    const __m128 bandG = _mm_setr_ps (bandHigh[0].g, bandHigh[1].g, bandHigh[2].g, bandHigh[3].g);

    __m128 t, b;

    if (fastFilters)
    {
        t = SK_FastSaturatingOnePoleLanes::processLowpass (_mm_load_ps (a), toneG, SK_FastSaturatingOnePoleLanes::reciprocalGains (toneG), toneState);
        b = _mm_sub_ps (t, SK_FastSaturatingOnePoleLanes::processLowpass (t, bandG, SK_FastSaturatingOnePoleLanes::reciprocalGains (bandG), bandState));
    }
    else
    {
        t = SK_SaturatingOnePoleLanes::processLowpass (_mm_load_ps (a), toneG, toneState);
        b = _mm_sub_ps (t, SK_SaturatingOnePoleLanes::processLowpass (t, bandG, bandState));
    }

    alignas (16) float ts[numSegments], bs[numSegments], out[numSegments];
    _mm_store_ps (ts, toneState);
    _mm_store_ps (bs, bandState);
    _mm_store_ps (out, b);

    for (int n = 0; n < numSegments; ++n)
    {
        auto& line = lines[(size_t) n];
        tone[(size_t) n].state = ts[n];
        bandHigh[(size_t) n].state = bs[n];

        float guarded = out[n] + 1.0f;
        skKeepValue (guarded);
        line.lastInput = guarded - 1.0f;
        line.lastOutput = o[n];
        line.write (o[n] * 0.0f + line.lastInput);
    }

    ringSample = o[numSegments - 1];
    return true;
   #else
    juce::ignoreUnused (x, g, m1, m2, o);
    return false;
   #endif
}
