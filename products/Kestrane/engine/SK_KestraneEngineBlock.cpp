// Block form of the engine's frame. Frames run in sub-blocks: the parts that do
// not depend on the memory (input stage, oscillators, smoothers, tap times) run
// first for the whole sub-block, then the taps are read as runs of frames and
// the loop written. A run ends before any frame whose tap would read a sample
// written earlier in the same run, so every read sees what a frame-by-frame
// engine sees; a loop shorter than a run is therefore still computed frame by
// frame. Delay times are computed with the same roundings as processSample.
#include "SK_KestraneEngine.h"
#include "SK_Denormals.h"
#include "SK_ExactAtan.h"
#include "SK_SimdClones.h"
#include "SK_SmoothedDelayWrite.h"
#include "SK_WrapIndex.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace
{
constexpr float invalidLimit = -9.94626945e17f;

// count ticks of a smoother. One at rest (a tick gives its value back) gives
// that value for every tick, so it is not stepped.
void tickInto (SK_SmoothedGain& s, float* out, int count) noexcept
{
    const float next = skFlushTinyOrInvalid (s.target * s.complement + s.value * s.coefficient);

    if (next == s.value)
    {
        std::fill (out, out + count, next);
        return;
    }

    for (int k = 0; k < count; ++k)
        out[k] = s.tick();
}

// The memory read of readDelayAt for delays inside the memory, frame k's write
// index being at + k (at most one length past the end).
SK_SIMD_CLONES_EXACT
void readRun (const float* memory, int capacity, int at, const float* delays, float* values, int k0, int k1) noexcept
{
    for (int k = k0; k < k1; ++k)
    {
        const float d = delays[k];
        const int whole = (int) d;
        const float frac = d - (float) whole;
        int newer = at + k - whole;
        newer += newer < 0 ? capacity : 0;
        newer -= newer >= capacity ? capacity : 0;
        const int older = newer > 0 ? newer - 1 : capacity - 1;
        values[k] = frac * memory[older] + (1.0f - frac) * memory[newer];
    }
}
}

void SK_KestraneEngine::readTap (const float* delays, float* values, int at, int k0, int k1) const noexcept
{
    const float limit = (float) capacity;
    bool inside = true;

    for (int k = k0; k < k1; ++k)
        inside = inside && delays[k] >= 0.0f && delays[k] < limit;

    if (inside)
    {
        readRun (buffer.data(), capacity, at, delays, values, k0, k1);
        return;
    }

    for (int k = k0; k < k1; ++k)
    {
        const int frameAt = at + k > capacity ? at + k - capacity : at + k;
        values[k] = readDelayAt (frameAt, delays[k]);
    }
}

//==============================================================================
void SK_KestraneEngine::processBlock (float* left, float* right, float inputLevel, float feedback, int count) noexcept
{
    const float f = std::min (feedback, feedbackLimit);

    if (capacity < 2 * maxSubBlock)
    {
        for (int k = 0; k < count; ++k)
            processSample (left, right, inputLevel, f, k);
        return;
    }

    for (int start = 0; start < count; start += maxSubBlock)
        processSubBlock (left + start, right + start, inputLevel, f, std::min (maxSubBlock, count - start));
}

