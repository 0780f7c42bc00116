/*
 * Runs a stereo delay network one frame at a time: the input is conditioned to mono, taps are read
 * from a circular memory, and their limited, equalised sum is written back into it. The setters
 * only store atomics or filter designs, which the next frame picks up and mostly smooths.
 * setSampleRate has to run before any audio, since a capacity of 0 makes processSample return at
 * once. Within a frame the taps are read before the write, and the write index moves on after it.
 * A loop guard and a silence count watch what goes into the memory; the silence count decides how
 * much restartModulation may reset.
 */
#include "SK_KestraneEngine.h"
#include "SK_Denormals.h"
#include "SK_ExactTanh.h"
#include "SK_SmoothedDelayWrite.h"
#include "SK_WrapIndex.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace
{
constexpr float twoPi = 6.2831855f;
constexpr float invalidLimit = -9.94626945e17f;
constexpr float eqShelfQ = 0.58f;
constexpr float cutShelfQ = 0.707f;
constexpr float lowCutHz = 300.0f;
constexpr float highCutHz = 2000.0f;

// One-pole coefficient for a time in ms at fs, in float; a time of 0 gives 0.
float coefficientForMs (float ms, double fs) noexcept
{
    // The exponent is -2 pi over the time in samples: 1 ms at 44100 Hz is 44.1 samples and gives
    // about 0.867. A negative time would give a coefficient above 1, which grows instead of
    // settling, so callers clamp to 0 first.
    return std::exp (-twoPi / (ms * 0.001f * (float) fs));
}

bool isFinite (float v) noexcept { return std::isfinite (v); }
}

SK_KestraneEngine::SK_KestraneEngine()
{
    // The atomic arrays have no initialisers in the class, so their starting values are stored
    // here.
    for (int i = 0; i < numErTaps; ++i)
    {
        erGains[(size_t) i].store (0.0f, std::memory_order_relaxed);
        erTimesMs[(size_t) i].store (defaultErTimesMs[(size_t) i], std::memory_order_relaxed);
    }

    for (int i = 0; i < numDiffusers; ++i)
    {
        diffuserTimesMs[(size_t) i].store (defaultDiffuserTimesMs[(size_t) i], std::memory_order_relaxed);
        diffuserSwitches[(size_t) i].store (1, std::memory_order_relaxed);
    }

    // Points run evenly in log frequency from 0.0001 to 0.49 of the sample rate, each about 1.144
    // times the one before. At 44100 Hz that is 4.41 Hz to about 21.6 kHz.
    constexpr double lowest = 1.0e-4, highest = 0.49;
    for (int i = 0; i < eqGridPoints; ++i)
    {
        const double w = 2.0 * 3.141592653589793 * lowest * std::pow (highest / lowest, (double) i / (eqGridPoints - 1));
        eqGrid[(size_t) i] = { std::cos (w), std::sin (w), std::cos (2.0 * w), std::sin (2.0 * w) };
    }

    preDelayLine.sampleRate = 44100.0;
    prepareOscillator (modOscillator, 44100.0, modulationSeed);
    prepareOscillator (panOscillator, 44100.0, panSeed);
}

void SK_KestraneEngine::prepareOscillator (sonderik::SK_QuadratureOsc& osc, double fs, juce::int64 seed) noexcept
{
    osc.sampleRate = fs;
    // The smoothing time constant is fs / 2 pi samples, about 0.16 s at whatever rate is given.
    osc.smoothCoefficient = std::exp (-twoPi / (float) fs);
    osc.smoothComplement = 1.0f - osc.smoothCoefficient;
    osc.smoothedRandom = 0.0f;
    osc.phase = 0.0f;
    osc.value = 0.0;
    osc.setRandomSeed (seed);
    osc.heldRandom = osc.secondRandom = 0.0;
    osc.heldRandomFloat = 0.0f;
}

