/*
 * Exercises SK_RoomBReverb through its setters and process, and reads or writes its public combs,
 * lfos, input filters and freeze fields. Seeded noise and identically seeded reverbs make runs
 * repeatable, so two instances given the same controls can be compared sample by sample. The
 * reverb keeps its tail between process calls, so comparisons start from fresh instances and hand
 * both the same blocks in the same order. A plain per-sample version built from the reverb's own
 * parts serves as the reference for the slice-wise process.
 */
#include <gtest/gtest.h>
#include "SK_RoomBReverb.h"
#include "AllocationCounter.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <memory>
#include <vector>

namespace
{
// Fills the first burst samples with noise from -0.5 up to 0.5 and leaves the rest silent, so the
// tail can be heard alone. burst must not exceed length.
std::vector<float> noiseBurst (int length, int burst, juce::int64 seed)
{
    juce::Random r (seed);
    std::vector<float> x ((size_t) length, 0.0f);
    for (int i = 0; i < burst; ++i)
        x[(size_t) i] = r.nextFloat() - 0.5f;
    return x;
}

// Sum of squares over from up to, but not including, to. It is not divided by the length, so
// callers scale windows of different lengths themselves.
double energy (const std::vector<float>& x, int from, int to)
{
    double e = 0.0;
    for (int i = from; i < to; ++i)
        e += (double) x[(size_t) i] * x[(size_t) i];
    return e;
}

// The set-up of the amp simulator's built-in reverb, seeded.
std::unique_ptr<SK_RoomBReverb> makeReverb (float modulation = 0.0f)
{
    // Two calls with the same modulation give twins with equal seeds and settings, which the
    // comparisons below rely on.
    auto r = std::make_unique<SK_RoomBReverb>();
    r->setRandomSeed (42);
    r->setSampleRate (44100.0);
    r->setInputGain (0.25f);
    r->setSize (0.5f);
    r->setDecayTime (1250.0f);
    r->setDamping (1.0f);
    r->setModulation (modulation);
    r->setLowCut (75.0f);
    return r;
}
}

TEST (RoomBReverb, SizeAndDecaySetCombDelaysAndLoopGains)
{
    auto r = std::make_unique<SK_RoomBReverb>();
    r->setSampleRate (44100.0);

    // before a decay time is set the combs do not recirculate
    for (const auto& c : r->combs)
        EXPECT_LT (c.feedbackGain, 1.0e-30f);

    // Size 0.5 gives a factor of 0.85, which scales the comb times: comb 5 has 0.85 * 78 ms = 66.3
    // ms, 2923.83 samples at 44.1 kHz, cut to 2923.
    r->setSize (0.5f);
    EXPECT_FLOAT_EQ (r->sizeFactor, 0.85f);
    EXPECT_EQ (r->combs[0].delaySamples, 1874);
    EXPECT_EQ (r->combs[6].delaySamples, 1893);
    EXPECT_EQ (r->combs[5].delaySamples, (int) (0.85f * 78.0f * 44.1));

    // The decay time is scaled by the size factor too: 1.25 s * 0.85 = 1.0625 s. A comb of 42.5 ms
    // then needs a gain of 10^-0.12, about 0.759, per pass.
    r->setDecayTime (1250.0f);
    EXPECT_NEAR (r->combs[0].feedbackGain, std::pow (10.0, -3.0 * 0.0425 / 1.0625), 2.0e-4);
    EXPECT_NEAR (r->combs[0].feedbackGain, 0.759f, 1.0e-3f);

    // every comb loses 60 dB in decay time * size factor
    for (const auto& c : r->combs)
    {
        // Passes within the scaled decay time: 1874 samples take 42.49 ms, so about 25 passes of
        // -2.4 dB each make up the 60 dB.
        const double periods = 1.0625 / (c.delaySamples / 44100.0);
        EXPECT_NEAR (20.0 * std::log10 (c.feedbackGain) * periods, -60.0, 0.01);
    }

    // longer combs lose more per pass
    EXPECT_LT (r->combs[5].feedbackGain, r->combs[0].feedbackGain);
}

