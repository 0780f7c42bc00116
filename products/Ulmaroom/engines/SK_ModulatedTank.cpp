/*
 * Runs stereo audio in place through two delay loops, one per channel, in pieces of at most 256
 * samples. For each piece process asks piecesAreSafe whether the line reads stay clear of the
 * piece's own writes; if so it works stage by stage, otherwise processPerSample takes the piece
 * one sample at a time. Both forms advance the same member state, so they can alternate between
 * pieces without a break. outL and outR hold the last tank output, which enters the delay lines
 * one sample later and closes the loop.
 */
#include "SK_ModulatedTank.h"
#include "SK_GlidedLinePieces.h"
#include "SK_Denormals.h"
#include "SK_FastSaturatingOnePoleLanes.h"
#include "SK_SmoothedDelayWrite.h"

#include <algorithm>
#include <cmath>
#include <limits>

SK_ModulatedTank::SK_ModulatedTank()
{
    setSampleRate (44100.0);
}

// Besides sizing the buffers this puts the low cuts back to 20 Hz, the tone filters to 4700 Hz and
// freeze to off, so those settings must be applied again afterwards. The feedback and modulation
// amounts are kept.
void SK_ModulatedTank::setSampleRate (double fs)
{
    sampleRate = fs;

    for (auto* line : { &lineL, &lineR })
    {
        // 150 ms of room leaves 45 ms above the nominal 105 ms delay for the wobble.
        line->prepare (fs, 150.0);
        line->setGlideTime (0.1f);
        line->targetDelay = (float) (fs * 105.0 * 0.001);
    }

    diffuser.setSampleRate (fs);
    diffuser.setDelayTimes (15.0f, 24.0f, 33.0f, 41.0f, false);
    diffuser.setCoefficients (0.8f, 0.75f, 0.72f, 0.65f);

    modulator.setSampleRate (fs);
    modulator.frequency = 10.0f;
    modulator.increment = (float) (modulator.tableSize * 10.0 / fs);

    for (auto* f : { &lowCutL, &lowCutR })
    {
        f->sampleRate = fs;
        f->setCutoff (20.0f);
    }

    for (auto* f : { &toneL, &toneR })
    {
        f->sampleRate = fs;
        f->setCutoff (4700.0f);
    }

    freeze.setTimeAndStart (0.001f, fs, 0.0f);
}

// Filter states, freeze glide and modulator carry on. outL and outR must be zeroed with the
// buffers, or the next sample would write old output into the cleared lines.
void SK_ModulatedTank::reset() noexcept
{
    lineL.clear();
    lineR.clear();
    diffuser.clear();
    outL = outR = 0.0f;
}

// Moves only the target; the process loops tick the glide towards it.
void SK_ModulatedTank::setFreeze (bool on) noexcept
{
    const float t = on ? 1.0f : 0.0f;
    if (freeze.target != t)
        freeze.target = t;
}

void SK_ModulatedTank::setTone (float hz)
{
    toneL.setCutoff (hz);
    toneR.setCutoff (hz);
}

void SK_ModulatedTank::setLowCut (float hz)
{
    lowCutL.setCutoff (hz);
    lowCutR.setCutoff (hz);
}

// Solves feedback = 10^(-3 * loopMs / ms) and inverts setTime's 0.5 + 0.5x. For 2180 ms the
// exponent is -0.3, the feedback about 0.501 and the result about 0.002. Times needing a feedback
// under 0.5 give a negative result.
float SK_ModulatedTank::timeToNormalised (float ms) noexcept
{
    return 2.0f * std::pow (10.0f, -3.0f * loopMs / ms) - 1.0f;
}

// Uses the stored feedback and takes no account of freeze. A feedback of 0.5 gives -654 / -0.301,
// about 2170 ms.
float SK_ModulatedTank::decayTimeForGain() const noexcept
{
    // unity (or more) feedback never decays
    if (! (feedback < 1.0f))
        return std::numeric_limits<float>::infinity();

    return -3.0f * loopMs / std::log10 (feedback);
}