//==============================================================================
void SK_KestraneEngine::setSampleRate (double rate, float maxDelayMs)
{
    // Written as a negated test so that NaN is refused too. A refused call leaves the earlier
    // set-up as it was.
    if (! (rate > 0.0) || ! std::isfinite (rate) || ! (maxDelayMs > 0.0f) || ! isFinite (maxDelayMs))
        return;

    // Stored before anything else because setEchoTime below reads the rate back to turn
    // milliseconds into samples.
    sampleRate.store (rate, std::memory_order_relaxed);
    msPerSample = (float) (1000.0 / rate);
    // At least one frame, so the wrap arithmetic has a length to work with. 5010 ms at 44100 Hz
    // gives 220941 frames.
    const int n = std::max (1, (int) ((double) maxDelayMs * rate * 0.001));

    // assign() keeps the vectors' storage when it is already large enough, so
    // sizing once for the highest rate lets later rate changes run allocation-free.
    preDelayLine.sampleRate = rate;
    preDelayLine.size = std::max (1, (int) (rate * (double) preDelayCapacityMs * 0.001));
    preDelayLine.prepare();

    shifter.setSampleRate (rate);
    shifter.setPitch (12.0f, 1.0f);

    writeIndex = 0;
    capacity = n;
    buffer.assign ((size_t) n, 0.0f);

    clear();

    echoSmoothCoefficient.store (coefficientForMs (1.0f, rate), std::memory_order_relaxed);
    echoSmoother.value = 0.0f;
    setEchoTime (5.0f);

    // The lanes' states are dropped rather than brought back, because the modulators and time
    // smoothers start afresh below. Left live, they would count as newer and overwrite the fresh
    // ones.
    diffuserLanes.live = false;
    for (size_t i = 0; i < modulators.size(); ++i)
        modulators[i].prepare (rate, modulatorPeriods[i]);

    prepareOscillator (modOscillator, rate, modulationSeed);
    prepareOscillator (panOscillator, rate, panSeed);
    decimatorPhase = 0.0f;
    shifter.restartHeads();
    // The memory has just been zeroed, so it counts as a full length of silence and a
    // restartModulation straight after set-up takes its complete reset.
    silentFrames = capacity;
    loopGuard = 1.0f;
    quietFrames = 0;

    preDelaySmoother.setTime (0.050f, rate);
    preDelaySmoother.value = 0.0f;
    erMixSmoother.setTime (0.010f, rate);
    erMixSmoother.value = 0.0f;
    diffusionSmoother.setTime (0.010f, rate);
    diffusionSmoother.value = 0.0f;

    for (auto& s : erTimeSmoothers)
    {
        s.setTime (0.025f, rate);
        s.value = 0.0f;
    }

    for (auto& s : diffuserTimeSmoothers)
    {
        s.setTime (0.025f, rate);
        s.value = 0.0f;
    }

    // The shelves and equaliser bands are set to 0 dB, and applyFilterChanges hands the designs
    // over here so that the first frame already has them and a matching eqPeakGain.
    lowCutControl.set (SK_BiquadFilter::lowShelf, lowCutHz, cutShelfQ, 0.0f);
    highCutControl.set (SK_BiquadFilter::highShelf, highCutHz, cutShelfQ, 0.0f);
    eqLowControl.set (SK_BiquadFilter::lowShelf, 1000.0f, eqShelfQ, 0.0f);
    eqMidControl.set (SK_BiquadFilter::peak, 4000.0f, 0.707f, 0.0f);
    eqHighControl.set (SK_BiquadFilter::highShelf, 8000.0f, eqShelfQ, 0.0f);
    feedbackHighPass.setParameters (SK_BiquadFilter::highpass, 30.0 / rate, 0.707, 0.0);
    applyFilterChanges (rate);

    swellFollower.setTime (0.025f, rate);
    // Replaces the coefficient setEchoTime stored above, so this must stay after that call. The
    // follower keeps 25 ms until the next echo time arrives.
    swellCoefficient.store (swellFollower.coefficient, std::memory_order_relaxed);
    swellFollower.value = 0.0f;
    swellRectified = 0.0f;

    drySmoother.setTime (0.010f, rate);
    wetSmoother.setTime (0.010f, rate);
    // Both smoothers start at 0 while their levels do not, so the output fades in.
    drySmoother.value = wetSmoother.value = 0.0f;
    dryLevel.store (1.0f, std::memory_order_relaxed);
    wetLevel.store (0.25f, std::memory_order_relaxed);
}

void SK_KestraneEngine::clear() noexcept
{
    // Fills in place without changing the size, so nothing is allocated. The write index stays
    // where it is.
    std::fill (buffer.begin(), buffer.end(), 0.0f);
    shifter.reset();
    currentSample = 0.0f;
    preDelayLine.clear();
}

