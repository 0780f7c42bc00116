/*
 * Turns a stereo input into a reverb tail: the channels are summed, low cut, smeared by a chain of
 * all-passes and fed to two tanks whose delay lines feed each other through a damping filter and a
 * decay gain. runTank does this for one sample; processBlock prefers runChunk, which does the same
 * work stage by stage, and falls back to processSample when canRunChunk refuses. Both routes
 * advance the same lines, filters, oscillators and freeze glide, so they can alternate between
 * chunks. setSampleRate puts several settings back to defaults, so it belongs before the setters.
 * Decay and mix modulation act only through processFrame.
 */
#include "SK_PlateReverb.h"
#include "SK_AllpassBlock.h"
#include "SK_PlateMidPair.h"
#include "SK_Denormals.h"
#include "SK_FloorGuard.h"
#include "SK_OnePoleFilter.h"
#include "SK_PlateTankReads.h"
#include "SK_FastSaturatingOnePoleLanes.h"
#include "SK_PlateFilterLanes.h"
#include "SK_SaturatingOnePoleLanes.h"
#include "SK_SimdClones.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// Changes the speed without touching the phase, so the sine carries on from where it was. The
// increment is in table entries per sample and is worked out from lfo.sampleRate, so the rate has
// to be set first.
void setOscillator (sonderik::SK_QuadratureOsc& lfo, float hz) noexcept
{
    lfo.frequency = hz;
    lfo.increment = (float) (lfo.tableSize * (double) hz / lfo.sampleRate);
}

float plainAllpass (SK_SimpleDelay& ap, float x, int delay, float g) noexcept
{
    return ap.processAllpassAt (x, (float) delay, g);
}

#if defined(__SSE2__)
// SK_PlateTankReads::sines for both of Plate 1's oscillators over a run of
// at most 64 steps: the same operations and bits. When neither phase can
// reach its table's end in the run (each float step rounds up by at most
// 2^-24 of the phase, far inside the margin), both phases go in one loop
// and the table reads, which share no state, go four at a time as two pairs
// of doubles. Otherwise each takes the shared form.
struct SineRuns
{
    // Length of the phase arrays on run's stack; a longer run goes to the shared form.
    static constexpr int most = 64;

    // The factor 1.001 and the extra entry are the margin for rounding. From phase 100, 64 steps
    // of 0.01 give 100.64 * 1.001 + 1, about 101.74, so the table must be longer than that. A NaN
    // phase or step fails the comparisons and so also picks the shared form.
    static bool staysInside (const sonderik::SK_QuadratureOsc& lfo, int n) noexcept
    {
        const double size = (double) lfo.tableSize, step = lfo.increment, p = lfo.phase;
        return step >= 0.0 && p >= 0.0 && (p + (double) n * step) * 1.001 + 1.0 < size;
    }

    // out[i] = interpolateLinear (table, size, phases[i]) through the floor guard,
    // for phases inside the table (only the next index wraps)
    [[gnu::always_inline]] static inline void read (const double* table, int tableSize, const float* phases, float* out, int n) noexcept
    {
        const __m128 guardAt = _mm_set1_ps (SK_PlateTankReads::floorGuardThreshold());
        const __m128d one = _mm_set1_pd (1.0);
        int i = 0;

        // four at a time: two pairs of doubles
        for (; i + 4 <= n; i += 4)
        {
            const __m128 ph = _mm_loadu_ps (phases + i);
            // Truncation equals floor here because the phases are never negative.
            const __m128i whole = _mm_cvttps_epi32 (ph);
            alignas (16) int w[4];
            _mm_store_si128 ((__m128i*) w, whole);
            __m128d v[2];

            for (int h = 0; h < 2; ++h)
            {
                const int w0 = w[2 * h], w1 = w[2 * h + 1];
                // Only the following entry can run off the end: at the last whole index it wraps
                // to entry 0.
                const int f0 = w0 + 1 < tableSize ? w0 + 1 : 0, f1 = w1 + 1 < tableSize ? w1 + 1 : 0;
                // The upper pair of phases is moved down before widening to double; 0xee does the
                // same for their whole parts. The difference is the fraction t between the two
                // table entries.
                const __m128d t = _mm_sub_pd (_mm_cvtps_pd (h == 0 ? ph : _mm_movehl_ps (ph, ph)),
                                              _mm_cvtepi32_pd (h == 0 ? whole : _mm_shuffle_epi32 (whole, 0xee)));
                const __m128d a = _mm_loadh_pd (_mm_load_sd (table + w0), table + w1);
                const __m128d b = _mm_loadh_pd (_mm_load_sd (table + f0), table + f1);
                v[h] = _mm_add_pd (_mm_mul_pd (_mm_sub_pd (one, t), a), _mm_mul_pd (t, b));
            }

            const __m128 y = _mm_movelh_ps (_mm_cvtpd_ps (v[0]), _mm_cvtpd_ps (v[1]));
            // Lanes at or below the threshold are masked to zero. A NaN compares false and passes
            // through, just as in the scalar tail below.
            _mm_storeu_ps (out + i, _mm_andnot_ps (_mm_cmple_ps (y, guardAt), y));
        }

        for (; i < n; ++i)
        {
            const int whole = (int) phases[i];
            const int following = whole + 1 < tableSize ? whole + 1 : 0;
            const double t = (double) phases[i] - whole;
            const float v = (float) ((1.0 - t) * table[whole] + t * table[following]);
            out[i] = v <= SK_PlateTankReads::floorGuardThreshold() ? 0.0f : v;
        }
    }

