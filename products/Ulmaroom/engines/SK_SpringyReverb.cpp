#include "SK_SpringyReverb.h"
#include "SK_Denormals.h"
#include "SK_FloorGuard.h"
#include "SK_OnePoleFilter.h"
#include "SK_ExactTanh.h"
#include "SK_SmoothedDelayWrite.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

SK_SpringyReverb::SK_SpringyReverb()
{
    for (auto* l : { &line1, &line2 })
    {
        l->sampleRate = sampleRate;
        l->size = 2205;
        l->prepare();
    }

    setSampleRate (44100.0);
}

void SK_SpringyReverb::setSampleRate (double fs)
{
    if (! (fs > 0.0))
        return;

    sampleRate = fs;

    for (auto& m : mod)
        m.setSampleRate (fs);

    mod[0].rate = 1.0f / 1.5f;
    mod[1].rate = 1.0f / 1.6f;

    highPass.setParameters (SK_BiquadFilter::highpass, 40.0 / fs, 0.707, 0.0);
    tone.setParameters (SK_BiquadFilter::lowpass, 5000.0 / fs, 0.707, 0.0);

    for (size_t k = 0; k < loopAllpass.size(); ++k)
        loopAllpass[k].setLength ((int) ((double) loopAllpassMs[k] * fs * 0.001));

    for (auto* l : { &line1, &line2 })
    {
        l->prepare (fs, 50.0);
    }

    line1.targetDelay = (float) (line1Ms * fs * 0.001);
    line2.targetDelay = (float) (line2Ms * fs * 0.001);

    inputFilter.sampleRate = fs;
    inputFilter.setCutoff (20.0f);

    freeze.setTimeAndStart (0.001f, fs, 0.0f);
}

void SK_SpringyReverb::reset() noexcept
{
    line1.clear();
    line2.clear();
    f = 0.0f;
}

void SK_SpringyReverb::setTone (float hz) noexcept
{
    // The biquad is designed from hz / fs with no cap of its own; above the
    // Nyquist range its poles leave the unit circle (a2 near 5.6 at 16 kHz and
    // 22.05 kHz). The kit's one-pole cut-off rule keeps it stable.
    const float fc = SK_OnePoleFilter::clampCutoff (sampleRate, hz);
    tone.setParameters (SK_BiquadFilter::lowpass, (double) fc / sampleRate, 0.707, 0.0);
}

void SK_SpringyReverb::setModulation (float v) noexcept
{
    mod[0].rate = 1.0f / (1.5f - 0.75f * v);
    mod[1].rate = 1.0f / (1.6f - 0.8f * v);
    depth = v;
}

void SK_SpringyReverb::setLowCut (float hz) noexcept
{
    inputFilter.setCutoff (hz);
}

void SK_SpringyReverb::setFreeze (bool on) noexcept
{
    const float t = on ? 1.0f : 0.0f;
    if (freeze.target != t)
        freeze.target = t;
}

void SK_SpringyReverb::setRandomSeed (juce::int64 seed)
{
    mod[0].setRandomSeed (seed);
    mod[1].setRandomSeed (seed + 1);
}

float SK_SpringyReverb::runCascade (int firstStage, float u) noexcept
{
    const float c = chirp;
    auto* s = stage.data() + firstStage;

    for (int n = 0; n < stagesPerCascade; ++n)
    {
        auto& st = s[n];
        const float y = skFlushTinyOrInvalid (-c * (u + st.y4) - st.x4);
        st.x4 = st.x3; st.x3 = st.x2; st.x2 = st.x1; st.x1 = u;
        st.y4 = st.y3; st.y3 = st.y2; st.y2 = st.y1; st.y1 = y;
        u = y;
    }

    return u;
}

float SK_SpringyReverb::loopAllpassStep (int k, float input) noexcept
{
    auto& ap = loopAllpass[(size_t) k];
    const float w = ap.buffer[(size_t) ap.writeIndex];
    const float v = skFlushDenormal (0.6f * w + input);
    ap.buffer[(size_t) ap.writeIndex] = v;
    ap.writeIndex = ap.writeIndex + 1 < ap.length ? ap.writeIndex + 1 : 0;
    return w - 0.6f * v;
}