#if defined(__SSE2__)
// Steps all four lanes but stores only the chosen pair's states, so the other pair's input lanes
// and results are to be ignored.
__m128 SK_ModulatedTank::stepFilters (__m128 x, bool lowCuts) noexcept
{
    const __m128 gains = _mm_setr_ps (lowCutL.g, lowCutR.g, toneL.g, toneR.g);
    const __m128 states = _mm_setr_ps (lowCutL.state, lowCutR.state, toneL.state, toneR.state);
    __m128 next = states;
    const __m128 y = SK_FastSaturatingOnePoleLanes::processLowpass (x, gains, SK_FastSaturatingOnePoleLanes::reciprocalGains (gains), next);
    alignas (16) float kept[4];
    _mm_store_ps (kept, next);

    if (lowCuts) { lowCutL.state = kept[0]; lowCutR.state = kept[1]; }
    else         { toneL.state = kept[2]; toneR.state = kept[3]; }

    return y;
}
#endif

void SK_ModulatedTank::processPerSample (float* left, float* right, float wet, int count) noexcept
{
    const float msToSamples = (float) (sampleRate * 0.001);

    for (int i = 0; i < count; ++i)
    {
        // Taken before anything is written, since the output replaces the input in the same
        // buffers.
        const float dryL = skFiniteOrZero (left[i]);
        const float dryR = skFiniteOrZero (right[i]);

        const float fz = freeze.tick();
        const bool frozen = fz != 0.0f;

        modulator.nextValue (sonderik::SK_QuadratureOsc::randomHeld);
        // The channels wobble in opposite directions. With modFactor 4 and a random value of 1, h
        // is 0.5 ms: left aims at 105.5 ms, right at 104.5 ms.
        const float h = ((float) modulator.secondRandom * 0.25f - 0.125f) * modFactor;
        const float targetL = (105.0f + h) * msToSamples;
        const float targetR = (105.0f - h) * msToSamples;
        if (lineL.targetDelay != targetL) lineL.targetDelay = targetL;
        if (lineR.targetDelay != targetR) lineR.targetDelay = targetR;

        // The feedback switches to 1 as soon as the freeze gain leaves zero and returns only when
        // it is exactly zero again, while the input gain and tone bypass follow the glide.
        const float g = frozen ? 1.0f : feedback;
        const float H = (1.0f - fz) * 0.708f;

       #if defined(__SSE2__)
        // the filters' steps of the piece form (lanes), one stage at a time
        alignas (16) float low[4], tone[4];
        _mm_store_ps (low, stepFilters (_mm_setr_ps (dryL, dryR, 0.0f, 0.0f), true));
        const float iL = (dryL - low[0]) * H + g * SK_SmoothedDelayWrite (lineL, outL, 0.0f);
        const float iR = (dryR - low[1]) * H + g * SK_SmoothedDelayWrite (lineR, outR, 0.0f);
        _mm_store_ps (tone, stepFilters (_mm_setr_ps (0.0f, 0.0f, iL, iR), false));
        const float uL = tone[2] * (1.0f - fz) + iL * fz;
        const float uR = tone[3] * (1.0f - fz) + iR * fz;
       #else
        const float iL = lowCutL.processHighpass (dryL) * H + g * SK_SmoothedDelayWrite (lineL, outL, 0.0f);
        const float iR = lowCutR.processHighpass (dryR) * H + g * SK_SmoothedDelayWrite (lineR, outR, 0.0f);

        const float uL = toneL.processLowpass (iL) * (1.0f - fz) + iL * fz;
        const float uR = toneR.processLowpass (iR) * (1.0f - fz) + iR * fz;
       #endif

        // Left takes the diffuser's right path and right its left path; process pairs them the
        // same way, and both forms must agree.
        outL = diffuser.processRight (uL, 1.0f);
        outR = diffuser.processLeft (uR, 1.0f);

        left[i] = (1.0f - wet) * dryL + wet * outL;
        right[i] = (1.0f - wet) * dryR + wet * outR;
    }
}

