#include "SK_ShimmerReverb.h"
#include "SK_GlidedLinePieces.h"
#include "SK_BiquadFilterPair.h"
#include "SK_FastSaturatingOnePoleLanes.h"
#include "SK_ShimmerPitchShifterLanes.h"
#include "SK_Denormals.h"
#include "SK_SimdClones.h"
#include "SK_SmoothedDelayWrite.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
void setOscillator (sonderik::SK_QuadratureOsc& o, float hz) noexcept
{
    o.frequency = hz;
    o.increment = (float) (o.tableSize * (double) hz / o.sampleRate);
}

// A step that gives back the value bit for bit: the smoother stays put.
bool isSettled (const SK_SmoothedGain& s) noexcept
{
    const float next = skFlushTinyOrInvalid (s.target * s.complement + s.value * s.coefficient);
    return std::memcmp (&next, &s.value, sizeof next) == 0;
}

void setTargetIfChanged (SK_SmoothedGain& s, float t) noexcept
{
    if (s.target != t)
        s.target = t;
}
}

SK_ShimmerReverb::SK_ShimmerReverb()
{
    setSampleRate (44100.0);
}

void SK_ShimmerReverb::setSampleRate (double fs)
{
    if (! (fs > 0.0))
        return;

    sampleRate = fs;

    // The set-up re-runs the shifters at 0 semitones; the dispatch only pushes
    // a pitch that differs from the stored one, so the stored pitches are put
    // back here, or an HQ toggle would silence the shift until the next edit.
    for (auto* pair : { &shiftersA, &shiftersB })
        for (auto& s : *pair)
        {
            s.setSampleRate (fs);
            s.reset();
            s.setPitch (0.0f, 1.0f);
            s.setPitch (pair == &shiftersA ? pitchA : pitchB, 1.0f);
        }

    for (auto* line : { &lineL, &lineR })
    {
        line->prepare (fs, 150.0);
        line->setGlideTime (0.1f);
        line->targetDelay = (float) (fs * 105.0 * 0.001);
    }

    diffuser1.setSampleRate (fs);
    diffuser1.setDelayTimes (2.0f, 5.0f, 11.0f, 17.0f, true);
    diffuser1.setCoefficients (0.8f, 0.75f, 0.72f, 0.65f);
    diffuser2.setSampleRate (fs);
    diffuser2.setDelayTimes (23.0f, 29.0f, 41.0f, 47.0f, true);
    diffuser2.setCoefficients (0.6f, 0.57f, 0.5f, 0.45f);

    for (auto* o : { &jitter, &vibratoA, &vibratoB })
    {
        o->setSampleRate (fs);
    }

    setOscillator (jitter, 10.0f);
    setOscillator (vibratoA, 0.5f);
    setOscillator (vibratoB, 0.35f);

    for (auto* t : { &toneL, &toneR })
    {
        t->sampleRate = fs;
        t->setCutoff (4700.0f);
    }

    for (auto* h : { &highPassL, &highPassR })
        h->setParameters (SK_BiquadFilter::highpass, 70.2 / fs, 0.7071, 0.0);

    freeze.setTimeAndStart (0.001f, fs, 0.0f);

    for (auto* s : { &timeSmoother, &feedA, &feedB, &modSmoother, &spreadSmoother })
    {
        s->setTime (0.01f, fs);
        s->value = 0.0f;
    }
}

void SK_ShimmerReverb::reset() noexcept
{
    lineL.clear();
    lineR.clear();
    diffuser1.clear();
    diffuser2.clear();
}

void SK_ShimmerReverb::setTime (float x) noexcept
{
    timeSetting = 0.5f + 0.5f * x;
    setTargetIfChanged (timeSmoother, timeSetting);
}

void SK_ShimmerReverb::setModulation (float x) noexcept
{
    modSetting = x;
    setTargetIfChanged (modSmoother, x);
    updateShifterFlags();
}