TEST (RoomBReverb, ControlsMapToTheirRanges)
{
    auto r = std::make_unique<SK_RoomBReverb>();

    // The control runs against the coefficient: 0 to 1 maps to 0.8 down to 0.2.
    r->setDamping (1.0f);
    EXPECT_FLOAT_EQ (r->damping, 0.2f);
    r->setDamping (0.0f);
    EXPECT_FLOAT_EQ (r->damping, 0.8f);
    r->setDamping (0.5f);
    EXPECT_FLOAT_EQ (r->damping, 0.5f);

    r->setModulation (1.0f);
    EXPECT_FLOAT_EQ (r->modulationDepth, 1.0f);
    for (const auto& lfo : r->lfos)
    {
        EXPECT_FLOAT_EQ (lfo.frequency, 2.0f);
        // One LFO cycle spans 4096 phase units, so 2 Hz at the default 44.1 kHz advances by about
        // 0.186 per sample.
        EXPECT_FLOAT_EQ (lfo.increment, (float) (4096.0 * 2.0 / 44100.0));
    }

    // Buffers follow the new rate: 80 ms or 7680 samples per comb line, 10 ms or 960 samples per
    // output allpass.
    r->setSampleRate (96000.0);
    EXPECT_EQ (r->combs[0].line.size, (int) (96000 * 0.08));
    EXPECT_EQ (r->outputAllpasses[0].length, 960);
    EXPECT_EQ (r->freezeTarget, 0.0f);
}

TEST (RoomBReverb, MixZeroPassesTheInputUnchanged)
{
    auto r = makeReverb (0.5f);
    auto left = noiseBurst (4096, 4096, 1);
    auto right = noiseBurst (4096, 4096, 2);
    // process works in place, so the inputs have to be copied first.
    const auto inL = left, inR = right;

    r->process (left.data(), right.data(), 0.0f, (int) left.size());
    EXPECT_EQ (left, inL);
    EXPECT_EQ (right, inR);

    // The combs still hold a tail from the stereo call, so this also shows that none of it leaks
    // into the mono output at mix 0.
    r->process (left.data(), nullptr, 0.0f, (int) left.size());
    EXPECT_EQ (left, inL);
}

// The mono path used to mix the already mixed left sample a second time, so
// for 0 < mix < 1 the dry share came out as (1 - mix)^2 instead of 1 - mix.
TEST (RoomBReverb, MonoAndStereoApplyTheMixOnce)
{
    const int n = 8192;
    const auto dry = noiseBurst (n, 2000, 3);

    // wet signals: stereo run at mix 1 with the same signal on both sides
    auto wetL = dry, wetR = dry;
    // At mix 1 the dry share is 0, so both buffers end up holding the wet signal alone.
    makeReverb()->process (wetL.data(), wetR.data(), 1.0f, n);
    // Guards against a silent reverb, with which the comparisons below would say nothing about the
    // wet share.
    ASSERT_GT (energy (wetR, 2000, n), 1.0e-3);

    for (float mix : { 0.25f, 0.5f, 0.8f, 1.0f })
    {
        auto mono = dry;
        makeReverb()->process (mono.data(), nullptr, mix, n);

        auto left = dry, right = dry;
        makeReverb()->process (left.data(), right.data(), mix, n);

        for (int i = 0; i < n; ++i)
        {
            const float d = dry[(size_t) i];
            // Mono output carries the right side's wet signal, hence wetR here. At mix 0.25 the
            // dry weight must be 0.75; applied twice it would be 0.5625.
            ASSERT_NEAR (mono[(size_t) i], (1.0f - mix) * d + mix * wetR[(size_t) i], 1.0e-6f) << "mix " << mix << " sample " << i;
            ASSERT_NEAR (left[(size_t) i], (1.0f - mix) * d + mix * wetL[(size_t) i], 1.0e-6f) << "mix " << mix << " sample " << i;
            ASSERT_NEAR (right[(size_t) i], (1.0f - mix) * d + mix * wetR[(size_t) i], 1.0e-6f) << "mix " << mix << " sample " << i;
        }
    }
}