float SK_SpringyReverb::loopStep (float dryL, float dryR, float g) noexcept
{
    const float msToSamples = (float) (sampleRate * 0.001);

    const float e = freeze.tick();
    const bool frozen = e != 0.0f;

    x = inputFilter.processHighpass (dryL + dryR) * (1.0f - e) * 0.5f;

    // The kit's random source draws a new target at its own rate (set by Mod)
    // and glides there; without the draws both lines would stay put whatever
    // Mod says.
    const float r1 = mod[0].tick();
    const float r2 = mod[1].tick();
    line1.targetDelay = (line1Ms + skFloorGuard (2.17f * depth * r1)) * msToSamples;
    line2.targetDelay = (line2Ms - skFloorGuard (2.17f * depth * r2)) * msToSamples;

    const float o = sk_exact::tanhf ((frozen ? 1.0f : skFiniteOrZero (g)) * f + x);
    const float chirped = runCascade (0, o);

    const float d1 = SK_SmoothedDelayWrite (line1, chirped, 0.0f);
    const float h1 = (float) highPass.processSample ((double) d1);
    const float t = (1.0f - e) * h1 + e * d1;

    const float a1 = loopAllpassStep (1, loopAllpassStep (0, t));

    const float d2 = SK_SmoothedDelayWrite (line2, a1 + x, 0.0f);
    const float h2 = (float) tone.processSample ((double) d2);
    const float L = (1.0f - e) * h2 + e * d2;

    f = loopAllpassStep (3, loopAllpassStep (2, L));

    return L + t;
}

void SK_SpringyReverb::processSample (float* left, float* right, float g, float wet, int i) noexcept
{
    const float dryL = skFiniteOrZero (left[i]);
    const float dryR = skFiniteOrZero (right[i]);

    const double y = runCascade (stagesPerCascade, loopStep (dryL, dryR, g));

    left[i] = (float) ((double) dryL * (1.0 - wet) + y * wet);
    right[i] = (float) ((double) dryR * (1.0 - wet) + y * wet);
}