void SK_ShimmerReverb::setDiffusion (float x) noexcept
{
    setTargetIfChanged (spreadSmoother, 3.0f * x + 1.0f);
}

void SK_ShimmerReverb::setTone (float hz) noexcept
{
    toneL.setCutoff (hz);
    toneR.setCutoff (hz);
}

void SK_ShimmerReverb::setPitchA (float p) noexcept
{
    pitchAOn = (int) p != 0;

    if (p != pitchA)
    {
        for (auto& s : shiftersA)
            s.setPitch (p, 1.0f);
        pitchA = p;
    }

    updateShifterFlags();
}

void SK_ShimmerReverb::setPitchB (float p) noexcept
{
    pitchBOn = (int) p != 0;

    if (p != pitchB)
    {
        for (auto& s : shiftersB)
            s.setPitch (p, 1.0f);
        pitchB = p;
    }

    updateShifterFlags();
}

void SK_ShimmerReverb::setFreeze (bool on) noexcept
{
    setTargetIfChanged (freeze, on ? 1.0f : 0.0f);
}

void SK_ShimmerReverb::updateShifterFlags() noexcept
{
    const bool onA = pitchAOn || modSetting > 0.001f;
    const bool onB = pitchBOn || modSetting > 0.001f;

    if (onA != appliedA)
    {
        feedA.target = onA ? 1.0f : 0.0f;
        appliedA = onA;
    }

    if (onB != appliedB)
    {
        feedB.target = onB ? 1.0f : 0.0f;
        appliedB = onB;
    }
}

float SK_ShimmerReverb::timeToNormalised (float ms) noexcept
{
    return 2.0f * std::pow (10.0f, -3.0f * loopMs / ms) - 1.0f;
}

float SK_ShimmerReverb::decayTimeForGain() const noexcept
{
    // unity (or more) loop gain never decays
    if (! (timeSetting < 1.0f))
        return std::numeric_limits<float>::infinity();

    return -3.0f * loopMs / std::log10 (timeSetting);
}

float SK_ShimmerReverb::pairRate (const std::array<SK_ShimmerPitchShifter, 2>& pair, float pitch, float vibrato, bool& rest) noexcept
{
    rest = pitch + vibrato == 0.0f && pair[0].semitones == 0.0f;
    if (rest)
        return 0.0f;

    return pair[0].rateForOffset (vibrato * 1.0f);
}

void SK_ShimmerReverb::modulateShifter (SK_ShimmerPitchShifter& s, float pitch, float vibrato) noexcept
{
    // speed 1 - 2^(p / 12); at p = 0 the first head goes back to its rest position
    if (pitch + vibrato == 0.0f && s.semitones == 0.0f)
        s.setPitch (0.0f, 1.0f);
    else
        s.modulatePitch (vibrato, 1.0f);
}

void SK_ShimmerReverb::modulatePair (std::array<SK_ShimmerPitchShifter, 2>& pair, float pitch, float vibrato) noexcept
{
    // Both shifters of a pair share their setting: one rate (one pow) for the two.
    if (pair[0].semitones != pair[1].semitones)
    {
        for (auto& sh : pair)
            modulateShifter (sh, pitch, vibrato);
        return;
    }

    if (pitch + vibrato == 0.0f && pair[0].semitones == 0.0f)
    {
        for (auto& sh : pair)
            sh.setPitch (0.0f, 1.0f);
        return;
    }

    pair[0].modulatePitch (vibrato, 1.0f);
    pair[1].rate = pair[0].rate;
}