TEST (RoomBReverb, TailDecaysAndFreezeHoldsIt)
{
    const int fs = 44100;
    const int n = fs * 4;

    // Returns the left output of a four second run at mix 1, so dry input cannot reach the result
    // and only what has entered the tank counts.
    auto run = [&] (bool freeze)
    {
        auto r = makeReverb();
        auto left = noiseBurst (n, fs / 10, 5);
        auto right = left;
        const int block = 512;
        juce::Random noise (6);

        for (int start = 0; start < n; start += block)
        {
            // freeze once the burst is in the tank; later input must not enter
            if (freeze && start >= fs / 2)
                r->freezeTarget = 1.0f;

            // The noise starts half a second after the freeze, leaving the freeze amount time to
            // glide to its target before any new input arrives.
            if (freeze && start >= fs)
                for (int i = start; i < std::min (n, start + block); ++i)
                    left[(size_t) i] = right[(size_t) i] = noise.nextFloat() - 0.5f;

            r->process (left.data() + start, right.data() + start, 1.0f, std::min (block, n - start));
        }
        return left;
    };

    const auto decaying = run (false);
    const auto frozen = run (true);

    const double early = energy (frozen, fs / 2, fs);
    // This window is a full second and the early one half a second, hence the division. The bounds
    // allow about 6 dB either way.
    const double late = energy (frozen, 3 * fs, 4 * fs) / 2.0;   // per half second
    EXPECT_GT (late, early * 0.25);
    EXPECT_LT (late, early * 4.0);

    // without freeze 2.5 s of a 1.06 s RT60 leaves far less than -60 dB
    const double decayedLate = energy (decaying, 3 * fs, 4 * fs) / 2.0;
    const double decayedEarly = energy (decaying, fs / 2, fs);
    EXPECT_LT (decayedLate, decayedEarly * 1.0e-6);
}

TEST (RoomBReverb, SeedMakesModulatedOutputReproducible)
{
    const int n = 44100;
    const auto dry = noiseBurst (n, 4410, 9);

    // Modulation is fully on, since the seed can only show in the output through the random LFOs;
    // the new seed replaces the 42 set by makeReverb.
    auto render = [&] (juce::int64 seed)
    {
        auto r = makeReverb (1.0f);
        r->setRandomSeed (seed);
        auto left = dry, right = dry;
        r->process (left.data(), right.data(), 1.0f, n);
        return left;
    };

    const auto a = render (11), b = render (11), c = render (12);
    EXPECT_EQ (a, b);
    EXPECT_NE (a, c);
}

TEST (RoomBReverb, ProcessAllocatesNothingAndSurvivesInvalidInput)
{
    auto r = makeReverb (1.0f);
    auto left = noiseBurst (2048, 2048, 4);
    auto right = left;
    left[100] = std::numeric_limits<float>::quiet_NaN();
    right[200] = std::numeric_limits<float>::infinity();

    {
        // Counts only within this block, so the buffers made above and the silence vector below
        // are left out.
        AllocationCounter allocations;
        r->process (left.data(), right.data(), 0.5f, 2048);
        // Runs mono over the stereo result in left; right keeps its stereo output, so the loop
        // below checks both forms.
        r->process (left.data(), nullptr, 0.5f, 2048);
        EXPECT_EQ (allocations.count(), 0u);
    }

    for (size_t i = 0; i < left.size(); ++i)
    {
        ASSERT_TRUE (std::isfinite (left[i])) << i;
        ASSERT_TRUE (std::isfinite (right[i])) << i;
    }

    // a silent input after the burst decays to silence without denormals lingering
    std::vector<float> silence (44100 * 3, 0.0f);
    r->process (silence.data(), nullptr, 1.0f, (int) silence.size());
    EXPECT_LT (std::abs (silence.back()), 1.0e-6f);
}