void SK_KestraneEngine::restartModulation() noexcept
{
    if (capacity <= 0)
        return;

    constexpr auto relaxed = std::memory_order_relaxed;
    const double fs = sampleRate.load (relaxed);

    diffuserLanes.live = false;
    for (size_t i = 0; i < modulators.size(); ++i)
        modulators[i].prepare (fs, modulatorPeriods[i]);

    // The restarted triangles stand at 0: each tap at its own time.
    for (size_t j = 0; j < (size_t) numDiffusers; ++j)
    {
        // At least one sample, the same floor updateDiffuserModulation applies.
        const float ms = std::max (diffuserTimesMs[j].load (relaxed), msPerSample);
        auto& s = diffuserTimeSmoothers[j];
        // Setting target and value together makes the tap jump instead of glide. 47 ms at 44100 Hz
        // becomes about 2072.7 samples.
        s.target = s.value = (float) ((double) ms * fs * 0.001);
    }

    prepareOscillator (modOscillator, fs, modulationSeed);
    prepareOscillator (panOscillator, fs, panSeed);
    echoSmoother.value = (float) ((double) echoTimeMs.load (relaxed) * fs * 0.001);
    decimatorPhase = 0.0f;
    shifter.restartHeads();

    // The write index may move only because the whole memory is zero; with sound in it, a jump
    // would shift every tap's delay.
    if (silentFrames >= capacity)
    {
        // Nothing but zeros in the memories (the long one needs no clearing):
        // they start where set-up starts them. Same sizes: no allocation.
        writeIndex = 0;
        currentSample = 0.0f;
        preDelayLine.prepare();
        shifter.setSampleRate (fs);
        shifter.setPitch (12.0f, 1.0f);
        shifter.reset();
        shifter.restartHeads();
        for (auto* f : { &lowCut, &highCut, &feedbackHighPass, &eqLow, &eqMid, &eqHigh })
            f->reset();
        decimatorHeld = decimatorOutput = 0.0f;
        swellFollower.value = swellRectified = 0.0f;
        eqInput = 0.0f;
    }
}

void SK_KestraneEngine::countSilence (const float* inL, const float* inR, const double* written, int count) noexcept
{
    // The bits with the signs shifted out: 0 for +0 and -0 alone (an OR the
    // compiler runs on lanes).
    typedef std::uint32_t FloatBits __attribute__ ((may_alias));
    // may_alias lets the float and double arrays be read as integers without breaking the aliasing
    // rules.
    typedef std::uint64_t DoubleBits __attribute__ ((may_alias));
    const auto* l = reinterpret_cast<const FloatBits*> (inL);
    const auto* r = reinterpret_cast<const FloatBits*> (inR);
    const auto* w = reinterpret_cast<const DoubleBits*> (written);
    std::uint32_t in = 0;
    std::uint64_t out = 0;

    for (int k = 0; k < count; ++k)
    {
        in |= (l[k] | r[k]) << 1;
        // The shift drops the sign: -0.0 becomes 0, while the smallest denormal still leaves a bit
        // set and counts as sound.
        out |= w[k] << 1;
    }

    // One non-zero value anywhere in the run resets the count to 0, even if zeros follow it. The
    // count can therefore be too low but not too high, which is the harmless side for
    // restartModulation.
    silentFrames = (in | out) == 0 ? std::min (silentFrames + count, capacity) : 0;
}

void SK_KestraneEngine::applyFilterChanges (double fs) noexcept
{
    lowCutControl.applyTo (lowCut, fs);
    highCutControl.applyTo (highCut, fs);

    // (every band takes its change, so no short-circuit)
    if (eqLowControl.applyTo (eqLow, fs) | eqMidControl.applyTo (eqMid, fs) | eqHighControl.applyTo (eqHigh, fs))
    {
        // The bands are shelves and one peak: a log grid with their own
        // corners finds the cascade's peak closely enough for a ceiling.
        auto gainAt = [this] (double nf)
        {
            return eqLow.magnitudeAt (nf) * eqMid.magnitudeAt (nf) * eqHigh.magnitudeAt (nf);
        };

        // The grid may step over a narrow peak, so the gain at each band's own corner is taken as
        // well.
        double peak = std::max ({ gainAt (eqLow.frequency), gainAt (eqMid.frequency), gainAt (eqHigh.frequency) });
        double squaredPeak = 0.0;

        for (const auto& [c1, s1, c2, s2] : eqGrid)
            squaredPeak = std::max (squaredPeak, eqLow.squaredMagnitude (c1, s1, c2, s2) * eqMid.squaredMagnitude (c1, s1, c2, s2)
                                                     * eqHigh.squaredMagnitude (c1, s1, c2, s2));

        // The grid is searched on squared gains, so one square root at the end does for all its
        // points.
        peak = std::max (peak, std::sqrt (squaredPeak));
        // A peak that is not finite counts as 1, the value of a flat equaliser, so loopCeiling has
        // a usable number.
        eqPeakGain = std::isfinite (peak) ? peak : 1.0;
    }
}