    [[gnu::always_inline]] static inline void run (sonderik::SK_QuadratureOsc& first, sonderik::SK_QuadratureOsc& second, float* outFirst,
                                                   float* outSecond, int n) noexcept
    {
        // The check covers both oscillators before either one moves, so the shared form starts
        // from untouched phases. It also takes an empty run, which keeps outFirst[n - 1] below
        // from indexing before the array.
        if (n <= 0 || n > most || ! staysInside (first, n) || ! staysInside (second, n))
        {
            SK_PlateTankReads::sines (first, outFirst, n);
            SK_PlateTankReads::sines (second, outSecond, n);
            return;
        }

        alignas (32) float phasesFirst[most], phasesSecond[most];
        float p = first.phase, q = second.phase;
        const float stepP = first.increment, stepQ = second.increment;

        // The phase is built up by repeated addition, not as p + i * step, because the two round
        // differently and the result has to match stepping one sample at a time.
        for (int i = 0; i < n; ++i)
        {
            phasesFirst[i] = p;
            phasesSecond[i] = q;
            p += stepP;
            q += stepQ;
        }

        read (first.getTable (sonderik::SK_QuadratureOsc::sine), first.tableSize, phasesFirst, outFirst, n);
        read (second.getTable (sonderik::SK_QuadratureOsc::sine), second.tableSize, phasesSecond, outSecond, n);

        // Leaves the oscillators as if stepped n times, sineOut included, so a following
        // per-sample stretch continues seamlessly.
        first.phase = p;
        second.phase = q;
        first.sineOut = (double) outFirst[n - 1];
        second.sineOut = (double) outSecond[n - 1];
    }
};
#endif

#if defined(__SSE2__)
// SK_FastSaturatingOnePoleLanes::tanh4 on eight values, lane by lane the
// same operations (the callers never fuse a multiply with an add): one AVX
// register in the clones built for AVX2, two SSE halves in the baseline.
#if defined(__GNUC__) && ! defined(__clang__)
typedef float SK_PlateEight __attribute__ ((vector_size (32)));

// Works in whole eights: n = 20 reads and writes 24 floats, so both arrays need room up to the
// next multiple of eight and the input padding must hold defined values. The memcpy calls let the
// pointers be unaligned.
[[gnu::always_inline]] inline void tanhRun (const float* x, float* out, int n) noexcept
{
    // Beyond 9 the true tanh differs from 1 by only about 3e-8, so clamping there loses nothing
    // audible and keeps the polynomials in their useful range.
    const SK_PlateEight low = SK_PlateEight {} - 9.0f, high = SK_PlateEight {} + 9.0f;

    for (int i = 0; i < n; i += 8)
    {
        SK_PlateEight c;
        std::memcpy (&c, x + i, sizeof (c));
        c = c > low ? c : low;   // maxps: NaN gives -9
        c = c < high ? c : high;
        const SK_PlateEight z = c * c;
        const SK_PlateEight z2 = z * z;
        const SK_PlateEight z4 = z2 * z2;
        // The result is c * p(z) / q(z) with z = c * c, which makes it odd in c. Terms are paired
        // so that they can be computed side by side; regrouping them would change the rounding and
        // break the match with tanh4.
        const SK_PlateEight p01 = (z * 6.37261928875436e-04f) + 4.89352455891786e-03f;
        const SK_PlateEight p23 = (z * 5.12229709037114e-08f) + 1.48572235717979e-05f;
        const SK_PlateEight p45 = (z * 2.00018790482477e-13f) + -8.60467152213735e-11f;
        const SK_PlateEight p46 = (z2 * -2.76076847742355e-16f) + p45;
        const SK_PlateEight p = (z4 * p46) + ((z2 * p23) + p01);
        const SK_PlateEight q = (z2 * ((z * 1.19825839466702e-06f) + 1.18534705686654e-04f)) + ((z * 2.26843463243900e-03f) + 4.89352518554385e-03f);
        const SK_PlateEight y = (c * p) / q;
        std::memcpy (out + i, &y, sizeof (y));
    }
}
#else
// Works in whole fours, so n = 10 touches 12 floats; callers that pad to eights are covered as
// well.
[[gnu::always_inline]] inline void tanhRun (const float* x, float* out, int n) noexcept
{
    for (int i = 0; i < n; i += 4)
        _mm_storeu_ps (out + i, SK_FastSaturatingOnePoleLanes::tanh4 (_mm_loadu_ps (x + i)));
}
#endif

// Per-sample arrays passed between runLeanFront and leanFrontLoop. Line A is the right line and B
// the left. The sums, their tanh and the target delays in samples go in; ys comes out with four
// floats per sample (low cut lowpass, A's tone, B's tone, a spare lane) and must be 16-byte
// aligned. opens is one minus the freeze amount held in frozen.
struct LeanFront
{
    const float* sums;
    const float* shapedSums;
    const float* targetsA;
    const float* targetsB;
    float* ys;
    float* opens;
    float* frozen;
};