// Asked anew for each piece, because the glide and the modulation amount may have moved. At
// modFactor 4 and 44.1 kHz the targets span about 4608 to 4653 samples, far more than a piece.
bool SK_ModulatedTank::piecesAreSafe() const noexcept
{
    // The glide keeps each delay between where it is and the targets,
    // 105 ms give or take the wobble.
    const float msToSamples = (float) (sampleRate * 0.001);
    const float wobble = std::abs (modFactor) * 0.125f;
    const float lowest = (105.0f - wobble) * msToSamples;
    const float highest = (105.0f + wobble) * msToSamples;

    return SK_GlidedLinePieces::readsStayBeforeWrites (lineL, lineR, lowest, highest, maxPiece);
}

// Piece by piece: the loop's only feedback is the 105 ms lines, so the
// samples of a piece run the line reads and filters first, then the diffuser
// stage by stage over the piece, then the outputs and line writes. Every
// sample sees the operations of the per-sample form in the same order.
void SK_ModulatedTank::process (float* left, float* right, float wet, int count) noexcept
{
    if (left == nullptr || right == nullptr)
        return;

    const float msToSamples = (float) (sampleRate * 0.001);
    float readL[maxPiece], readR[maxPiece], uL[maxPiece], uR[maxPiece];

    // Predicts where a line's write index goes, as the real writes come only after all reads of
    // the piece. With size 100, 99 gives 100 and 100 gives 1.
    auto nextWrite = [] (int index, int size)
    {
        if (index >= size || index < 0)
            index = ((index % size) + size) % size;
        return index + 1;
    };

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

        int writeL = lineL.writeIndex, writeR = lineR.writeIndex;
        float fzs[maxPiece], iLs[maxPiece], iRs[maxPiece], gs[maxPiece];

        for (int i = 0; i < n; ++i)
        {
            const float fz = freeze.tick();
            const bool frozen = fz != 0.0f;

            modulator.nextValue (sonderik::SK_QuadratureOsc::randomHeld);
            const float h = ((float) modulator.secondRandom * 0.25f - 0.125f) * modFactor;
            const float targetL = (105.0f + h) * msToSamples;
            const float targetR = (105.0f - h) * msToSamples;
            if (lineL.targetDelay != targetL) lineL.targetDelay = targetL;
            if (lineR.targetDelay != targetR) lineR.targetDelay = targetR;

            // the line reads of SK_SmoothedDelayWrite; their writes follow below
            readL[i] = SK_DelayLine::readFractionalAt (lineL.buffer.data(), lineL.size, writeL, lineL.stepSmoothedDelay());
            readR[i] = SK_DelayLine::readFractionalAt (lineR.buffer.data(), lineR.size, writeR, lineR.stepSmoothedDelay());
            writeL = nextWrite (writeL, lineL.size);
            writeR = nextWrite (writeR, lineR.size);

            fzs[i] = fz;
            gs[i] = frozen ? 1.0f : feedback;
        }

        runFilters (l, r, readL, readR, fzs, gs, iLs, iRs, uL, uR, n);
        diffuser.processRightBlock (uL, 1.0f, n);
        diffuser.processLeftBlock (uR, 1.0f, n);

        for (int i = 0; i < n; ++i)
        {
            // SK_SmoothedDelayWrite's write of the previous tank output
            float guardedL = outL + 1.0f;
            float guardedR = outR + 1.0f;
            skKeepValue (guardedL);
            skKeepValue (guardedR);
            lineL.lastInput = guardedL - 1.0f;
            lineR.lastInput = guardedR - 1.0f;
            lineL.lastOutput = readL[i];
            lineR.lastOutput = readR[i];
            // The zero product stands for the write's feedback term with gain 0. It is not
            // redundant in floating point, where a NaN or infinite read would still come through.
            lineL.write (readL[i] * 0.0f + lineL.lastInput);
            lineR.write (readR[i] * 0.0f + lineR.lastInput);

            // Must follow the line writes above, which need the previous sample's output.
            outL = uL[i];
            outR = uR[i];

            const float dryL = skFiniteOrZero (l[i]);
            const float dryR = skFiniteOrZero (r[i]);
            l[i] = (1.0f - wet) * dryL + wet * outL;
            r[i] = (1.0f - wet) * dryR + wet * outR;
        }
    }
}