float SK_KestraneEngine::loopCeiling (float feedback, float eqFactor) const noexcept
{
    // (a flat loop's own rounding of 1 leaves it alone)
    const double gain = (double) feedback * (double) eqFactor * eqPeakGain;
    // With feedback 0.89, eqFactor 1 and a peak of 2, the gain is 1.78 and the ceiling 0.5. The
    // small margin matters because runLoopGuard takes its short path only when the ceiling is
    // exactly 1. A gain of 0 also returns 1, so there is no division by it.
    return gain > (double) feedbackLimit * (1.0 + 1.0e-6) ? (float) ((double) feedbackLimit / gain) : 1.0f;
}

bool SK_KestraneEngine::runLoopGuard (const float* x, float* writeGains, int count, float ceiling, float eqFactor) noexcept
{
    const double fs = sampleRate.load (std::memory_order_relaxed);
    // At 44100 Hz this is 8820 frames in a row below quietInputLevel.
    const int hold = (int) (quietHoldSeconds * fs);

    // Normal use: the guard at rest at 1 with nothing to hold it back; only
    // the quiet count moves.
    if (loopGuard == 1.0f && ceiling == 1.0f)
    {
        // (from the end: with input present the first look finds it)
        int lastLoud = count - 1;
        while (lastLoud >= 0 && std::abs (x[lastLoud]) < quietInputLevel)
            --lastLoud;

        // Gives the count the frame-by-frame loop below would reach. With 128 frames and the last
        // loud one at 100, 27 quiet frames remain.
        quietFrames = lastLoud < 0 ? std::min (quietFrames + count, hold) : std::min (count - 1 - lastLoud, hold);
        // Only the first gain is filled in on this path; the return value true tells the caller
        // that it holds for every frame.
        writeGains[0] = eqFactor;
        return true;
    }

    // A full travel between 0 and 1 would take guardRampSeconds, so a drop to a ceiling of 0.5
    // takes half of that.
    const float step = (float) (1.0 / (guardRampSeconds * fs));

    for (int k = 0; k < count; ++k)
    {
        quietFrames = std::abs (x[k]) >= quietInputLevel ? 0 : std::min (quietFrames + 1, hold);
        const float target = quietFrames >= hold ? ceiling : 1.0f;
        // min and max stop the ramp exactly on the target. The guard thus returns to exactly 1,
        // which the equality test of the short path relies on.
        loopGuard = loopGuard < target ? std::min (loopGuard + step, target) : std::max (loopGuard - step, target);
        writeGains[k] = eqFactor * loopGuard;
    }

    return false;
}

//==============================================================================
void SK_KestraneEngine::updateDiffuserModulation() noexcept
{
    const double fs = sampleRate.load (std::memory_order_relaxed);
    const float oneSampleMs = msPerSample;

    for (int k = 0; k < 4; ++k)
    {
        for (int m = 0; m < 2; ++m)
        {
            const int i = 2 * k + m;
            const float s = modulators[(size_t) i].process();
            // p is 2 * i, so modulator i drives diffusers 2i and 2i + 1 in opposite directions.
            // For k = 1, m = 1 these are 6 and 7: with s = 0.5 their default 180 and 190 ms become
            // 184 and 186.
            const size_t p = (size_t) (4 * k + 2 * m);   // 0-based: diffusers p and p + 1
            // A delay of 0 would read the slot about to be overwritten, which holds the oldest
            // sample. One sample is the shortest delay that reads the newest.
            const float up = std::max (diffuserTimesMs[p].load (std::memory_order_relaxed) + diffuserDepthMs * s, oneSampleMs);
            const float down = std::max (diffuserTimesMs[p + 1].load (std::memory_order_relaxed) - diffuserDepthMs * s, oneSampleMs);
            diffuserTimeSmoothers[p].target = (float) ((double) up * fs * 0.001);
            diffuserTimeSmoothers[p + 1].target = (float) ((double) down * fs * 0.001);
        }
    }
}