// The loop of SK_PlateTankReads::run for Plate 1's lines when their write
// positions lie in [0, size] and every glide and target is positive: the
// floor guards then pass every glide unchanged and the positions wrap by one
// compare, so the loop drops them, and a settled freeze leaves the two loop
// gains fixed. Every value keeps the shared loop's operations and bits; its
// inputs (sums and targets) are worked out before.
template <bool settledFreeze>
[[gnu::always_inline]] inline void leanFrontLoop (int n, SK_DelayLine& a, SK_DelayLine& b, float gainA, float gainB, SK_SmoothedGain& freeze,
                                                  const SK_PlateFilterLanes::Coefficients& filters, __m128& state, const LeanFront& io) noexcept
{
    const float* const dataA = a.buffer.data();
    const float* const dataB = b.buffer.data();
    const int sizeA = a.size, sizeB = b.size;
    const float sizeAF = (float) sizeA, sizeBF = (float) sizeB;
    // These positions advance only in locals, standing in for writes that have not happened yet.
    // The lines' own writeIndex stays put, because runChunk stores the samples afterwards.
    int wA = a.writeIndex, wB = b.writeIndex;

    float e = freeze.value;
    const float eTarget = freeze.target, eComplement = freeze.complement, eCoefficient = freeze.coefficient;

    float glideA = a.smoothedDelay, glideB = b.smoothedDelay;
    const float cA = a.smoothCoefficient, kA = a.smoothComplement;
    const float cB = b.smoothCoefficient, kB = b.smoothComplement;

    // the read of SK_PlateTankReads::run at a position in [0, size]; the
    // whole numbers become floats through the vector conversion, which
    // writes its whole register (the scalar one waits for whatever its
    // register held last, which may be the filters' state)
    auto toFloat = [] (int i) noexcept { return _mm_cvtss_f32 (_mm_cvtepi32_ps (_mm_cvtsi32_si128 (i))); };
    auto read = [toFloat] (const float* data, int size, float sizeF, int w, float delay) noexcept
    {
        // Position p lies between slots whole - 1 and whole. With w = 10 and a delay of 2.25, p is
        // 7.75, giving 0.25 * data[6] + 0.75 * data[7]. Adding the size can land exactly on size,
        // which is why i1 wraps to 0 there and i0 wraps to the last slot when whole is 0.
        float p = toFloat (w) - delay;
        if (p < 0.0f) p += sizeF;
        const int whole = (int) p;
        const float f = p - toFloat (whole);
        const int i0 = whole > 0 ? whole - 1 : size - 1;
        const int i1 = whole < size ? whole : 0;
        return (1.0f - f) * data[i0] + f * data[i1];
    };

    float open = 1.0f - e;
    // Freeze slides each loop gain from its decay gain to 1: a gain of 0.5 becomes 0.75 at half
    // freeze and 1 when fully frozen, so the tail stops fading.
    float loopA = open * gainA + e, loopB = open * gainB + e;

    // The reads and loop gains of sample i, as the tone filters' inputs.
    auto readAt = [&] (int i, float& inA, float& inB) noexcept
    {
        if constexpr (! settledFreeze)
        {
            e = skFlushTinyOrInvalid (eTarget * eComplement + e * eCoefficient);
            open = 1.0f - e;
            loopA = open * gainA + e;
            loopB = open * gainB + e;
            io.opens[i] = open;
            io.frozen[i] = e;
        }

        glideA = cA * glideA + kA * io.targetsA[i];
        const float rA = read (dataA, sizeA, sizeAF, wA, glideA);

        glideB = cB * glideB + kB * io.targetsB[i];
        // B's position moves before its read and A's after it. That mirrors runTank, where the
        // left line is read after the sample's write and the right line before it; swapping either
        // shifts that line by one sample.
        wB = wB >= sizeB ? 1 : wB + 1;
        const float rB = read (dataB, sizeB, sizeBF, wB, glideB);

        inA = loopA * rA;
        inB = loopB * rB;
        wA = wA >= sizeA ? 1 : wA + 1;
    };

    // Eight samples at a time, pipelined: the recursion of one eight runs
    // beside the reads of the next, whose input shaping then goes as eight
    // lanes. Every value keeps the per-sample order of its own chain.
    constexpr int sub = 8;
    alignas (32) float xA[2][sub] {}, xB[2][sub] {}, shapedA[2][sub], shapedB[2][sub];

    auto shape = [&] (int slot, int m) noexcept
    {
        // tanhRun takes a full eight, so slots past m, which may still hold values from an earlier
        // eight, are zeroed. Their results are not read.
        for (int j = m; j < sub; ++j)
            xA[slot][j] = xB[slot][j] = 0.0f;

        tanhRun (xA[slot], shapedA[slot], sub);
        tanhRun (xB[slot], shapedB[slot], sub);
    };

    {
        // Primes the pipeline: the first eight must be read and shaped before the recursion can
        // start on it.
        const int m = std::min (sub, n);

        for (int j = 0; j < m; ++j)
            readAt (j, xA[0][j], xB[0][j]);

        shape (0, m);
    }

    // For n = 20 the primer reads samples 0 to 7. The first pass filters those while reading 8 to
    // 15, the second filters 8 to 15 while reading 16 to 19, and the third filters 16 to 19 with
    // nothing left to read. The two slots swap roles on each pass. Reading ahead is possible
    // because the reads do not depend on the filters and the lines are not written during the
    // loop.
    for (int start = 0, slot = 0; start < n; start += sub, slot ^= 1)
    {
        const int m = std::min (sub, n - start);
        const int nextM = std::max (0, std::min (sub, n - start - sub));

        for (int j = 0; j < m; ++j)
        {
            if (j < nextM)
                readAt (start + sub + j, xA[slot ^ 1][j], xB[slot ^ 1][j]);

            // The lane order (low cut, line A's damping, line B's damping, spare) has to match the
            // order in which runLeanFront packs the coefficients and state.
            const __m128 shaped = _mm_setr_ps (io.shapedSums[start + j], shapedA[slot][j], shapedB[slot][j], 0.0f);
            _mm_store_ps (io.ys + 4 * (start + j), SK_PlateFilterLanes::processLowpassShaped<true> (shaped, filters, state));
        }

        if (nextM > 0)
            shape (slot ^ 1, nextM);
    }

    // With a settled freeze readAt skips these two arrays, so they are filled here with the
    // constant values.
    if constexpr (settledFreeze)
    {
        std::fill (io.opens, io.opens + n, open);
        std::fill (io.frozen, io.frozen + n, e);
    }

    freeze.value = e;
    a.smoothedDelay = glideA;
    b.smoothedDelay = glideB;
}
#endif
}

SK_PlateReverb::SK_PlateReverb()
{
    sizeForRate (44100.0, 350);
}

