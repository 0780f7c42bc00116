#include "SK_SpringyReverb.h"
#include "SK_Denormals.h"
#include "SK_FloorGuard.h"
#include "SK_OnePoleFilter.h"
#include "SK_ExactTanh.h"
#include "SK_ExactTanhLanes.h"
#include "SK_FastSaturatingOnePoleLanes.h"
#include "SK_SimdClones.h"
#include "SK_SmoothedDelayWrite.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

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

namespace
{
// The input filter's high-pass step given tanh of its input: the filter's own
// step with its saturation, tanh(y0) / y0, as one rational in y0^2 (within
// float rounding of the exact step, on a chain a third as long; this chain
// runs sample by sample through the whole loop). G is 1 / (g + 1).
inline float inputHighpass (float in, float saturated, float g, float G, float& state) noexcept
{
    __m128 s = _mm_set_ss (state);
    const __m128 y = SK_FastSaturatingOnePoleLanes::processLowpassShaped (_mm_set_ss (saturated), _mm_set_ss (g), _mm_set_ss (G), s);
    state = _mm_cvtss_f32 (s);
    return in - _mm_cvtss_f32 (y);
}

inline float reciprocalGain (float g) noexcept
{
    return _mm_cvtss_f32 (SK_FastSaturatingOnePoleLanes::reciprocalGains (_mm_set_ss (g)));
}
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