void SK_ShimmerReverb::processPerSample (float* left, float* right, float wet, int count) noexcept
{
    const float msToSamples = (float) (sampleRate * 0.001);
    const float u = 1.0f - wet;
    const double* sine = vibratoA.getTable (sonderik::SK_QuadratureOsc::sine);   // the same in every oscillator

    for (int i = 0; i < count; ++i)
    {
        const float dryL = skFiniteOrZero (left[i]);
        const float dryR = skFiniteOrZero (right[i]);

        const float fz = freeze.tick();
        const bool frozen = fz != 0.0f;
        const float g = timeSmoother.tick();
        const float c = modSmoother.tick();

        jitter.nextValue (sonderik::SK_QuadratureOsc::randomHeld);
        const float r2 = (float) jitter.secondRandom;
        vibratoA.nextTableValue (sine);
        vibratoB.nextTableValue (sine);
        const float vA = (float) vibratoA.value;
        const float vB = (float) vibratoB.value;

        const float s = spreadSmoother.tick();
        const float t = s * (r2 * 0.25f - 0.125f);
        const float targetL = (t + 105.0f) * msToSamples;
        const float targetR = (105.0f - t) * msToSamples;
        if (lineL.targetDelay != targetL) lineL.targetDelay = targetL;
        if (lineR.targetDelay != targetR) lineR.targetDelay = targetR;

        modulatePair (shiftersA, pitchA, 0.5f * c * vA);
        modulatePair (shiftersB, pitchB, 0.5f * c * vB);

        const float gain = frozen ? 1.0f : g * 0.98f;
        const float iL = (1.0f - fz) * 0.708f * dryL + gain * SK_SmoothedDelayWrite (lineL, tankOutL, 0.0f);
        const float iR = (1.0f - fz) * 0.708f * dryR + gain * SK_SmoothedDelayWrite (lineR, tankOutR, 0.0f);

        const float aL = toneL.processLowpass (iL) * (1.0f - fz) + iL * fz;
        const float aR = toneR.processLowpass (iR) * (1.0f - fz) + iR * fz;

        const float fa = feedA.tick();
        const float fb = feedB.tick();
        const float pA0 = shiftersA[0].processSample (0.5f * aL) * fa;
        const float pA1 = shiftersA[1].processSample (0.5f * aR) * fa;
        const float pB0 = shiftersB[0].processSample (0.5f * aL) * fb;
        const float pB1 = shiftersB[1].processSample (0.5f * aR) * fb;

        const float dL = diffuser2.processRight (diffuser1.processRight (aL, 1.0f), 1.0f);
        const float dR = diffuser2.processLeft (diffuser1.processLeft (aR, 1.0f), 1.0f);

        const float oL = 0.5f * (pB0 + pA0) + dL;
        const float oR = 0.5f * (pB1 + pA1) + dR;

        tankOutL = (float) highPassL.processSample ((double) oL);
        tankOutR = (float) highPassR.processSample ((double) oR);

        left[i] = oL * wet + u * dryL;
        right[i] = u * dryR + oR * wet;
    }
}

bool SK_ShimmerReverb::piecesAreSafe() const noexcept
{
    // The glide moves each delay between where it is and the targets,
    // 105 ms give or take the spread.
    const float msToSamples = (float) (sampleRate * 0.001);
    const float spread = std::max (std::abs (spreadSmoother.value), std::abs (spreadSmoother.target)) * 0.125f;
    const float lowest = (105.0f - spread) * msToSamples;
    const float highest = (105.0f + spread) * msToSamples;

    return SK_GlidedLinePieces::readsStayBeforeWrites (lineL, lineR, lowest, highest, maxPiece);
}