// Rebuilds everything whose length depends on the rate. The damping cutoff and both oscillator
// speeds go back to defaults here while modDepth is left alone, so setTone and setModulation need
// calling again after a rate change.
void SK_PlateReverb::sizeForRate (double fs, int lineMs)
{
    sampleRate = fs;
    // Truncates to whole samples, so a delay can come out up to one sample short.
    auto samples = [fs] (float ms) { return (int) ((double) ms * fs * 0.001); };

    for (size_t k = 0; k < inputAllpasses.size(); ++k)
    {
        inputSamples[k] = samples (inputDelayMs[k]);
        // The input stages all get a 15 ms buffer, 661 samples at 44.1 kHz, whatever their own
        // delay. Stage 0 needs the spare length, since its delay sways with the oscillator.
        inputAllpasses[k].setLength ((int) (fs * 15.0 * 0.001));
    }

    // Stage 0 reads through the gliding position; with no glide it would sit
    // at the full 15 ms buffer and the Mod control would do nothing there.
    // 1 ms follows the LFO closely without zipper noise.
    inputAllpasses[0].setSmoothingTime (1.0f, fs);
    inputAllpasses[0].smoothedDelay = (float) inputSamples[0];

    for (size_t k = 0; k < 2; ++k)
    {
        leftTankSamples[k] = samples (leftTankDelayMs[k]);
        rightTankSamples[k] = samples (rightTankDelayMs[k]);
        leftTankAllpasses[k].setLength (leftTankSamples[k]);
        rightTankAllpasses[k].setLength (rightTankSamples[k]);
    }

    for (auto* line : { &lineL, &lineR })
    {
        line->prepare (fs, lineMs);
    }

    lineL.targetDelay = (float) ((double) leftLineMs * fs * 0.001);
    lineR.targetDelay = (float) ((double) rightLineMs * fs * 0.001);

    for (auto* d : { &dampR, &dampL })
    {
        d->sampleRate = fs;
        d->setCutoff (14000.0f);
    }

    for (auto* lfo : { &lfo1, &lfo2 })
    {
        lfo->setSampleRate (fs);
    }

    // Comes after the loop above because the increments divide by the oscillators' sample rate.
    setOscillator (lfo1, 0.5f);
    setOscillator (lfo2, 0.7f);
}

// Rejects zero, negative and NaN rates and keeps the old setup. Buffers are resized only when the
// rate really changes, but the low cut, the mid filters, the freeze and the two modulations start
// afresh on every call, so a mid gain set earlier returns to 0 dB.
void SK_PlateReverb::setSampleRate (double fs)
{
    if (! (fs > 0.0))
        return;

    if (fs != sampleRate)
        sizeForRate (fs, 250);

    lowCut.sampleRate = fs;
    lowCut.setCutoff (20.0f);

    // The peak's frequency is given as a fraction of the rate: 1500 / 48000 = 0.03125.
    for (auto* mid : { &midL, &midR })
        mid->setParameters (SK_BiquadFilter::peak, 1500.0 / fs, 0.618, 0.0);

    freeze.setTimeAndStart (0.001f, fs, 0.0f);

    for (auto* m : { &decayModulation, &mixModulation })
    {
        m->setTime (0.001f, fs);
        m->value = 0.0f;
    }
}

// Depth 0 takes the oscillators out of the delay times, leaving the lines and input stage 0
// heading for fixed delays. Only the freeze target is cleared, so a running freeze glides open
// instead of jumping.
void SK_PlateReverb::setFixedVoicing() noexcept
{
    setModulation (0.0f);

    for (auto* mid : { &midL, &midR })
        mid->setParameters (SK_BiquadFilter::peak, 1500.0 / sampleRate, 0.618034, 0.0);

    freeze.target = 0.0f;
}

// A non-finite value is ignored and the last good target stays. The value is picked up by
// processFrame alone; processSample and processBlock use the plain decay gains.
void SK_PlateReverb::setDecayModulation (float m) noexcept
{
    if (std::isfinite (m) && m != decayModulation.target)
        decayModulation.target = m;
}

void SK_PlateReverb::setMixModulation (float m) noexcept
{
    if (std::isfinite (m) && m != mixModulation.target)
        mixModulation.target = m;
}

// One control sets both speed and depth: x = 0.5 gives 0.75 Hz and 1.35 Hz at half depth.
// canRunChunk accepts only depths from 0 to 1; outside that range processBlock goes sample by
// sample.
void SK_PlateReverb::setModulation (float x) noexcept
{
    setOscillator (lfo1, 0.5f + 0.5f * x);
    setOscillator (lfo2, 0.7f + 1.3f * x);
    modDepth = x;
}

void SK_PlateReverb::setMidGain (float db) noexcept
{
    for (auto* mid : { &midL, &midR })
        mid->setParameters (SK_BiquadFilter::peak, 1500.0 / sampleRate, 0.618, (double) db);
}

void SK_PlateReverb::setTone (float hz) noexcept
{
    dampR.setCutoff (hz);
    dampL.setCutoff (hz);
}

void SK_PlateReverb::setLowCut (float hz) noexcept
{
    lowCut.setCutoff (hz);
}

// Sets only the target. The glide in runTank, or in the chunk front, then closes the input and
// raises the loop gains to 1 together.
void SK_PlateReverb::setFreeze (bool on) noexcept
{
    const float t = on ? 1.0f : 0.0f;
    if (freeze.target != t)
        freeze.target = t;
}

// Silences the stored audio but keeps filter states, write positions, delay glides and oscillator
// phases, so the movement carries on. restart goes further and puts those back as well.
void SK_PlateReverb::reset() noexcept
{
    for (auto& ap : inputAllpasses)
        std::fill (ap.buffer.begin(), ap.buffer.end(), 0.0f);

    for (auto* group : { &leftTankAllpasses, &rightTankAllpasses })
        for (auto& ap : *group)
            std::fill (ap.buffer.begin(), ap.buffer.end(), 0.0f);

    for (auto* line : { &lineL, &lineR })
    {
        std::fill (line->buffer.begin(), line->buffer.end(), 0.0f);
        line->lastInput = 0.0f;
    }
}