// Needs n of at least 1, since the first and last samples are handled outside the loop; process
// never passes less. l and r are still the dry input here.
void SK_ModulatedTank::runFilters (const float* l, const float* r, const float* readL, const float* readR,
                                   const float* fz, const float* g, float* iL, float* iR,
                                   float* uL, float* uR, int n) noexcept
{
    auto input = [&] (int i, float lowL, float lowR)
    {
        // processHighpass is x minus the low-pass
        const float H = (1.0f - fz[i]) * 0.708f;
        iL[i] = (skFiniteOrZero (l[i]) - lowL) * H + g[i] * readL[i];
        iR[i] = (skFiniteOrZero (r[i]) - lowR) * H + g[i] * readR[i];
    };

    // Reads iL[i] and iR[i], so input must have run for the same sample first.
    auto output = [&] (int i, float toneOutL, float toneOutR)
    {
        uL[i] = toneOutL * (1.0f - fz[i]) + iL[i] * fz[i];
        uR[i] = toneOutR * (1.0f - fz[i]) + iR[i] * fz[i];
    };

   #if defined(__SSE2__)
    // The four saturating filters as lanes of one step, skewed by a sample:
    // the low cuts take sample i while the tone filters take sample i - 1,
    // whose input the step before produced. The first and last steps move
    // only the low cuts or only the tone filters.
    {
        alignas (16) float y[4];
        _mm_store_ps (y, stepFilters (_mm_setr_ps (skFiniteOrZero (l[0]), skFiniteOrZero (r[0]), 0.0f, 0.0f), true));
        input (0, y[0], y[1]);
    }

    const __m128 gains = _mm_setr_ps (lowCutL.g, lowCutR.g, toneL.g, toneR.g);
    const __m128 recips = SK_FastSaturatingOnePoleLanes::reciprocalGains (gains);
    // Loaded after the first step, which has already moved the low cuts' member states. For n = 3
    // the steps are low 0, low 1 with tone 0, low 2 with tone 1, then tone 2.
    __m128 states = _mm_setr_ps (lowCutL.state, lowCutR.state, toneL.state, toneR.state);

    for (int i = 1; i < n; ++i)
    {
        const __m128 x = _mm_setr_ps (skFiniteOrZero (l[i]), skFiniteOrZero (r[i]), iL[i - 1], iR[i - 1]);
        alignas (16) float y[4];
        _mm_store_ps (y, SK_FastSaturatingOnePoleLanes::processLowpass (x, gains, recips, states));
        input (i, y[0], y[1]);
        output (i - 1, y[2], y[3]);
    }

    alignas (16) float kept[4];
    _mm_store_ps (kept, states);
    // Stored before the closing step, because stepFilters starts from the members. With n = 1 the
    // loop is skipped and the states pass through unchanged.
    lowCutL.state = kept[0]; lowCutR.state = kept[1]; toneL.state = kept[2]; toneR.state = kept[3];

    {
        alignas (16) float y[4];
        _mm_store_ps (y, stepFilters (_mm_setr_ps (0.0f, 0.0f, iL[n - 1], iR[n - 1]), false));
        output (n - 1, y[2], y[3]);
    }
   #else
    for (int i = 0; i < n; ++i)
    {
        input (i, lowCutL.processLowpass (skFiniteOrZero (l[i])), lowCutR.processLowpass (skFiniteOrZero (r[i])));
        output (i, toneL.processLowpass (iL[i]), toneR.processLowpass (iR[i]));
    }
   #endif
}