    const float in = dryL + dryR;
    x = inputHighpass (in, SK_SaturatingOnePole::saturateInput (in), inputFilter.g, reciprocalGain (inputFilter.g), inputFilter.state)
        * (1.0f - e) * 0.5f;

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

namespace
{
#pragma GCC diagnostic ignored "-Wpsabi"
typedef float PairVector __attribute__ ((vector_size (32), may_alias));
typedef unsigned PairBits __attribute__ ((vector_size (32), may_alias));
typedef int PairInts __attribute__ ((vector_size (32), may_alias));
typedef float BlockVector __attribute__ ((vector_size (16), may_alias));

constexpr int stagePairs = SK_SpringyReverb::stagesPerCascade / 2;
static_assert (SK_SpringyReverb::stagesPerCascade % 2 == 0, "whole pairs of stages");

inline PairVector& pairAt (float* p) noexcept { return *reinterpret_cast<PairVector*> (p); }
inline BlockVector& blockAt (float* p) noexcept { return *reinterpret_cast<BlockVector*> (p); }

// skFlushTinyOrInvalid on eight lanes, on the bit patterns: a magnitude below
// that of 1e-30 or above FLT_MAX's (Inf and NaN) gives 0, with one compare
// against `limit` (outsideLimit(), held in a register).
constexpr unsigned tinyBits = 0x0da24260u;    // 1e-30f
constexpr unsigned largestBits = 0x7f7fffffu; // FLT_MAX

int outsideLimit() noexcept
{
    return (int) (0x80000000u + (largestBits - tinyBits));
}

[[gnu::always_inline]] inline PairVector flushPair (PairVector v, PairInts limit) noexcept
{
    const PairBits shifted = ((PairBits) v & 0x7fffffffu) + (0x80000000u - tinyBits);
    return (PairVector) ((PairBits) v & ~(PairBits) ((PairInts) shifted > limit));
}

// The cascade on whole blocks of four samples. A stage's output four samples
// on needs only the outputs before them, so a block of four goes through a
// stage as one vector, with runCascade's operations in the same order. Two
// stages share an eight-lane vector: the second runs one block behind the
// first and takes the block the first finished the step before. Pair k runs
// two steps behind pair k - 1, whose last output it reads before that is
// overwritten (the pairs step from the last to the first), so every pair in
// a step is independent of the others.
//
// Every pair runs the same step. At its first step the second stage has no
// block -1 to run, and at its last the first stage has no block left: the
// half that has nothing to do is put back as it was after the step. Slot 0
// holds the cascade's input block, so the first pair reads like the others.
// Two cascades with runs of the same length (the loop's and the output's)
// sweep together: their steps are independent, so they share the sweep's
// bookkeeping and overlap.
template <size_t chains>
[[gnu::always_inline]] inline void sweepStretchedPairs (SK_StretchedAllpassState* const* st, float* const* io, float c, int blocks, int outside) noexcept
{
    const PairInts limit = outside - PairInts {};
    alignas (32) float out[chains][stagePairs + 1][8];   // pair k in slot k + 1: outputs of its last block, first stage then second
    alignas (32) float in[chains][stagePairs + 1][8];    // inputs of the last block

    for (size_t ch = 0; ch < chains; ++ch)
    {
        for (int k = 0; k < stagePairs; ++k)
        {
            std::memcpy (out[ch][k + 1], &st[ch][2 * k].y4, 4 * sizeof (float));
            std::memcpy (out[ch][k + 1] + 4, &st[ch][2 * k + 1].y4, 4 * sizeof (float));
            std::memcpy (in[ch][k + 1], &st[ch][2 * k].x4, 4 * sizeof (float));
            std::memcpy (in[ch][k + 1] + 4, &st[ch][2 * k + 1].x4, 4 * sizeof (float));
        }

        std::memset (out[ch][0], 0, sizeof (out[ch][0]));
    }

    const PairVector nc = -c + PairVector {};
    const int lastStep = blocks + 2 * (stagePairs - 1);

    for (int t = 0; t <= lastStep; ++t)
    {
        // pair k runs block j = t - 2k of its first stage, for 0 <= j <= blocks
        const int kFirst = std::min (stagePairs - 1, t / 2);
        const int kLast = std::max (0, (t - blocks + 1) / 2);
        const int starting = (t % 2 == 0 && t / 2 < stagePairs) ? t / 2 + 1 : -1;
        const int ending = (t >= blocks && (t - blocks) % 2 == 0 && (t - blocks) / 2 < stagePairs) ? (t - blocks) / 2 + 1 : -1;
        BlockVector keptHigh[chains][2] {}, keptLow[chains][2] {};

        for (size_t ch = 0; ch < chains; ++ch)
        {
            if (t < blocks)
                blockAt (out[ch][0] + 4) = blockAt (io[ch] + 4 * t);

            if (starting > 0)
            {
                keptHigh[ch][0] = blockAt (out[ch][starting] + 4);
                keptHigh[ch][1] = blockAt (in[ch][starting] + 4);
            }

            if (ending > 0)
            {
                keptLow[ch][0] = blockAt (out[ch][ending]);
                keptLow[ch][1] = blockAt (in[ch][ending]);
            }
        }

        for (int k = kFirst + 1; k > kLast; --k)
            for (size_t ch = 0; ch < chains; ++ch)
            {
                PairVector& o = pairAt (out[ch][k]);
                PairVector& x = pairAt (in[ch][k]);
                const PairVector v = __builtin_shufflevector (blockAt (out[ch][k - 1] + 4), blockAt (out[ch][k]), 0, 1, 2, 3, 4, 5, 6, 7);
                o = flushPair (nc * (v + o) - x, limit);
                x = v;
            }

        const int j = t - 2 * (stagePairs - 1);

        for (size_t ch = 0; ch < chains; ++ch)
        {
            if (starting > 0)
            {
                blockAt (out[ch][starting] + 4) = keptHigh[ch][0];
                blockAt (in[ch][starting] + 4) = keptHigh[ch][1];
            }

            if (ending > 0)
            {
                blockAt (out[ch][ending]) = keptLow[ch][0];
                blockAt (in[ch][ending]) = keptLow[ch][1];
            }

            if (j > 0)
                blockAt (io[ch] + 4 * (j - 1)) = blockAt (out[ch][stagePairs] + 4);
        }
    }

    for (size_t ch = 0; ch < chains; ++ch)
        for (int k = 0; k < stagePairs; ++k)
        {
            std::memcpy (&st[ch][2 * k].y4, out[ch][k + 1], 4 * sizeof (float));
            std::memcpy (&st[ch][2 * k + 1].y4, out[ch][k + 1] + 4, 4 * sizeof (float));
            std::memcpy (&st[ch][2 * k].x4, in[ch][k + 1], 4 * sizeof (float));
            std::memcpy (&st[ch][2 * k + 1].x4, in[ch][k + 1] + 4, 4 * sizeof (float));
        }
}

// The flush's limit comes in as an argument: as a known constant the
// compiler would turn its one compare into two.
SK_SIMD_CLONES_EXACT void runStretchedPairs (SK_StretchedAllpassState* st, float* io, float c, int blocks, int outside) noexcept
{
    sweepStretchedPairs<1> (&st, &io, c, blocks, outside);
}

SK_SIMD_CLONES_EXACT void runStretchedPairsTwice (SK_StretchedAllpassState* stA, float* ioA, SK_StretchedAllpassState* stB, float* ioB,
                                                 float c, int blocks, int outside) noexcept
{
    SK_StretchedAllpassState* const st[] { stA, stB };
    float* const io[] { ioA, ioB };
    sweepStretchedPairs<2> (st, io, c, blocks, outside);
}
}

void SK_SpringyReverb::runBothCascadeBlocks (float* loopIo, float* outputIo, int n) noexcept
{
    const int blocks = n / 4;

    if (blocks > 0)
        runStretchedPairsTwice (stage.data(), loopIo, stage.data() + stagesPerCascade, outputIo, chirp, blocks, outsideLimit());

    for (int i = 4 * blocks; i < n; ++i)
    {
        loopIo[i] = runCascade (0, loopIo[i]);
        outputIo[i] = runCascade (stagesPerCascade, outputIo[i]);
    }
}

void SK_SpringyReverb::runCascadeBlock (int firstStage, float* io, int n) noexcept
{
    const int blocks = n / 4;

    if (blocks > 0)
        runStretchedPairs (stage.data() + firstStage, io, chirp, blocks, outsideLimit());

    // the samples after the last whole block, one at a time
    for (int i = 4 * blocks; i < n; ++i)
        io[i] = runCascade (firstStage, io[i]);
}

// The loop cascade feeds line 1 only, whose reads lie further back than the
// samples still waiting: those samples go through the cascade together and
// are written before line 1 is read at a delay that would reach them. Every
// sample computes what processSample computes, in the same order.
SK_SIMD_CLONES_EXACT void SK_SpringyReverb::process (float* left, float* right, float g, float wet, int count) noexcept
{
    if (left == nullptr || right == nullptr)
        return;

    float sum[maxPiece];
    float pendingIn[maxPiece], pendingOut[maxPiece];
    int pending = 0;
    int readIndex = line1.writeIndex;

    // The pending samples hold the loop tanh's argument: the tanh runs here,
    // four samples at a time (the same bits as the scalar one). With the
    // output cascade's input of as many samples, both cascades run together.
    auto flush = [&] (float* output)
    {
        int j = 0;
        for (; j + 4 <= pending; j += 4)
            _mm_storeu_ps (pendingIn + j, sk_exact::tanhf4 (_mm_loadu_ps (pendingIn + j)));
        for (; j < pending; ++j)
            pendingIn[j] = sk_exact::tanhf (pendingIn[j]);

        if (output != nullptr)
            runBothCascadeBlocks (pendingIn, output, pending);
        else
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

        // the input filter's saturation depends on the input alone: four samples at a time ahead of the loop
        float saturated[maxPiece];
        {
            int i = 0;
            for (; i + 4 <= n; i += 4)
            {
                alignas (16) float in[4];
                for (int k = 0; k < 4; ++k)
                    in[k] = skFiniteOrZero (l[i + k]) + skFiniteOrZero (r[i + k]);
                _mm_storeu_ps (saturated + i, sk_exact::tanhf4 (_mm_load_ps (in)));
            }
            for (; i < n; ++i)
                saturated[i] = SK_SaturatingOnePole::saturateInput (skFiniteOrZero (l[i]) + skFiniteOrZero (r[i]));
        }

        SK_SmoothedDelayWriteRun run2 (line2);
        const float inputG = inputFilter.g;
        const float inputReciprocal = reciprocalGain (inputG);
        float inputState = inputFilter.state;

        for (int i = 0; i < n; ++i)
        {
            const float dryL = skFiniteOrZero (l[i]);
            const float dryR = skFiniteOrZero (r[i]);

            const float e = freeze.tick();
            const bool frozen = e != 0.0f;

            x = inputHighpass (dryL + dryR, saturated[i], inputG, inputReciprocal, inputState) * (1.0f - e) * 0.5f;

            const float r1 = mod[0].tick();
            const float r2 = mod[1].tick();
            line1.targetDelay = (line1Ms + skFloorGuard (2.17f * depth * r1)) * msToSamples;
            run2.target = (line2Ms - skFloorGuard (2.17f * depth * r2)) * msToSamples;

            const float loopIn = (frozen ? 1.0f : skFiniteOrZero (g)) * f + x;

            const float held = line1.smoothedDelay;
            const float d = line1.stepSmoothedDelay();
            float d1;

            if (skFloorGuard (d) == d && d > (float) (pending + 1) && d < (float) (line1.size - maxPiece - 2) && pending < maxPiece)
            {
                d1 = SK_DelayLine::readFractionalAt (line1.buffer.data(), line1.size, readIndex, d);
                pendingIn[pending] = loopIn;
                pendingOut[pending] = d1;
                ++pending;

                if (readIndex >= line1.size || readIndex < 0)
                    readIndex = ((readIndex % line1.size) + line1.size) % line1.size;
                ++readIndex;
            }
            else
            {
                line1.smoothedDelay = held;
                flush (nullptr);
                d1 = SK_SmoothedDelayWrite (line1, runCascade (0, sk_exact::tanhf (loopIn)), 0.0f);
                readIndex = line1.writeIndex;
            }

            const float h1 = (float) highPass.processSample ((double) d1);
            const float t = (1.0f - e) * h1 + e * d1;

            const float a1 = loopAllpassStep (1, loopAllpassStep (0, t));

            const float d2 = run2.process (a1 + x, 0.0f);
            const float h2 = (float) tone.processSample ((double) d2);
            const float L = (1.0f - e) * h2 + e * d2;

            f = loopAllpassStep (3, loopAllpassStep (2, L));
            sum[i] = L + t;
        }

        run2.store();
        inputFilter.state = inputState;

        if (pending == n)
        {
            flush (sum);
        }
        else
        {
            flush (nullptr);
            runCascadeBlock (stagesPerCascade, sum, n);
        }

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