void SK_SpringyReverb::runCascadeBlock (int firstStage, float* io, int n) noexcept
{
    // Four stages at once on a skewed front: stage q + 1 takes the block of
    // four samples that stage q finished the step before. The four chains do
    // not wait for each other, so their latencies overlap; every sample sees
    // the operations of runCascade in the same order. A stage's input history
    // is the previous stage's output history; where it is not (never after
    // the same samples went through both), the stage-by-stage form runs.
   #if ! defined(__SSE2__)
    runCascadeBlockByStage (firstStage, io, n);
   #else
    constexpr int front = 4;
    static_assert (stagesPerCascade % front == 0, "whole groups of stages");

    auto* st = stage.data() + firstStage;

    for (int s = 1; s < stagesPerCascade; ++s)
        if (st[s].x1 != st[s - 1].y1 || st[s].x2 != st[s - 1].y2 || st[s].x3 != st[s - 1].y3 || st[s].x4 != st[s - 1].y4)
            return runCascadeBlockByStage (firstStage, io, n);

    float storage[front + 1][4 + maxPiece];
    float* buffer[front + 1];
    for (int q = 0; q <= front; ++q)
        buffer[q] = storage[q];

    std::copy (io, io + n, buffer[0] + 4);
    buffer[0][0] = st[0].x4; buffer[0][1] = st[0].x3; buffer[0][2] = st[0].x2; buffer[0][3] = st[0].x1;

    const float c = chirp;
    const int blocks = n / 4;
    const __m128 nc = _mm_set1_ps (-c);
    const __m128 absMask = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    const __m128 tiny = _mm_set1_ps (1.0e-30f);
    const __m128 largest = _mm_set1_ps (FLT_MAX);

    auto stepBlock = [&] (const float* u, float* y, int j)
    {
        const int i = 4 * j;
        const __m128 in = _mm_loadu_ps (u + 4 + i);
        const __m128 v = _mm_sub_ps (_mm_mul_ps (nc, _mm_add_ps (in, _mm_loadu_ps (y + i))), _mm_loadu_ps (u + i));
        const __m128 a = _mm_and_ps (v, absMask);
        const __m128 keep = _mm_and_ps (_mm_cmpge_ps (a, tiny), _mm_cmple_ps (a, largest));
        _mm_storeu_ps (y + 4 + i, _mm_and_ps (v, keep));
    };

    for (int s0 = 0; s0 < stagesPerCascade; s0 += front)
    {
        for (int q = 0; q < front; ++q)
        {
            const auto& h = st[s0 + q];
            float* y = buffer[q + 1];
            y[0] = h.y4; y[1] = h.y3; y[2] = h.y2; y[3] = h.y1;
        }

        // the skewed front: at step t stage q runs block t - q
        for (int t = 0; t < blocks + front - 1; ++t)
        {
            if (t < blocks)                        stepBlock (buffer[0], buffer[1], t);
            if (t - 1 >= 0 && t - 1 < blocks)      stepBlock (buffer[1], buffer[2], t - 1);
            if (t - 2 >= 0 && t - 2 < blocks)      stepBlock (buffer[2], buffer[3], t - 2);
            if (t - 3 >= 0 && t - 3 < blocks)      stepBlock (buffer[3], buffer[4], t - 3);
        }

        // the samples after the last whole block, stage by stage
        for (int q = 0; q < front; ++q)
            for (int i = 4 * blocks; i < n; ++i)
                buffer[q + 1][4 + i] = skFlushTinyOrInvalid (-c * (buffer[q][4 + i] + buffer[q + 1][i]) - buffer[q][i]);

        for (int q = 0; q < front; ++q)
        {
            auto& h = st[s0 + q];
            const float* u = buffer[q];
            const float* y = buffer[q + 1];
            h.x1 = u[n + 3]; h.x2 = u[n + 2]; h.x3 = u[n + 1]; h.x4 = u[n];
            h.y1 = y[n + 3]; h.y2 = y[n + 2]; h.y3 = y[n + 1]; h.y4 = y[n];
        }

        std::swap (buffer[0], buffer[front]);
    }

    std::copy (buffer[0] + 4, buffer[0] + 4 + n, io);
   #endif
}

void SK_SpringyReverb::runCascadeBlockByStage (int firstStage, float* io, int n) noexcept
{
    // Stage by stage over the piece: a stage's output four samples on only
    // needs the outputs before them, so four samples go through at once with
    // the per-sample operations of runCascade, in the same order.
    float bufferA[4 + maxPiece], bufferB[4 + maxPiece];
    float* u = bufferA;
    float* y = bufferB;
    std::copy (io, io + n, u + 4);

    const float c = chirp;
    const float negC = -c;

    for (int s = 0; s < stagesPerCascade; ++s)
    {
        auto& st = stage[(size_t) (firstStage + s)];
        u[0] = st.x4; u[1] = st.x3; u[2] = st.x2; u[3] = st.x1;
        y[0] = st.y4; y[1] = st.y3; y[2] = st.y2; y[3] = st.y1;

        int i = 0;
       #if defined(__SSE2__)
        const __m128 nc = _mm_set1_ps (negC);
        const __m128 absMask = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
        const __m128 tiny = _mm_set1_ps (1.0e-30f);
        const __m128 largest = _mm_set1_ps (FLT_MAX);

        for (; i + 4 <= n; i += 4)
        {
            const __m128 in = _mm_loadu_ps (u + 4 + i);
            const __m128 v = _mm_sub_ps (_mm_mul_ps (nc, _mm_add_ps (in, _mm_loadu_ps (y + i))), _mm_loadu_ps (u + i));
            const __m128 a = _mm_and_ps (v, absMask);
            const __m128 keep = _mm_and_ps (_mm_cmpge_ps (a, tiny), _mm_cmple_ps (a, largest));
            _mm_storeu_ps (y + 4 + i, _mm_and_ps (v, keep));
        }
       #endif

        for (; i < n; ++i)
            y[4 + i] = skFlushTinyOrInvalid (-c * (u[4 + i] + y[i]) - u[i]);

        st.x1 = u[n + 3]; st.x2 = u[n + 2]; st.x3 = u[n + 1]; st.x4 = u[n];
        st.y1 = y[n + 3]; st.y2 = y[n + 2]; st.y3 = y[n + 1]; st.y4 = y[n];
        std::swap (u, y);
    }

    std::copy (u + 4, u + 4 + n, io);
}