void SK_KestraneEngine::processSample (float* left, float* right, float inputLevel, float feedback, int k) noexcept
{
    if (capacity <= 0)
        return;

    constexpr auto relaxed = std::memory_order_relaxed;
    const double fs = sampleRate.load (relaxed);
    const float f = isFinite (feedback) ? feedback : 0.0f;

    // Must come before the modulators and time smoothers are touched, since after processBlock the
    // lanes may hold newer states than they do.
    returnDiffuserLanes();
    applyFilterChanges (fs);

    // 1. Echo pan oscillator: one triangle cycle per echo period.
    panOscillator.increment = panIncrement.load (relaxed);
    panOscillator.nextValue (sonderik::SK_QuadratureOsc::triangle);
    const float pan = (float) panOscillator.value;

    // 2. Input level and mono sum; a non-finite input sample counts as silence.
    const float inL = skFiniteOrZero (inputLevel * left[k]);
    const float inR = skFiniteOrZero (inputLevel * right[k]);
    // The float sum of two finite channels can still overflow, hence a second check.
    const float mono = skFiniteOrZero ((float) ((double) (inL + inR) * 0.5));

    // 3. Pre-delay
    preDelaySmoother.target = preDelayTargetMs.load (relaxed);
    const float preDelayMs = preDelaySmoother.tick();
    preDelayLine.targetDelay = (float) ((double) preDelayMs * fs * 0.001);
    float c = SK_SmoothedDelayWrite (preDelayLine, mono, 0.0f);

    // 4. Sample-rate reduction
    decimatorPhase += decimationStep.load (relaxed);
    // A step of 1 refreshes the held value each frame, so dc is 0 and the signal passes unchanged.
    // With 0.5 it is refreshed every second frame.
    if (decimatorPhase >= 1.0f)
    {
        // Subtracting 1 instead of zeroing keeps the remainder, so rates that do not divide fs are
        // right on average.
        decimatorPhase -= 1.0f;
        decimatorHeld = c;
    }
    // The blend amounts to the held value plus dc squared: held 0.5 and input 0.7 give 0.54.
    const float dc = c - decimatorHeld;
    c = decimatorHeld * (1.0f - dc) + c * dc;
    decimatorOutput = c;

    // 5. Cut shelves
    c = (float) lowCut.processSample ((double) c);
    c = (float) highCut.processSample ((double) c);

    // 6. Swell: the input raised by its own envelope
    const float sg = swellGain.load (relaxed);
    if (sg > 0.0f)
    {
        swellRectified = std::abs (c);
        const float a = std::min (swellAmount.load (relaxed), 1.0f);
        // The coefficient is loaded each frame because setEchoTime ties the envelope's speed to
        // the echo time.
        swellFollower.coefficient = swellCoefficient.load (relaxed);
        swellFollower.complement = 1.0f - swellFollower.coefficient;
        swellFollower.target = swellRectified;
        const float env = swellFollower.tick();
        c = (float) ((double) (1.0f - a) * (double) c + (double) (c * env * sg));
    }

    // (only an input near the float limit could overflow on the way)
    const float x = skFiniteOrZero (c);
    currentSample = x;

    // 7. Diffusion times
    updateDiffuserModulation();
    for (auto& s : diffuserTimeSmoothers)
        s.tick();

    // 8. Echo modulation
    modOscillator.increment = modIncrement.load (relaxed);
    modOscillator.nextValue (modShape.load (relaxed));
    // Loaded once, so the target here and the tap in step 12 agree even if a setter switches the
    // echo during the frame.
    const bool echoOn = echoActive.load (relaxed);
    if (echoOn)
    {
        // Depth in milliseconds at full amount. With a 500 ms echo, amount 0.5 and the oscillator
        // at 1, the time becomes 504 ms, or 540 ms with the boost.
        const double depth = modBoost.load (relaxed) ? 80.0 : 8.0;
        double ms = (double) echoTimeMs.load (relaxed) + modOscillator.value * (double) modAmount.load (relaxed) * depth;
        ms = std::max (ms, (double) msPerSample);
        echoTarget.store ((float) (ms * fs * 0.001), relaxed);
    }

    // 9. Echo smoother
    echoSmoother.coefficient = echoSmoothCoefficient.load (relaxed);
    echoSmoother.complement = 1.0f - echoSmoother.coefficient;
    echoSmoother.target = echoTarget.load (relaxed);
    const float echoDelay = std::max (0.0f, echoSmoother.tick());

    // Every tap below reads the memory before this frame is written.
    // 10. Early reflections: odd taps left, even taps right
    erMixSmoother.target = erMix.load (relaxed);
    const float mix = erMixSmoother.tick();
    float erL = 0.0f, erR = 0.0f;

    for (size_t n = 0; n < (size_t) numErTaps; ++n)
    {
        const float timeMs = erTimesMs[n].load (relaxed);
        // A tap with no time is skipped, and its smoother stands still meanwhile.
        if (! (timeMs > 0.0001f))
            continue;

        auto& smoother = erTimeSmoothers[n];
        smoother.target = timeMs;
        const float t = smoother.tick();
        // These smoothers run in milliseconds, unlike the diffusers', and are converted to samples
        // at each read.
        const float v = readDelay ((float) ((double) t * fs * 0.001));
        const float contribution = v * erGains[n].load (relaxed) * mix;

        if ((n & 1) == 0) erL += contribution;
        else              erR += contribution;
    }

    // 11. Diffusion taps, summed in double
    diffusionSmoother.target = diffusion.load (relaxed);
    double dL = 0.0, dR = 0.0;

    for (size_t j = 0; j < (size_t) numDiffuserPairs; ++j)
    {
        // Ticked once per pair, so eight times a frame: the glide is eight times as fast as its
        // set time, and each pair gets a slightly different amount. Changing the number of pairs
        // would change both.
        const float amount = diffusionSmoother.tick();
        const size_t a = 2 * j, b = 2 * j + 1;
        dL += (double) (readDelay (diffuserTimeSmoothers[a].value) * amount * (float) diffuserSwitches[a].load (relaxed));
        dR += (double) (readDelay (diffuserTimeSmoothers[b].value) * amount * (float) diffuserSwitches[b].load (relaxed));

        if (dL <= (double) invalidLimit) dL = 0.0;
        if (dR <= (double) invalidLimit) dR = 0.0;
    }

    // 12. Echo tap and 13. its panning
    const float e = echoOn ? readDelay (echoDelay) : 0.0f;
    // Maps -1..1 to 0..1. The two shares add up to e, so panning moves the echo without changing
    // its sum.
    const float p = (pan + 1.0f) * 0.5f;
    const float eL = p * e;
    const float eR = (1.0f - p) * e;

    // 14. Recirculation input
    const double s = std::clamp (dL + dR, -1.0, 1.0);
    // The high-pass is recursive, so it has to run once per frame, in order, even when feedback is
    // 0.
    const double h = feedbackHighPass.processSample (s);
    // The arctangent keeps the diffusion's share well below the echo's: f = 0.89 and h = 1 give
    // about 0.07, against 0.89 for an echo of 1.
    const double t = (2.0 / 3.141592653589793) * (double) std::atan ((float) (0.125 * (double) f * h));
    double loop = t + (double) (e * f + x);

    // 15. Shimmer: every pass through the loop lifts the shifted part an octave
    const float shimmerAmount = shimmer.load (relaxed);
    // At 0 the shifter is not run at all, so its state waits unchanged.
    if (shimmerAmount > 0.0f)
        loop += (double) (shimmerAmount * shifter.processSample ((float) loop));

    // 16. Limit, equalise and write
    // Single precision is all the memory keeps (and what the block form's lanes compute).
    const double y = std::clamp ((double) sk_exact::tanhf ((float) loop), -1.0, 1.0);
    eqInput = (float) y;
    const double eq = eqHigh.processSample (eqMid.processSample (eqLow.processSample (y)));

    // The increment below may leave the index equal to capacity. It is wrapped here, before the
    // next write; reads in between accept that value.
    if (writeIndex >= capacity || writeIndex < 0)
        writeIndex = skWrapIndex (writeIndex, capacity);
    const float eqFactor = eqOutputFactor.load (relaxed);
    float writeGain = eqFactor;
    // With a single frame the one gain is filled in on both paths, so the return value can be
    // ignored.
    runLoopGuard (&x, &writeGain, 1, loopCeiling (f, eqFactor), eqFactor);
    buffer[(size_t) writeIndex] = writeGain * (float) eq;
    ++writeIndex;
    // The input is counted as well as the written value, because sound still inside the pre-delay
    // has not reached the memory yet.
    countSilence (&inL, &inR, &eq, 1);

    // 17. Output
    const float w = width.load (relaxed);
    // With the dry share excluded its smoother heads for 0, so switching fades instead of
    // clicking.
    drySmoother.target = dryInEngine ? dryLevel.load (relaxed) : 0.0f;
    wetSmoother.target = wetLevel.load (relaxed);

    float wet = wetSmoother.tick();
    float dry = drySmoother.tick();
    // Width blends the panned echo with the centred one. For e = 1, p = 0.75 and w = 0.5 the left
    // gets 0.875 and the right 0.625.
    left[k] = (float) ((double) wet * ((double) (w * eL + (1.0f - w) * e + erL) + dL) + (double) (dry * inL));

    // A second tick for the right channel, so these smoothers advance twice per frame and reach
    // their targets in half the set time.
    wet = wetSmoother.tick();
    dry = drySmoother.tick();
    right[k] = (float) ((double) wet * ((double) (w * eR + (1.0f - w) * e + erR) + dR) + (double) (dry * inR));
}