void SK_PlateReverb::restart() noexcept
{
    for (auto& ap : inputAllpasses)
        ap.clear();

    inputAllpasses[0].smoothedDelay = (float) inputSamples[0];

    for (auto* group : { &leftTankAllpasses, &rightTankAllpasses })
        for (auto& ap : *group)
            ap.clear();

    for (auto* line : { &lineL, &lineR })
    {
        line->clear();
        line->writeIndex = 0;
        // The line glides start from zero and climb to their targets. Until they have passed n + 4
        // samples canRunChunk refuses, so processBlock begins with processSample after a restart.
        line->smoothedDelay = 0.0f;
    }

    for (auto* f : { &lowCut, &dampR, &dampL })
        f->state = 0.0f;

    midL.reset();
    midR.reset();

    for (auto* lfo : { &lfo1, &lfo2 })
        lfo->phase = 0.0f;

    // Only the current values are zeroed. The targets stay, so a modulation still being held
    // glides in again.
    decayModulation.value = mixModulation.value = 0.0f;
}

// Finds the gain per trip round the loop that brings the tail down by 60 dB in ms. If ms is ten
// loop times, the gain is 10^-0.3, about 0.501, and ten trips multiply to 0.001.
float SK_PlateReverb::decayGainForTime (float ms) noexcept
{
    return std::pow (10.0f, -3.0f * loopMs / ms);
}

// The inverse of decayGainForTime, judged from the right gain alone; decayL plays no part.
float SK_PlateReverb::decayTimeForGain() const noexcept
{
    // a tank gain of 1 never decays
    if (! (decayR < 1.0f))
        return std::numeric_limits<float>::infinity();

    return -3.0f * loopMs / std::log10 (decayR);
}

// One sample through the whole reverb. The delayed right line feeds the left tank and the delayed
// left line feeds the right, so sound crosses over on each trip. The right line is read before
// this sample's writes and the left after its own write, an order the chunk code reproduces
// through its read positions.
void SK_PlateReverb::runTank (float dryL, float dryR, float gainL, float gainR, float& outL, float& outR) noexcept
{
    const float msToSamples = (float) (sampleRate * 0.001);
    const float g = allpassGain;

    const float fz = freeze.tick();
    const float inv = 1.0f - fz;

    lfo1.tickSine();
    lfo2.tickSine();
    const float s1 = (float) lfo1.sineOut;
    const float s2 = (float) lfo2.sineOut;

    // The sway is in milliseconds and scales with depth and decay gain. With s2, depth and gain
    // all at 1 the delay grows by 3.3163 ms, about 159 samples at 48 kHz. The target is set before
    // the glide steps, so the step already moves toward the new value.
    const float targetR = (skFloorGuard (s2 * 3.3163f * modDepth * gainR) + rightLineMs) * msToSamples;
    if (lineR.targetDelay != targetR)
        lineR.targetDelay = targetR;
    const float dR = lineR.readFractional (skFloorGuard (lineR.stepSmoothedDelay()));

    const float targetL = (skFloorGuard (s1 * 3.1533f * modDepth * gainL) + leftLineMs) * msToSamples;
    if (lineL.targetDelay != targetL)
        lineL.targetDelay = targetL;

   #if defined(__SSE2__)
    // The left line is read at least a sample behind this sample's write, so
    // it can be read first: the input low cut and both dampings then run as
    // lanes, each with its scalar step's bits.
    const float heldL = lineL.smoothedDelay;
    const float delayL = skFloorGuard (lineL.stepSmoothedDelay());

    if (delayL >= 1.0f && delayL < (float) (lineL.size - 2))
    {
        int next = lineL.writeIndex;
        if (next >= lineL.size || next < 0)
            next = ((next % lineL.size) + lineL.size) % lineL.size;

        // next + 1 is where the write position will stand once finishTank has stored this sample,
        // so the delay counts from the same point as in the fallback below.
        const float dL = SK_DelayLine::readFractionalAt (lineL.buffer.data(), lineL.size, next + 1, delayL);
        const float in = dryL + dryR;

        __m128 state = _mm_setr_ps (lowCut.state, dampR.state, dampL.state, 0.0f);
        const __m128 gains = _mm_setr_ps (lowCut.g, dampR.g, dampL.g, 0.0f);
        alignas (16) float y[4], states[4];
        // Loop gains are applied before the damping filters, since these saturate and their output
        // depends on the level going in.
        const __m128 x = _mm_setr_ps (in, (inv * gainR + fz) * dR, (inv * gainL + fz) * dL, 0.0f);
        _mm_store_ps (y, fastFilters ? SK_PlateFilterLanes::processLowpass (x, SK_PlateFilterLanes::prepare (gains), state)
                                     : SK_SaturatingOnePoleLanes::processLowpass (x, gains, state));
        _mm_store_ps (states, state);
        lowCut.state = states[0];
        dampR.state = states[1];
        dampL.state = states[2];

        // The low cut lane yields a lowpass, so subtracting it from the input leaves the highpass.
        // The factor inv shuts the input off as the freeze closes.
        const float D = diffuseInput ((in - y[0]) * inv * inputGain, s1, msToSamples);
        finishTank (D, y[1], y[2], outL, outR);
        return;
    }

    // Undoes the glide step taken above; the fallback takes its own, and without this the left
    // delay would move twice in one sample.
    lineL.smoothedDelay = heldL;
   #endif

    const float D = diffuseInput (lowCut.processHighpass (dryL + dryR) * inv * inputGain, s1, msToSamples);

    const float fbL = dampR.processLowpass ((inv * gainR + fz) * dR);

    float yL = fbL + D;
    yL = plainAllpass (leftTankAllpasses[0], yL, leftTankSamples[0], g);
    yL = plainAllpass (leftTankAllpasses[1], yL, leftTankSamples[1], g);
    lineL.write (yL);

    const float dL = lineL.readFractional (skFloorGuard (lineL.stepSmoothedDelay()));

    const float fbR = dampL.processLowpass ((inv * gainL + fz) * dL);

    float yR = fbR + D;
    yR = plainAllpass (rightTankAllpasses[0], yR, rightTankSamples[0], g);
    yR = plainAllpass (rightTankAllpasses[1], yR, rightTankSamples[1], g);
    lineR.write (yR);

    outL = (float) midL.processSample ((double) yL);
    outR = (float) midR.processSample ((double) yR);
}