// Steps 1 to 6, 8 and 9 of every frame: pan, input, pre-delay, sample-rate
// reduction, cut shelves, swell and the echo time.
void SK_KestraneEngine::runInputStage (float* left, float* right, float inputLevel, int count) noexcept
{
    constexpr auto relaxed = std::memory_order_relaxed;
    const double fs = sampleRate.load (relaxed);
    auto& s = scratch;

    panOscillator.increment = panIncrement.load (relaxed);
    preDelaySmoother.target = preDelayTargetMs.load (relaxed);
    const float step = decimationStep.load (relaxed);

    const float sg = swellGain.load (relaxed);
    const float swellShare = std::min (swellAmount.load (relaxed), 1.0f);
    swellFollower.coefficient = swellCoefficient.load (relaxed);
    swellFollower.complement = 1.0f - swellFollower.coefficient;

    modOscillator.increment = modIncrement.load (relaxed);
    const int shape = modShape.load (relaxed);
    const bool echoOn = echoActive.load (relaxed);
    const double depth = modBoost.load (relaxed) ? 80.0 : 8.0;
    const double echoMs = (double) echoTimeMs.load (relaxed);
    const double modDepth = (double) modAmount.load (relaxed);
    float target = echoTarget.load (relaxed);
    echoSmoother.coefficient = echoSmoothCoefficient.load (relaxed);
    echoSmoother.complement = 1.0f - echoSmoother.coefficient;

    for (int k = 0; k < count; ++k)
    {
        panOscillator.nextValue (sonderik::SK_QuadratureOsc::triangle);
        s.pan[k] = ((float) panOscillator.value + 1.0f) * 0.5f;

        const float inL = skFiniteOrZero (inputLevel * left[k]);
        const float inR = skFiniteOrZero (inputLevel * right[k]);
        s.inL[k] = inL;
        s.inR[k] = inR;
        const float mono = skFiniteOrZero ((float) ((double) (inL + inR) * 0.5));

        const float preDelayMs = preDelaySmoother.tick();
        preDelayLine.targetDelay = (float) ((double) preDelayMs * fs * 0.001);
        float c = SK_SmoothedDelayWrite (preDelayLine, mono, 0.0f);

        decimatorPhase += step;
        if (decimatorPhase >= 1.0f)
        {
            decimatorPhase -= 1.0f;
            decimatorHeld = c;
        }
        const float dc = c - decimatorHeld;
        c = decimatorHeld * (1.0f - dc) + c * dc;
        decimatorOutput = c;

        c = (float) lowCut.processSample ((double) c);
        c = (float) highCut.processSample ((double) c);

        if (sg > 0.0f)
        {
            swellRectified = std::abs (c);
            swellFollower.target = swellRectified;
            const float env = swellFollower.tick();
            c = (float) ((double) (1.0f - swellShare) * (double) c + (double) (c * env * sg));
        }

        s.x[k] = skFiniteOrZero (c);

        modOscillator.nextValue (shape);
        if (echoOn)
        {
            double ms = echoMs + modOscillator.value * modDepth * depth;
            ms = std::max (ms, (double) msPerSample);
            target = (float) (ms * fs * 0.001);
        }

        echoSmoother.target = target;
        s.echoDelay[k] = std::max (0.0f, echoSmoother.tick());
    }

    if (echoOn)
        echoTarget.store (target, relaxed);

    currentSample = s.x[count - 1];
}