//==============================================================================
void SK_KestraneEngine::setDryLevel (float level) noexcept
{
    // As in the other float setters, a value that is not finite is ignored and the last one stays
    // in force.
    if (isFinite (level))
        dryLevel.store (level, std::memory_order_relaxed);
}

void SK_KestraneEngine::setWetLevel (float level) noexcept
{
    if (isFinite (level))
        wetLevel.store (level, std::memory_order_relaxed);
}

void SK_KestraneEngine::setEqLow (float hz, float gainDb) noexcept
{
    if (isFinite (hz) && isFinite (gainDb))
        eqLowControl.set (SK_BiquadFilter::lowShelf, hz, eqShelfQ, gainDb);
}

void SK_KestraneEngine::setEqMid (float hz, float q, float gainDb) noexcept
{
    // One bad argument rejects the whole call, so a band is not designed from a mix of new and old
    // values.
    if (isFinite (hz) && isFinite (q) && isFinite (gainDb))
        eqMidControl.set (SK_BiquadFilter::peak, hz, q, gainDb);
}

void SK_KestraneEngine::setEqHigh (float hz, float gainDb) noexcept
{
    if (isFinite (hz) && isFinite (gainDb))
        eqHighControl.set (SK_BiquadFilter::highShelf, hz, eqShelfQ, gainDb);
}