// The loop cascade feeds line 1 only, whose reads lie further back than the
// samples still waiting: those samples go through the cascade together and
// are written before line 1 is read at a delay that would reach them. Every
// sample computes what processSample computes, in the same order.
void SK_SpringyReverb::process (float* left, float* right, float g, float wet, int count) noexcept
{
    if (left == nullptr || right == nullptr)
        return;

    float sum[maxPiece];
    float pendingIn[maxPiece], pendingOut[maxPiece];
    int pending = 0;
    int readIndex = line1.writeIndex;

    auto flush = [&]
    {
        runCascadeBlock (0, pendingIn, pending);

        for (int k = 0; k < pending; ++k)
        {
            float guarded = pendingIn[k] + 1.0f;
            skKeepValue (guarded);
            line1.lastInput = guarded - 1.0f;
            line1.lastOutput = pendingOut[k];
            line1.write (pendingOut[k] * 0.0f + line1.lastInput);
        }

        pending = 0;
        readIndex = line1.writeIndex;
    };

    for (int start = 0; start < count; start += maxPiece)
    {
        const int n = std::min (maxPiece, count - start);
        float* l = left + start;
        float* r = right + start;
        const float msToSamples = (float) (sampleRate * 0.001);

        for (int i = 0; i < n; ++i)
        {
            const float dryL = skFiniteOrZero (l[i]);
            const float dryR = skFiniteOrZero (r[i]);

            const float e = freeze.tick();
            const bool frozen = e != 0.0f;

            x = inputFilter.processHighpass (dryL + dryR) * (1.0f - e) * 0.5f;

            const float r1 = mod[0].tick();
            const float r2 = mod[1].tick();
            line1.targetDelay = (line1Ms + skFloorGuard (2.17f * depth * r1)) * msToSamples;
            line2.targetDelay = (line2Ms - skFloorGuard (2.17f * depth * r2)) * msToSamples;

            const float o = sk_exact::tanhf ((frozen ? 1.0f : skFiniteOrZero (g)) * f + x);

            const float held = line1.smoothedDelay;
            const float d = line1.stepSmoothedDelay();
            float d1;

            if (skFloorGuard (d) == d && d > (float) (pending + 1) && d < (float) (line1.size - maxPiece - 2) && pending < maxPiece)
            {
                d1 = SK_DelayLine::readFractionalAt (line1.buffer.data(), line1.size, readIndex, d);
                pendingIn[pending] = o;
                pendingOut[pending] = d1;
                ++pending;

                if (readIndex >= line1.size || readIndex < 0)
                    readIndex = ((readIndex % line1.size) + line1.size) % line1.size;
                ++readIndex;
            }
            else
            {
                line1.smoothedDelay = held;
                flush();
                d1 = SK_SmoothedDelayWrite (line1, runCascade (0, o), 0.0f);
                readIndex = line1.writeIndex;
            }

            const float h1 = (float) highPass.processSample ((double) d1);
            const float t = (1.0f - e) * h1 + e * d1;

            const float a1 = loopAllpassStep (1, loopAllpassStep (0, t));

            const float d2 = SK_SmoothedDelayWrite (line2, a1 + x, 0.0f);
            const float h2 = (float) tone.processSample ((double) d2);
            const float L = (1.0f - e) * h2 + e * d2;

            f = loopAllpassStep (3, loopAllpassStep (2, L));
            sum[i] = L + t;
        }

        flush();
        runCascadeBlock (stagesPerCascade, sum, n);

        for (int i = 0; i < n; ++i)
        {
            const double y = sum[i];
            const float dryL = skFiniteOrZero (l[i]);
            const float dryR = skFiniteOrZero (r[i]);
            l[i] = (float) ((double) dryL * (1.0 - wet) + y * wet);
            r[i] = (float) ((double) dryR * (1.0 - wet) + y * wet);
        }
    }
}