// Step 7 of every frame: the triangles move the diffusion targets and the
// sixteen time smoothers follow, as lanes.
void SK_KestraneEngine::runDiffuserTimes (int count) noexcept
{
    const double fs = sampleRate.load (std::memory_order_relaxed);
    const float oneSampleMs = msPerSample;

    float phase[numModulators], increment[numModulators], value[numModulators], coefficient[numModulators],
          complement[numModulators], raw[numModulators];
    float base[numDiffusers], delay[numDiffusers], dCoefficient[numDiffusers], dComplement[numDiffusers],
          target[numDiffusers];

    for (size_t i = 0; i < (size_t) numModulators; ++i)
    {
        const auto& m = modulators[i];
        phase[i] = m.phase;
        increment[i] = m.increment;
        value[i] = m.smoother.value;
        coefficient[i] = m.smoother.coefficient;
        complement[i] = m.smoother.complement;
        raw[i] = m.raw;
    }

    for (size_t j = 0; j < (size_t) numDiffusers; ++j)
    {
        base[j] = diffuserTimesMs[j].load (std::memory_order_relaxed);
        delay[j] = diffuserTimeSmoothers[j].value;
        dCoefficient[j] = diffuserTimeSmoothers[j].coefficient;
        dComplement[j] = diffuserTimeSmoothers[j].complement;
        target[j] = diffuserTimeSmoothers[j].target;
    }

    for (int k = 0; k < count; ++k)
    {
        for (int i = 0; i < numModulators; ++i)
        {
            float p = phase[i] + increment[i];
            p = p > 1.0f ? p - 4.0f : p;
            phase[i] = p;
            raw[i] = std::abs (2.0f - std::abs (p)) - 1.0f;
            value[i] = skFlushTinyOrInvalid (raw[i] * complement[i] + value[i] * coefficient[i]);
        }

        for (int i = 0; i < numModulators; ++i)
        {
            const float up = std::max (base[2 * i] + diffuserDepthMs * value[i], oneSampleMs);
            const float down = std::max (base[2 * i + 1] - diffuserDepthMs * value[i], oneSampleMs);
            target[2 * i] = (float) ((double) up * fs * 0.001);
            target[2 * i + 1] = (float) ((double) down * fs * 0.001);
        }

        for (int j = 0; j < numDiffusers; ++j)
        {
            delay[j] = skFlushTinyOrInvalid (target[j] * dComplement[j] + delay[j] * dCoefficient[j]);
            scratch.diffuserDelay[j][k] = delay[j];
        }
    }

    for (size_t i = 0; i < (size_t) numModulators; ++i)
    {
        auto& m = modulators[i];
        m.phase = phase[i];
        m.raw = raw[i];
        m.smoother.target = raw[i];
        m.smoother.value = value[i];
    }

    for (size_t j = 0; j < (size_t) numDiffusers; ++j)
    {
        diffuserTimeSmoothers[j].target = target[j];
        diffuserTimeSmoothers[j].value = delay[j];
    }
}