void SK_KestraneEngine::setEqGain (float factor) noexcept
{
    if (isFinite (factor))
        eqOutputFactor.store (factor, std::memory_order_relaxed);
}

void SK_KestraneEngine::setPreDelay (float ms) noexcept
{
    if (isFinite (ms))
        preDelayTargetMs.store (ms, std::memory_order_relaxed);
}

void SK_KestraneEngine::setDecimation (float index) noexcept
{
    if (! isFinite (index))
        return;

    // An index outside the list would read outside the rate table.
    const int i = std::clamp ((int) index, 0, numDecimationRates - 1);
    const double fs = sampleRate.load (std::memory_order_relaxed);
    decimationIndex.store (index, std::memory_order_relaxed);
    // The step is the share of a held sample that passes per frame, at the rate stored now: index
    // 3 at 44100 Hz gives 0.5. Index 0 gives 1, a fresh sample each frame.
    decimationStep.store (i > 0 ? (float) ((double) decimationRates[(size_t) i] / fs) : 1.0f, std::memory_order_relaxed);
}

void SK_KestraneEngine::setLowCut (float gainDb) noexcept
{
    if (isFinite (gainDb))
        lowCutControl.set (SK_BiquadFilter::lowShelf, lowCutHz, cutShelfQ, gainDb);
}

void SK_KestraneEngine::setHighCut (float gainDb) noexcept
{
    if (isFinite (gainDb))
        highCutControl.set (SK_BiquadFilter::highShelf, highCutHz, cutShelfQ, gainDb);
}

void SK_KestraneEngine::setSwell (float gain, float amount) noexcept
{
    if (isFinite (gain) && isFinite (amount))
    {
        swellGain.store (gain, std::memory_order_relaxed);
        // Stored doubled and capped at 1 by processSample, so an amount of 0.5 already removes the
        // plain signal.
        swellAmount.store (2.0f * amount, std::memory_order_relaxed);
    }
}