// Piece by piece: the loop's only feedback is the 105 ms lines, so within a
// piece the samples go through the per-sample part (modulation, line reads,
// tone, shifters) first, then the diffusers stage by stage over the piece,
// then the high-pass, the outputs and the line writes. Every sample sees the
// operations of the per-sample form in the same order.
SK_SIMD_CLONES_EXACT void SK_ShimmerReverb::process (float* left, float* right, float wet, int count) noexcept
{
    if (left == nullptr || right == nullptr)
        return;

    const float msToSamples = (float) (sampleRate * 0.001);
    const float u = 1.0f - wet;
    const double* sine = vibratoA.getTable (sonderik::SK_QuadratureOsc::sine);

    float readL[maxPiece], readR[maxPiece], aL[maxPiece], aR[maxPiece];
    float pL[maxPiece], pR[maxPiece], dL[maxPiece], dR[maxPiece];
    float inL[maxPiece], inR[maxPiece], fzs[maxPiece], vibratoAmountA[maxPiece], vibratoAmountB[maxPiece];

    for (int start = 0; start < count; start += maxPiece)
    {
        const int n = std::min (maxPiece, count - start);
        float* l = left + start;
        float* r = right + start;

        if (! piecesAreSafe())
        {
            processPerSample (l, r, wet, n);
            continue;
        }

        // the write positions the lines will have, for the reads
        int writeL = lineL.writeIndex, writeR = lineR.writeIndex;
        auto nextWrite = [] (int index, int size)
        {
            if (index >= size || index < 0)
                index = ((index % size) + size) % size;
            return index + 1;
        };

        // the oscillators do not depend on the audio: each runs over the piece on its own
        float jitterHeld[maxPiece], jitterSeconds[maxPiece], vibratoValuesA[maxPiece], vibratoValuesB[maxPiece];
        jitter.nextHeldRandoms (jitterHeld, jitterSeconds, n);

        for (int i = 0; i < n; ++i)
        {
            vibratoA.nextTableValue (sine);
            vibratoValuesA[i] = (float) vibratoA.value;
        }

        for (int i = 0; i < n; ++i)
        {
            vibratoB.nextTableValue (sine);
            vibratoValuesB[i] = (float) vibratoB.value;
        }

        // a smoother whose step leaves it where it is stays there: held, not stepped
        const bool holdFreeze = isSettled (freeze), holdTime = isSettled (timeSmoother);
        const bool holdMod = isSettled (modSmoother), holdSpread = isSettled (spreadSmoother);

        for (int i = 0; i < n; ++i)
        {
            const float dryL = skFiniteOrZero (l[i]);
            const float dryR = skFiniteOrZero (r[i]);

            const float fz = holdFreeze ? freeze.value : freeze.tick();
            const bool frozen = fz != 0.0f;
            const float g = holdTime ? timeSmoother.value : timeSmoother.tick();
            const float c = holdMod ? modSmoother.value : modSmoother.tick();

            const float r2 = jitterSeconds[i];
            const float vA = vibratoValuesA[i];
            const float vB = vibratoValuesB[i];

            const float s = holdSpread ? spreadSmoother.value : spreadSmoother.tick();
            const float t = s * (r2 * 0.25f - 0.125f);
            const float targetL = (t + 105.0f) * msToSamples;
            const float targetR = (105.0f - t) * msToSamples;
            if (lineL.targetDelay != targetL) lineL.targetDelay = targetL;
            if (lineR.targetDelay != targetR) lineR.targetDelay = targetR;

            vibratoAmountA[i] = 0.5f * c * vA;
            vibratoAmountB[i] = 0.5f * c * vB;

            // the line reads of SK_SmoothedDelayWrite; their writes follow below
            readL[i] = SK_DelayLine::readFractionalAt (lineL.buffer.data(), lineL.size, writeL, lineL.stepSmoothedDelay());
            readR[i] = SK_DelayLine::readFractionalAt (lineR.buffer.data(), lineR.size, writeR, lineR.stepSmoothedDelay());
            writeL = nextWrite (writeL, lineL.size);
            writeR = nextWrite (writeR, lineR.size);

            const float gain = frozen ? 1.0f : g * 0.98f;
            const float iL = (1.0f - fz) * 0.708f * dryL + gain * readL[i];
            const float iR = (1.0f - fz) * 0.708f * dryR + gain * readR[i];

            inL[i] = iL;
            inR[i] = iR;
            fzs[i] = fz;
        }

        // the shifters' rates (a pow each) do not depend on the audio: they are
        // worked out in the tone filters' loop, beside its recursion
        alignas (16) float rates[4 * maxPiece];
        bool rests[4 * maxPiece];
        runToneFilters (inL, inR, fzs, aL, aR, vibratoAmountA, vibratoAmountB, rates, rests, n);

        const bool shifted = runShiftersAsLanes (aL, aR, rates, rests, pL, pR, n);

        for (int i = 0; i < n && ! shifted; ++i)
        {
            // the shifters' rates move per sample, just before they run
            modulatePair (shiftersA, pitchA, vibratoAmountA[i]);
            modulatePair (shiftersB, pitchB, vibratoAmountB[i]);

            const float fa = feedA.tick();
            const float fb = feedB.tick();
            const float pA0 = shiftersA[0].processSample (0.5f * aL[i]) * fa;
            const float pA1 = shiftersA[1].processSample (0.5f * aR[i]) * fa;
            const float pB0 = shiftersB[0].processSample (0.5f * aL[i]) * fb;
            const float pB1 = shiftersB[1].processSample (0.5f * aR[i]) * fb;
            pL[i] = 0.5f * (pB0 + pA0);
            pR[i] = 0.5f * (pB1 + pA1);
        }

        std::copy (aL, aL + n, dL);
        std::copy (aR, aR + n, dR);
        diffuser1.processRightBlock (dL, 1.0f, n);
        diffuser2.processRightBlock (dL, 1.0f, n);
        diffuser1.processLeftBlock (dR, 1.0f, n);
        diffuser2.processLeftBlock (dR, 1.0f, n);

        // the outputs, then both high-passes over the piece as one pair
        alignas (16) float hpL[maxPiece], hpR[maxPiece];

        for (int i = 0; i < n; ++i)
        {
            hpL[i] = pL[i] + dL[i];
            hpR[i] = pR[i] + dR[i];
            const float dryL = skFiniteOrZero (l[i]);
            const float dryR = skFiniteOrZero (r[i]);
            l[i] = hpL[i] * wet + u * dryL;
            r[i] = u * dryR + hpR[i] * wet;
        }

        SK_BiquadFilterPair::process (highPassL, highPassR, hpL, hpR, n);

        for (int i = 0; i < n; ++i)
        {
            // SK_SmoothedDelayWrite's write of the previous tank output
            float guardedL = tankOutL + 1.0f;
            float guardedR = tankOutR + 1.0f;
            skKeepValue (guardedL);
            skKeepValue (guardedR);
            lineL.lastInput = guardedL - 1.0f;
            lineR.lastInput = guardedR - 1.0f;
            lineL.write (readL[i] * 0.0f + lineL.lastInput);
            lineR.write (readR[i] * 0.0f + lineR.lastInput);
            tankOutL = hpL[i];
            tankOutR = hpR[i];
        }

        lineL.lastOutput = readL[n - 1];
        lineR.lastOutput = readR[n - 1];
    }
}