void SK_KestraneEngine::processSubBlock (float* left, float* right, float inputLevel, float feedback, int count) noexcept
{
    constexpr auto relaxed = std::memory_order_relaxed;
    const double fs = sampleRate.load (relaxed);
    const float f = std::isfinite (feedback) ? feedback : 0.0f;
    auto& s = scratch;

    applyFilterChanges (fs);
    runInputStage (left, right, inputLevel, count);
    runDiffuserTimes (count);

    const bool echoOn = echoActive.load (relaxed);

    // Reflection times, mix and gains
    bool erOn[numErTaps];
    float erGain[numErTaps];
    erMixSmoother.target = erMix.load (relaxed);
    tickInto (erMixSmoother, s.erMix, count);

    for (size_t n = 0; n < (size_t) numErTaps; ++n)
    {
        const float timeMs = erTimesMs[n].load (relaxed);
        erOn[n] = timeMs > 0.0001f;
        erGain[n] = erGains[n].load (relaxed);

        if (! erOn[n])
            continue;

        auto& smoother = erTimeSmoothers[n];
        smoother.target = timeMs;
        tickInto (smoother, s.erDelay[n], count);

        for (int k = 0; k < count; ++k)
            s.erDelay[n][k] = (float) ((double) s.erDelay[n][k] * fs * 0.001);
    }

    // Diffusion amount (eight ticks a frame), switches, output levels
    diffusionSmoother.target = diffusion.load (relaxed);
    tickInto (diffusionSmoother, s.amount, numDiffuserPairs * count);

    float on[numDiffusers];
    for (size_t j = 0; j < (size_t) numDiffusers; ++j)
        on[j] = (float) diffuserSwitches[j].load (relaxed);

    drySmoother.target = dryLevel.load (relaxed);
    wetSmoother.target = wetLevel.load (relaxed);
    tickInto (wetSmoother, s.wet, 2 * count);
    tickInto (drySmoother, s.dry, 2 * count);

    const float shimmerAmount = shimmer.load (relaxed);
    const float eqFactor = eqOutputFactor.load (relaxed);
    const float w = width.load (relaxed);

    // The shortest whole delay any tap reads at each frame (0 for a delay
    // outside the memory, which the general read handles).
    const float limit = (float) capacity;
    auto wholeOf = [limit] (float d) { return d >= 0.0f && d < limit ? (int) d : 0; };

    for (int k = 0; k < count; ++k)
    {
        int m = INT_MAX;

        for (int n = 0; n < numErTaps; ++n)
            if (erOn[n])
                m = std::min (m, wholeOf (s.erDelay[n][k]));

        for (int j = 0; j < numDiffusers; ++j)
            m = std::min (m, wholeOf (s.diffuserDelay[j][k]));

        if (echoOn)
            m = std::min (m, wholeOf (s.echoDelay[k]));

        s.minimumWhole[k] = m;
    }

    int at = writeIndex;
    if (at >= capacity || at < 0)
        at = skWrapIndex (at, capacity);

    float* memory = buffer.data();

    for (int k0 = 0; k0 < count;)
    {
        // A run may go on while no tap reaches a frame written in it.
        int k1 = k0 + 1;
        while (k1 < count && s.minimumWhole[k1] > k1 - k0)
            ++k1;

        for (int n = 0; n < numErTaps; ++n)
            if (erOn[n])
                readTap (s.erDelay[n], s.erValue[n], at, k0, k1);

        for (int j = 0; j < numDiffusers; ++j)
            readTap (s.diffuserDelay[j], s.diffuserValue[j], at, k0, k1);

        if (echoOn)
            readTap (s.echoDelay, s.echoValue, at, k0, k1);

        for (int k = k0; k < k1; ++k)
        {
            // 10. Early reflections: odd taps left, even taps right
            const float mix = s.erMix[k];
            float erL = 0.0f, erR = 0.0f;

            for (int n = 0; n < numErTaps; ++n)
            {
                if (! erOn[n])
                    continue;

                const float contribution = s.erValue[n][k] * erGain[n] * mix;
                if ((n & 1) == 0) erL += contribution;
                else              erR += contribution;
            }

            // 11. Diffusion taps, summed in double
            double dL = 0.0, dR = 0.0;
            for (int j = 0; j < numDiffuserPairs; ++j)
            {
                const float amount = s.amount[numDiffuserPairs * k + j];
                dL += (double) (s.diffuserValue[2 * j][k] * amount * on[2 * j]);
                dR += (double) (s.diffuserValue[2 * j + 1][k] * amount * on[2 * j + 1]);

                if (dL <= (double) invalidLimit) dL = 0.0;
                if (dR <= (double) invalidLimit) dR = 0.0;
            }

            // 12. Echo tap and 13. its panning
            const float e = echoOn ? s.echoValue[k] : 0.0f;
            const float p = s.pan[k];
            const float eL = p * e;
            const float eR = (1.0f - p) * e;

            // 14. Recirculation input
            const double sum = std::clamp (dL + dR, -1.0, 1.0);
            const double h = feedbackHighPass.processSample (sum);
            const double t = (2.0 / 3.141592653589793) * (double) sk_exact::atanf ((float) (0.125 * (double) f * h));
            double loop = t + (double) (e * f + s.x[k]);

            // 15. Shimmer
            if (shimmerAmount > 0.0f)
                loop += (double) (shimmerAmount * shifter.processSample ((float) loop));

            // 16. Limit, equalise and write
            const double y = std::clamp (std::tanh (loop), -1.0, 1.0);
            eqInput = (float) y;
            const double eq = eqHigh.processSample (eqMid.processSample (eqLow.processSample (y)));

            int position = at + k;
            position -= position >= capacity ? capacity : 0;
            memory[position] = eqFactor * (float) eq;

            // 17. Output
            left[k] = (float) ((double) s.wet[2 * k] * ((double) (w * eL + (1.0f - w) * e + erL) + dL)
                               + (double) (s.dry[2 * k] * s.inL[k]));
            right[k] = (float) ((double) s.wet[2 * k + 1] * ((double) (w * eR + (1.0f - w) * e + erR) + dR)
                                + (double) (s.dry[2 * k + 1] * s.inR[k]));
        }

        k0 = k1;
    }

    const int last = at + count - 1;
    writeIndex = (last >= capacity ? last - capacity : last) + 1;
}