namespace
{
// The reverb's step as a loop over samples, every comb once per sample, with
// the C library's tanh: the form the slice-wise process must reproduce (its
// faster tanh moves the output by far less than -100 dB).
void processSampleBySample (SK_RoomBReverb& rv, float* left, float* right, float mix, int numSamples)
{
    // The constants below turn times into samples: at 44.1 kHz the allpass delay is 264, and an
    // LFO value of 1 moves a comb's target by 22 samples on the left and 19 on the right, after
    // truncation.
    const float fs = (float) rv.sampleRate;
    const int allpassDelay = (int) (rv.sampleRate * 6.0 * 0.001);
    const float modScaleLeft = 0.5f * fs * 0.001f;
    const float modScaleRight = 0.45f * fs * 0.001f;
    const float dryGain = 1.0f - mix;

    // evaluate leaves the state alone, so it is advanced here by 2 * lp - state: with lp 0.2 and
    // state 0.1 it becomes 0.3. The low-pass sees tanh (x) but is subtracted from the raw x, which
    // gives the low cut. The state keeps running while openness is 0, so the filter is current
    // when a freeze ends.
    auto inputStage = [&rv] (SK_SaturatingOnePole& filter, float x, float openness)
    {
        const float lp = filter.evaluate (std::tanh (x), true);
        filter.state = skFiniteOrZero (skFlushDenormal (2.0f * lp - filter.state));
        return (x - lp) * openness * rv.inputGain;
    };

    for (int k = 0; k < numSamples; ++k)
    {
        // Both inputs are read before any output is written, because the buffers are overwritten
        // in place.
        const float dryL = skFiniteOrZero (left[k]);
        const float dryR = right != nullptr ? skFiniteOrZero (right[k]) : dryL;

        // Glides towards the target once per sample, ahead of everything that uses it. The flush
        // matters on release: the amount has to reach exactly 0 for frozen below to turn false.
        rv.freezeAmount = skFlushTinyOrInvalid (rv.freezeCoefficient * rv.freezeAmount + rv.freezeComplement * rv.freezeTarget);
        const float open = 1.0f - rv.freezeAmount;
        const bool frozen = rv.freezeAmount != 0.0f;
        const float inL = inputStage (rv.inputFilters[0], dryL, open);
        const float inR = inputStage (rv.inputFilters[1], dryR, open);
        // Damping fades out together with the input, so a fully frozen loop is not damped: at a
        // freeze amount of 0.75 a damping of 0.2 becomes 0.05.
        const float D = open * rv.damping;
        float sumL = 0.0f, sumR = 0.0f;

        for (int j = 0; j < SK_RoomBReverb::numCombsPerSide; ++j)
        {
            // One LFO serves comb j on both sides and advances once per sample; the two scales
            // give the sides different shifts.
            auto& lfo = rv.lfos[(size_t) j];
            lfo.nextValue (sonderik::SK_QuadratureOsc::randomHeld);
            const float r = (float) lfo.value;
            auto& cl = rv.combs[(size_t) j];
            auto& cr = rv.combs[(size_t) (j + SK_RoomBReverb::numCombsPerSide)];
            cl.modulationTarget = (int) (r * modScaleLeft);
            cr.modulationTarget = (int) (r * modScaleRight);
            cl.modulationDepth = rv.modulationDepth;
            cr.modulationDepth = rv.modulationDepth;
            sumL += 0.7f * cl.process (inL, D, frozen);
            const float ar = cr.process (inR, D, frozen);
            // Odd combs are subtracted on the right, so the two sums differ even for equal inputs.
            sumR += (j & 1) == 0 ? 0.7f * ar : -0.7f * ar;
        }

        const float wetL = rv.outputAllpasses[0].processAllpassAt (sumL, (float) allpassDelay, 0.7f);
        const float wetR = rv.outputAllpasses[1].processAllpassAt (sumR, (float) allpassDelay, 0.7f);

        if (right != nullptr)
        {
            left[k] = dryGain * dryL + mix * wetL;
            right[k] = mix * wetR + dryGain * dryR;
        }
        else
        {
            // The left chain has run as well, but mono uses only the right wet signal, as process
            // does.
            left[k] = dryGain * dryL + mix * wetR;
        }
    }
}

// Error energy of a render against its reference, in dB of the reference's.
double errorDb (const std::vector<float>& render, const std::vector<float>& reference)
{
    double error = 0.0, total = 0.0;

    for (size_t i = 0; i < render.size(); ++i)
    {
        const double d = (double) render[i] - (double) reference[i];
        error += d * d;
        total += (double) reference[i] * reference[i];
    }

    // Identical renders give minus infinity and pass any limit. A non-finite error or a silent
    // reference gives plus infinity, so a broken run cannot pass as a match. An error ratio of
    // 1e-10 is -100 dB.
    return std::isfinite (error) && total > 0.0 ? (error > 0.0 ? 10.0 * std::log10 (error / total) : -HUGE_VAL) : HUGE_VAL;
}
}