// Stage 0 sways by up to 0.3125 ms when s1 and the depth are 1, which is 15 samples at 48 kHz. Its
// delay is cut to a whole number and the stage's own smoothing hides the steps. The later stages
// keep fixed delays.
float SK_PlateReverb::diffuseInput (float x, float s1, float msToSamples) noexcept
{
    const float g = allpassGain;
    x = inputAllpasses[0].processAllpass (x, (int) ((s1 * 0.3125f * modDepth + inputDelayMs[0]) * msToSamples), g);
    for (size_t k = 1; k < inputAllpasses.size(); ++k)
        x = plainAllpass (inputAllpasses[k], x, inputSamples[k], g);
    return x;
}

// The second half of runTank for when both feedback values are already known. It writes both
// lines, so both reads must be finished before it is called.
void SK_PlateReverb::finishTank (float D, float fbL, float fbR, float& outL, float& outR) noexcept
{
    const float g = allpassGain;

    float yL = fbL + D;
    yL = plainAllpass (leftTankAllpasses[0], yL, leftTankSamples[0], g);
    yL = plainAllpass (leftTankAllpasses[1], yL, leftTankSamples[1], g);
    lineL.write (yL);

    float yR = fbR + D;
    yR = plainAllpass (rightTankAllpasses[0], yR, rightTankSamples[0], g);
    yR = plainAllpass (rightTankAllpasses[1], yR, rightTankSamples[1], g);
    lineR.write (yR);

    // The mid filters sit outside the loop: the lines store yL and yR unfiltered, so the mid gain
    // colours the output without changing how long the tail rings.
    outL = (float) midL.processSample ((double) yL);
    outR = (float) midR.processSample ((double) yR);
}

void SK_PlateReverb::processSample (float* left, float* right, float wet, int i) noexcept
{
    // Non-finite input becomes zero before it can enter the tank, where feedback would keep it
    // circulating.
    const float dryL = skFiniteOrZero (left[i]);
    const float dryR = skFiniteOrZero (right[i]);
    float outL, outR;
    runTank (dryL, dryR, decayL, decayR, outL, outR);

    left[i] = outL * wet + (1.0f - wet) * dryL;
    right[i] = outR * wet + (1.0f - wet) * dryR;
}

// As processSample, but with gliding modulation added to the decay gains and the mix. The clamps
// keep a large modulation from pushing the loop past maxModulatedGain.
void SK_PlateReverb::processFrame (float& left, float& right, float mix) noexcept
{
    const float dryL = skFiniteOrZero (left);
    const float dryR = skFiniteOrZero (right);

    const float sd = decayModulation.tick();
    const float gainL = juce::jlimit (0.0f, maxModulatedGain, decayL + sd);
    const float gainR = juce::jlimit (0.0f, maxModulatedGain, decayR + sd);

    float wetL, wetR;
    runTank (dryL, dryR, gainL, gainR, wetL, wetR);

    const float sm = mixModulation.tick();
    // A mix of 0.8 plus a modulation of 0.5 is held at 1. A non-finite sum counts as 0, which
    // leaves the dry signal.
    const float m = juce::jlimit (0.0f, 1.0f, skFiniteOrZero (sm + mix));
    left = (1.0f - m) * dryL + m * wetL;
    right = (1.0f - m) * dryR + m * wetR;
}