SK_SIMD_CLONES void SK_ShimmerReverb::runToneFilters (const float* iL, const float* iR, const float* fz, float* aL, float* aR,
                                                      const float* amountA, const float* amountB, float* rates, bool* rests, int n) noexcept
{
    // modulatePair's rate per sample and pair (lanes: A left, A right, B left, B right);
    // a sum with a product by 1, exact fused or not
    auto pairRates = [&] (int i)
    {
        bool restA, restB;
        const float rA = pairRate (shiftersA, pitchA, amountA[i], restA);
        const float rB = pairRate (shiftersB, pitchB, amountB[i], restB);
        float* const r = rates + 4 * i;
        bool* const z = rests + 4 * i;
        r[0] = r[1] = rA;
        r[2] = r[3] = rB;
        z[0] = z[1] = restA;
        z[2] = z[3] = restB;
    };

   #if defined(__SSE2__)
    // Both tone filters as lanes of one step (the other two lanes idle at 0),
    // in the fast form: within float rounding of the exact one.
    const __m128 gains = _mm_setr_ps (toneL.g, toneR.g, 0.0f, 0.0f);
    const __m128 recips = SK_FastSaturatingOnePoleLanes::reciprocalGains (gains);
    __m128 states = _mm_setr_ps (toneL.state, toneR.state, 0.0f, 0.0f);

    // the input shaping does not depend on the state: two samples of both channels at a time first
    alignas (16) float shaped[2 * maxPiece];
    int i = 0;

    for (; i + 2 <= n; i += 2)
        _mm_store_ps (shaped + 2 * i, SK_FastSaturatingOnePoleLanes::tanh4 (_mm_setr_ps (iL[i], iR[i], iL[i + 1], iR[i + 1])));

    if (i < n)
        _mm_store_ps (shaped + 2 * i, SK_FastSaturatingOnePoleLanes::tanh4 (_mm_setr_ps (iL[i], iR[i], 0.0f, 0.0f)));

    for (i = 0; i < n; ++i)
    {
        alignas (16) float y[4];
        const __m128 s = _mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (shaped + 2 * i)));
        _mm_store_ps (y, SK_FastSaturatingOnePoleLanes::processLowpassShaped (s, gains, recips, states));
        aL[i] = y[0] * (1.0f - fz[i]) + iL[i] * fz[i];
        aR[i] = y[1] * (1.0f - fz[i]) + iR[i] * fz[i];
        pairRates (i);
    }

    alignas (16) float kept[4];
    _mm_store_ps (kept, states);
    toneL.state = kept[0];
    toneR.state = kept[1];
   #else
    for (int i = 0; i < n; ++i)
    {
        aL[i] = toneL.processLowpass (iL[i]) * (1.0f - fz[i]) + iL[i] * fz[i];
        aR[i] = toneR.processLowpass (iR[i]) * (1.0f - fz[i]) + iR[i] * fz[i];
        pairRates (i);
    }
   #endif
}