// Stereo and mono, with and without modulation, a freeze held and released,
// damaged samples, block sizes below, at and above the internal slice.
TEST (RoomBReverb, SliceWiseProcessMatchesSampleBySample)
{
    constexpr int length = 30000;
    auto left = noiseBurst (length, 9000, 7);
    auto right = noiseBurst (length, 12000, 8);
    left[500] = std::numeric_limits<float>::quiet_NaN();
    right[700] = -std::numeric_limits<float>::infinity();

    for (const float modulation : { 0.0f, 0.8f })
        for (const bool stereo : { true, false })
            for (const int block : { 1, 100, 256, 700 })
            {
                auto fast = makeReverb (modulation);
                auto reference = makeReverb (modulation);
                auto fl = left, fr = right, rl = left, rr = right;

                for (int start = 0; start < length; start += block)
                {
                    const int n = std::min (block, length - start);
                    // Freeze switches on block starts, so its span depends on the block size:
                    // blocks of 700 are frozen from 10500 up to 16100. Both reverbs are switched
                    // at the same sample.
                    const bool freeze = start >= 10000 && start < 16000;
                    fast->setFreeze (freeze);
                    reference->setFreeze (freeze);

                    fast->process (fl.data() + start, stereo ? fr.data() + start : nullptr, 0.6f, n);
                    processSampleBySample (*reference, rl.data() + start, stereo ? rr.data() + start : nullptr, 0.6f, n);
                }

                SCOPED_TRACE ("modulation " + std::to_string (modulation) + (stereo ? ", stereo" : ", mono")
                              + ", blocks of " + std::to_string (block));
                ASSERT_LT (errorDb (fl, rl), -100.0);
                // In mono neither call is given the right buffer, so both copies must still be bit
                // for bit the same.
                if (stereo)
                    ASSERT_LT (errorDb (fr, rr), -100.0);
                else
                    ASSERT_EQ (0, std::memcmp (fr.data(), rr.data(), sizeof (float) * (size_t) length));
                // Both bursts are over by sample 12000 and the freeze is released by here, so this
                // energy is tail alone.
                ASSERT_GT (energy (fl, 20000, length), 0.0);
            }
}

// An owner that never modulates may stop the modulators: the output stays
// the same, bit for bit, through freeze, size and decay changes.
TEST (RoomBReverb, StoppedModulatorsLeaveAnUnmodulatedOutputAsItIs)
{
    constexpr int length = 40000;
    auto left = noiseBurst (length, 9000, 3);
    auto right = noiseBurst (length, 7000, 4);

    auto running = makeReverb (0.0f);
    auto stopped = makeReverb (0.0f);
    // Sets the depth field itself, so it is exactly 0 whatever setModulation derives from its
    // argument.
    running->modulationDepth = stopped->modulationDepth = 0.0f;
    stopped->modulatorsStopped = true;
    auto rl = left, rr = right, sl = left, sr = right;

    for (int start = 0; start < length; start += 333)
    {
        const int n = std::min (333, length - start);

        for (auto* r : { running.get(), stopped.get() })
        {
            r->setFreeze (start >= 12000 && start < 15000);

            // Reached only because 20313 is 61 * 333. With another block length the size and decay
            // change would be skipped without any failure, so change both numbers together.
            if (start == 20313)
            {
                r->setSize (0.9f);
                r->setDecayTime (700.0f);
            }
        }

        running->process (rl.data() + start, rr.data() + start, 0.8f, n);
        stopped->process (sl.data() + start, sr.data() + start, 0.8f, n);
    }

    // Compares bits rather than values, so even 0 against -0 would count as a difference.
    EXPECT_EQ (0, std::memcmp (rl.data(), sl.data(), sizeof (float) * (size_t) length));
    EXPECT_EQ (0, std::memcmp (rr.data(), sr.data(), sizeof (float) * (size_t) length));
    EXPECT_GT (energy (sl, 30000, length), 0.0);
}

// The input low-cut's states take their guards once per slice: after a burst
// they decay to exactly 0 in silence, never through denormals, whether the
// combs run as lanes or along their lines.
TEST (RoomBReverb, InputFilterStatesFlushToZeroInSilence)
{
    for (const bool stoppedModulators : { false, true })
    {
        SCOPED_TRACE (stoppedModulators);
        auto reverb = makeReverb (0.0f);
        reverb->modulationDepth = 0.0f;
        reverb->modulatorsStopped = stoppedModulators;

        // The silence of 144000 samples lasts about 3.3 s at the reverb's 44.1 kHz, far longer
        // than a 75 Hz filter needs to decay.
        constexpr int burst = 4800, length = 4800 + 3 * 48000;
        auto left = noiseBurst (length, burst, 5);
        auto right = noiseBurst (length, burst, 6);
        bool sawSignal = false;

        for (int start = 0; start < length; start += 256)
        {
            reverb->process (left.data() + start, right.data() + start, 0.5f, std::min (256, length - start));

            for (const auto& filter : reverb->inputFilters)
            {
                // FLT_MIN is the smallest normal float, so a state between two calls may be 0 or
                // normal but never denormal.
                ASSERT_TRUE (filter.state == 0.0f || std::abs (filter.state) >= FLT_MIN) << start;
                sawSignal = sawSignal || filter.state != 0.0f;
            }
        }

        // Without this, filters that never left 0 would pass all the checks.
        EXPECT_TRUE (sawSignal);

        for (const auto& filter : reverb->inputFilters)
            EXPECT_EQ (0.0f, filter.state);
    }
}