void SK_KestraneEngine::setErLevel (int index, float level) noexcept
{
    if (index >= 0 && index < numErTaps && isFinite (level))
        erGains[(size_t) index].store (level, std::memory_order_relaxed);
}

void SK_KestraneEngine::setErMix (float amount) noexcept
{
    if (isFinite (amount))
        erMix.store (amount, std::memory_order_relaxed);
}

void SK_KestraneEngine::setErTime (int index, float ms) noexcept
{
    if (index >= 0 && index < numErTaps && isFinite (ms))
        erTimesMs[(size_t) index].store (ms, std::memory_order_relaxed);
}

void SK_KestraneEngine::setDiffuserTime (int index, float ms) noexcept
{
    if (index >= 0 && index < numDiffusers && isFinite (ms))
        diffuserTimesMs[(size_t) index].store (ms, std::memory_order_relaxed);
}

void SK_KestraneEngine::setDiffuserSwitch (int index, int on) noexcept
{
    // The value multiplies the tap in processSample: 0 mutes it, 1 passes it, and other numbers
    // scale it.
    if (index >= 0 && index < numDiffusers)
        diffuserSwitches[(size_t) index].store (on, std::memory_order_relaxed);
}

void SK_KestraneEngine::setDiffusion (float amount) noexcept
{
    if (isFinite (amount))
        diffusion.store (amount, std::memory_order_relaxed);
}

void SK_KestraneEngine::setEchoTime (float ms) noexcept
{
    // An echo time from a tempo of 0 is infinite: keep the last time. A
    // negative time would make the swell follower grow without bound.
    if (! isFinite (ms))
        return;

    ms = std::max (ms, 0.0f);
    const double fs = sampleRate.load (std::memory_order_relaxed);

    echoTimeMs.store (ms, std::memory_order_relaxed);
    echoTarget.store ((float) ((double) ms * fs * 0.001), std::memory_order_relaxed);
    // Below this threshold processSample skips the echo read and leaves echoTarget unmodulated.
    echoActive.store (ms > 0.0001f, std::memory_order_relaxed);
    swellCoefficient.store (coefficientForMs (ms, fs), std::memory_order_relaxed);
    // 4096 phase steps make one cycle, so 500 ms at 44100 Hz gives about 0.186 per frame. The
    // floor of 1 ms avoids a division by 0 when the echo is off.
    panIncrement.store ((float) ((1.0 / ((double) std::max (ms, 1.0f) * 0.001)) * 4096.0 / fs), std::memory_order_relaxed);
}

void SK_KestraneEngine::setSmoothing (float ms) noexcept
{
    if (isFinite (ms))
        echoSmoothCoefficient.store (coefficientForMs (std::max (ms, 0.0f), sampleRate.load (std::memory_order_relaxed)),
                                     std::memory_order_relaxed);
}

void SK_KestraneEngine::setModRate (float hz) noexcept
{
    if (! isFinite (hz))
        return;

    modFrequency.store (hz, std::memory_order_relaxed);
    // The same 4096 steps per cycle: 1 Hz at 44100 Hz is about 0.093 per frame.
    modIncrement.store ((float) (4096.0 * (double) hz / sampleRate.load (std::memory_order_relaxed)), std::memory_order_relaxed);
}

void SK_KestraneEngine::setModShape (int wave) noexcept
{
    constexpr int shapes[] = { sonderik::SK_QuadratureOsc::sine,
                               sonderik::SK_QuadratureOsc::triangle,
                               sonderik::SK_QuadratureOsc::randomSmooth };

    // Positions in the list are the caller's numbering, so its order must stay. An index outside
    // it keeps the current shape.
    if (wave >= 0 && wave < 3)
        modShape.store (shapes[wave], std::memory_order_relaxed);
}

void SK_KestraneEngine::setModAmount (float amount, bool boost) noexcept
{
    if (isFinite (amount))
        modAmount.store (amount, std::memory_order_relaxed);
    // The boost is stored even when the amount was refused.
    modBoost.store (boost, std::memory_order_relaxed);
}

void SK_KestraneEngine::setWidth (float value) noexcept
{
    // No range is enforced here; the blend in processSample expects 0 to 1.
    if (isFinite (value))
        width.store (value, std::memory_order_relaxed);
}

void SK_KestraneEngine::setShimmer (float value) noexcept
{
    // Zero or a negative value turns the shimmer off in processSample.
    if (isFinite (value))
        shimmer.store (value, std::memory_order_relaxed);
}