// The four shifters as the lanes of one step (A left, A right, B left, B
// right), given their rates and rest steps (modulatePair's arithmetic, see
// pairRate); false, with nothing changed, where the lanes cannot serve.
SK_SIMD_CLONES_EXACT [[gnu::flatten]] bool SK_ShimmerReverb::runShiftersAsLanes (const float* aL, const float* aR, const float* rates, const bool* rests,
                                                                                float* pL, float* pR, int n) noexcept
{
   #if defined(__SSE2__)
    if (n <= 0 || shiftersA[0].semitones != shiftersA[1].semitones || shiftersB[0].semitones != shiftersB[1].semitones)
        return false;

    alignas (16) float io[4 * maxPiece];

    for (int i = 0; i < n; ++i)
    {
        float* const x = io + 4 * i;
        x[0] = x[2] = 0.5f * aL[i];
        x[1] = x[3] = 0.5f * aR[i];
    }

    SK_ShimmerPitchShifter* const lanes[] { &shiftersA[0], &shiftersA[1], &shiftersB[0], &shiftersB[1] };
    const bool anyRest = std::find (rests, rests + 4 * n, true) != rests + 4 * n;

    // the shifters' limiter in the fast rational form (within float rounding of tanh)
    auto limiter = [] (__m128 x) { return SK_FastSaturatingOnePoleLanes::tanh4 (x); };

    if (! skShimmerProcessLanes (lanes, io, rates, anyRest ? rests : nullptr, n, limiter))
        return false;

    for (int k = 0; k < 4; ++k)
        lanes[k]->rate = rates[4 * (n - 1) + k];

    const bool holdA = isSettled (feedA), holdB = isSettled (feedB);

    for (int i = 0; i < n; ++i)
    {
        const float fa = holdA ? feedA.value : feedA.tick();
        const float fb = holdB ? feedB.value : feedB.tick();
        const float* const y = io + 4 * i;
        const float pA0 = y[0] * fa;
        const float pA1 = y[1] * fa;
        const float pB0 = y[2] * fb;
        const float pB1 = y[3] * fb;
        pL[i] = 0.5f * (pB0 + pA0);
        pR[i] = 0.5f * (pB1 + pA1);
    }

    return true;
   #else
    juce::ignoreUnused (aL, aR, rates, rests, pL, pR, n);
    return false;
   #endif
}