void SK_PlateReverb::processBlock (float* left, float* right, float wet, int count) noexcept
{
    if (left == nullptr || right == nullptr)
        return;

   #if defined(__SSE2__)
    for (int start = 0; start < count; start += maxChunk)
    {
        const int n = std::min (maxChunk, count - start);

        // Checked again for each chunk because the glides and targets move. A refusal costs only
        // speed, since both routes keep the same state.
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
// Both lines' reads then stay clear of the chunk's writes: their glides move
// between where they are and targets of at least 100 ms.
bool SK_PlateReverb::canRunChunk (int n) const noexcept
{
    // With n = 64 a glide must lie above 68 samples and below size - 72. The lower bound keeps
    // reads behind samples the chunk has yet to write, and the upper one keeps them off old
    // samples it is about to overwrite.
    const float lowest = (float) (n + 4);
    const float minimumTarget = 100.0f * (float) (sampleRate * 0.001);

    for (const auto* line : { &lineL, &lineR })
    {
        const float highest = (float) (line->size - n - 8);

        // The tests are joined inside one negation so that a NaN glide or target refuses the
        // chunk.
        if (! (line->smoothedDelay > lowest && line->smoothedDelay < highest && line->targetDelay >= minimumTarget
               && line->targetDelay < highest && minimumTarget > lowest && line->size == (int) line->buffer.size()))
            return false;
    }

    // Depth and gains within 0 to 1 bound the sway, so the targets worked out inside the chunk
    // stay near the lines' base delays.
    return modDepth >= 0.0f && modDepth <= 1.0f && decayL >= 0.0f && decayL <= 1.0f && decayR >= 0.0f && decayR <= 1.0f;
}

// processSample over a chunk, stage by stage: the lines are read for the
// whole chunk first (every read lies behind the chunk's writes), the filters
// run as lanes, then the all-passes go over the chunk. Each stage keeps its
// per-sample operations, so the output has processSample's bits.
SK_SIMD_CLONES_EXACT void SK_PlateReverb::runChunk (float* left, float* right, float wet, int n) noexcept
{
    const float g = allpassGain;

    alignas (16) float dryL[maxChunk], dryR[maxChunk], diffused[maxChunk], fbL[maxChunk], fbR[maxChunk];
    alignas (16) float yL[maxChunk], yR[maxChunk];
    int stage0Delay[maxChunk];

    // This has to come first: it reads both lines for all n samples while they still hold only
    // older audio. It also copies the dry input, which the last loop needs after left and right
    // start being overwritten.
    if (fastFilters)
        readTankFast (left, right, n, dryL, dryR, diffused, fbL, fbR, stage0Delay);
    else
        readTank (left, right, n, dryL, dryR, diffused, fbL, fbR, stage0Delay);

    SK_AllpassBlock::processModulatedRun (inputAllpasses[0], diffused, stage0Delay, n, g);

    for (size_t k = 1; k < inputAllpasses.size(); ++k)
        SK_AllpassBlock::process (inputAllpasses[k], diffused, n, inputSamples[k], g);

    for (int i = 0; i < n; ++i)
    {
        yL[i] = fbL[i] + diffused[i];
        yR[i] = fbR[i] + diffused[i];
    }

    for (size_t k = 0; k < 2; ++k)
    {
        SK_AllpassBlock::process (leftTankAllpasses[k], yL, n, leftTankSamples[k], g);
        SK_AllpassBlock::process (rightTankAllpasses[k], yR, n, rightTankSamples[k], g);
    }

    // The first point where the lines change. These calls come after the tank all-passes, because
    // the lines store their output, and before the mid filters, which then work on yL and yR.
    SK_PlateTankReads::writeRun (lineL, yL, n);
    SK_PlateTankReads::writeRun (lineR, yR, n);

    SK_PlateMidPair::process (midL, midR, yL, yR, n);

    for (int i = 0; i < n; ++i)
    {
        left[i] = yL[i] * wet + (1.0f - wet) * dryL[i];
        right[i] = yR[i] * wet + (1.0f - wet) * dryR[i];
    }
}

// The per-sample part of the chunk with the exact filters: freeze glide,
// oscillators, the lines' glides and reads and the filter lanes, with the
// glides and write positions held in locals across the chunk.
[[gnu::always_inline]] inline void SK_PlateReverb::readTank (const float* left, const float* right, int n, float* dryL, float* dryR, float* diffused,
                               float* fbL, float* fbR, int* stage0Delay) noexcept
{
    const float msToSamples = (float) (sampleRate * 0.001);
    const float gainL = decayL, gainR = decayR, depth = modDepth, inGain = inputGain;

    const __m128 gains = _mm_setr_ps (lowCut.g, dampR.g, dampL.g, 0.0f);
    __m128 state = _mm_setr_ps (lowCut.state, dampR.state, dampL.state, 0.0f);

    const float* dataL = lineL.buffer.data();
    const float* dataR = lineR.buffer.data();
    const int sizeL = lineL.size, sizeR = lineR.size;
    int wL = lineL.writeIndex, wR = lineR.writeIndex;
    // Brings any index into 0 to size - 1, negative ones included: -1 with a size of 100 becomes
    // 99.
    auto wrapped = [] (int w, int size) { return (w >= size || w < 0) ? ((w % size) + size) % size : w; };

    float fz = freeze.value;
    const float fzTarget = freeze.target, fzComplement = freeze.complement, fzCoefficient = freeze.coefficient;
    float glideL = lineL.smoothedDelay, glideR = lineR.smoothedDelay;
    float targetL = lineL.targetDelay, targetR = lineR.targetDelay;
    const float cL = lineL.smoothCoefficient, kL = lineL.smoothComplement;
    const float cR = lineR.smoothCoefficient, kR = lineR.smoothComplement;

    for (int i = 0; i < n; ++i)
    {
        dryL[i] = skFiniteOrZero (left[i]);
        dryR[i] = skFiniteOrZero (right[i]);

        fz = skFlushTinyOrInvalid (fzTarget * fzComplement + fz * fzCoefficient);
        const float inv = 1.0f - fz;

        lfo1.tickSine();
        lfo2.tickSine();
        const float s1 = (float) lfo1.sineOut;
        const float s2 = (float) lfo2.sineOut;

        targetR = (skFloorGuard (s2 * 3.3163f * depth * gainR) + rightLineMs) * msToSamples;
        glideR = cR * glideR + kR * targetR;
        const float dR = SK_DelayLine::readFractionalAt (dataR, sizeR, wR, skFloorGuard (glideR));

        targetL = (skFloorGuard (s1 * 3.1533f * depth * gainL) + leftLineMs) * msToSamples;
        glideL = cL * glideL + kL * targetL;
        // The + 1 stands for the left write that runTank makes before this read; the right line
        // above is read without it.
        const float dL = SK_DelayLine::readFractionalAt (dataL, sizeL, wrapped (wL, sizeL) + 1, skFloorGuard (glideL));

        const float in = dryL[i] + dryR[i];
        const __m128 x = _mm_setr_ps (in, (inv * gainR + fz) * dR, (inv * gainL + fz) * dL, 0.0f);
        alignas (16) float y[4];
        _mm_store_ps (y, SK_SaturatingOnePoleLanes::processLowpass (x, gains, state));

        diffused[i] = (in - y[0]) * inv * inGain;
        fbL[i] = y[1];
        fbR[i] = y[2];
        stage0Delay[i] = (int) ((s1 * 0.3125f * depth + inputDelayMs[0]) * msToSamples);

        wL = wrapped (wL, sizeL) + 1;
        wR = wrapped (wR, sizeR) + 1;
    }

    // Hands the state back so that the next chunk or a per-sample stretch carries on exactly here.
    // The write positions are left out, as runChunk's writes have yet to come.
    freeze.value = fz;
    lineL.smoothedDelay = glideL;
    lineR.smoothedDelay = glideR;
    lineL.targetDelay = targetL;
    lineR.targetDelay = targetR;

    alignas (16) float states[4];
    _mm_store_ps (states, state);
    lowCut.state = states[0];
    dampR.state = states[1];
    dampL.state = states[2];
}

// The fast filters' form: Plate 1's own front over the chunk where the lines'
// write positions allow it, else the shared plate front (no fused
// multiply-add: the read positions keep their bits).
SK_SIMD_CLONES_EXACT void SK_PlateReverb::readTankFast (const float* left, const float* right, int n, float* dryL, float* dryR,
                                                  float* diffused, float* fbL, float* fbR, int* stage0Delay) noexcept
{
    const float msToSamples = (float) (sampleRate * 0.001);
    const float depth = modDepth, inGain = inputGain;
    alignas (16) float s1[maxChunk], s2[maxChunk], opens[maxChunk], frozen[maxChunk];

    // Runs both oscillators for the whole chunk up front: s1 sways the left line and input stage
    // 0, s2 the right line.
    SineRuns::run (lfo1, lfo2, s1, s2, n);

    // The lean loop wraps with a single compare, which is right only when it starts from a
    // position between 0 and size.
    const bool positionsInside = lineR.writeIndex >= 0 && lineR.writeIndex <= lineR.size && lineL.writeIndex >= 0
                                 && lineL.writeIndex <= lineL.size;

    if (positionsInside)
        runLeanFront (left, right, n, s2, s1, msToSamples, dryL, dryR, diffused, fbL, fbR, opens, frozen);
    else
        SK_PlateTankReads::run (left, right, n, s2, s1, depth, msToSamples, { lineR, 3.3163f, rightLineMs, decayR },
                                { lineL, 3.1533f, leftLineMs, decayL }, freeze, lowCut, dampR, dampL,
                                { dryL, dryR, diffused, fbL, fbR, opens, frozen });

    for (int i = 0; i < n; ++i)
    {
        // Multiplies in the same order as runTank, first by the open amount and then by the input
        // gain, so that the rounding agrees.
        diffused[i] = diffused[i] * opens[i] * inGain;
        stage0Delay[i] = (int) ((s1[i] * 0.3125f * depth + inputDelayMs[0]) * msToSamples);
    }
}
// SK_PlateTankReads::run with its loop in the lean form (the chunk's checks
// keep every glide and target positive), the same operations and bits.
[[gnu::always_inline]] inline void SK_PlateReverb::runLeanFront (const float* left, const float* right, int n, const float* modA,
                                                                 const float* modB, float msToSamples, float* dryL, float* dryR,
                                                                 float* highpass, float* toneA, float* toneB, float* opens,
                                                                 float* frozen) noexcept
{
    alignas (32) float ys[4 * maxChunk], sums[maxChunk + 8];
    alignas (16) float targetsA[maxChunk + 4], targetsB[maxChunk + 4];
    const float depth = modDepth, gainA = decayR, gainB = decayL;
    constexpr float scaleA = 3.3163f, scaleB = 3.1533f, baseA = rightLineMs, baseB = leftLineMs;

    SK_PlateTankReads::inputsAndTargets<false> (left, right, n, modA, modB, depth, msToSamples, scaleA, baseA, gainA, scaleB, baseB, gainB, dryL, dryR,
                                                sums, targetsA, targetsB);

    alignas (32) float shapedSums[maxChunk + 8];
    // Fills up to the next multiple of eight, the stretch tanhRun will read: for n = 20, entries
    // 20 to 23. The eight spare floats in the array make room for this.
    std::fill (sums + n, sums + ((n + 7) & ~7), 0.0f);
    tanhRun (sums, shapedSums, n);

    const auto filters = SK_PlateFilterLanes::prepare (_mm_setr_ps (lowCut.g, dampR.g, dampL.g, 0.0f));
    __m128 state = _mm_setr_ps (lowCut.state, dampR.state, dampL.state, 0.0f);
    const LeanFront io { sums, shapedSums, targetsA, targetsB, ys, opens, frozen };
    // If one more glide step returns the same value, every later step in the chunk will too, so
    // the loop can treat the freeze as constant.
    const bool settled = skFlushTinyOrInvalid (freeze.target * freeze.complement + freeze.value * freeze.coefficient) == freeze.value;

    if (settled)
        leanFrontLoop<true> (n, lineR, lineL, gainA, gainB, freeze, filters, state, io);
    else
        leanFrontLoop<false> (n, lineR, lineL, gainA, gainB, freeze, filters, state, io);

    // The last sample's targets become the stored ones, as after per-sample running. canRunChunk
    // looks at them before the next chunk.
    if (n > 0)
    {
        lineR.targetDelay = targetsA[n - 1];
        lineL.targetDelay = targetsB[n - 1];
    }

    for (int i = 0; i < n; ++i)
    {
        // Unpacks the four floats per sample: input minus lane 0 is the low cut's highpass, and
        // lanes 1 and 2 are the damped right and left line feeds.
        highpass[i] = sums[i] - ys[4 * i];
        toneA[i] = ys[4 * i + 1];
        toneB[i] = ys[4 * i + 2];
    }

    alignas (16) float states[4];
    _mm_store_ps (states, state);
    lowCut.state = states[0];
    dampR.state = states[1];
    dampL.state = states[2];
}
#endif
