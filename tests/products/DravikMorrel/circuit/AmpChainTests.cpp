/*
 * Drives MorrelAmpChain sample by sample and checks how its branches, switches and settings act on
 * the output. Most tests fill a Controls, build chains from it with makeChain, and feed two of
 * them the same input through runPair, so that a difference between the outputs can come only from
 * the one thing that was changed. The freeze and rate-change tests also read filter states and
 * coefficients straight from the chain's stages. Comparisons start after a settling time, because
 * fades and smoothers still move the output before that.
 */
#include <gtest/gtest.h>
#include "MorrelAmpChain.h"
#include "MorrelTestSupport.h"

#include <cmath>
#include <cstring>
#include <vector>

using namespace morreltest;

namespace
{
// One full set of chain settings. A test changes only the fields it is about and leaves the others
// at these defaults.
struct Controls
{
    float boost = 0.5f, gain = 0.5f, bass = 0.5f, treble = 0.5f;
    float midCut = 0.5f, grind = 0.5f, high = 0.5f;
    float mix = 0.5f, master = 1.0f;
    bool warm = false, boostBypassed = false, inverted = false;
};

// Makes every setting, including the master level, without which the chain stays at exactly zero.
void apply (MorrelAmpChain& chain, const Controls& c)
{
    chain.setHmWarm (c.warm);
    chain.setBoostBypassed (c.boostBypassed);
    chain.setBoost (c.boost);
    chain.setGain (c.gain);
    chain.setToneControls (c.bass, c.treble);
    chain.setHmControls (c.midCut, c.grind, c.high);
    chain.setMix (c.mix);
    chain.setMasterLevel (c.master);
    chain.setPolarityInverted (c.inverted);
}

// Prepares for the rate first and then makes the settings. The chain is returned by value, so each
// test owns its own state and can copy it.
MorrelAmpChain makeChain (double fs, const Controls& c)
{
    MorrelAmpChain chain;
    chain.prepare (fs);
    apply (chain, c);
    return chain;
}

// Runs two chains side by side on the same input; returns the outputs after
// a settling second (fade-ins and smoothers done).
template <typename StepA, typename StepB>
void runPair (StepA&& a, StepB&& b, std::vector<float>& outA, std::vector<float>& outB, int settle = 44100, int keep = 4410)
{
    // The fixed seed gives every call the same noise, so runs made at different times can be
    // compared too.
    Noise noise (0.3f, 7u);
    for (int i = 0; i < settle + keep; ++i)
    {
        // The sine moves 0.05 radians per sample, about 351 Hz at 44.1 kHz. It is drawn into x
        // once per step, so both chains get the very same value.
        const float x = noise.next() + 0.4f * (float) std::sin (i * 0.05);
        // The index goes along with the sample so that a step can also build a time-dependent loop
        // return.
        const float ya = a (x, i), yb = b (x, i);
        if (i >= settle)
        {
            outA.push_back (ya);
            outB.push_back (yb);
        }
    }
}

// Guards the comparisons: two silent outputs would agree trivially, so tests first require a level
// above 1e-3. An empty vector gives 0/0, a NaN, which fails that check as well.
double rms (const std::vector<float>& v)
{
    double s = 0.0;
    for (float x : v)
        s += (double) x * x;
    return std::sqrt (s / (double) v.size());
}
}

TEST (MorrelAmpChain, MixWeightsFollowTheEqualPowerLaw)
{
    // Two chains that differ only in a held loop return: the difference is
    // the return's weight b times 2 (DC passes both output low-passes).
    struct Case { float mix; float preampWeight; };
    // The weight is cos(mix * pi / 2): 1 at mix 0, 0.7071 at the middle and 0 at mix 1.
    const Case cases[] = { { 0.0f, 1.0f }, { 0.5f, 0.70710677f }, { 1.0f, 0.0f } };

    for (const auto& c : cases)
    {
        Controls k;
        k.mix = c.mix;
        MorrelAmpChain a = makeChain (44100.0, k), b = makeChain (44100.0, k);
        std::vector<float> outA, outB;
        // Both chains hear the same x, so the HM branch cancels in the difference. At mix 0.5 what
        // remains is 0.7071 * 0.25 * 2, about 0.3536.
        runPair ([&] (float x, int) { return a.processSampleWithReturn (x, 0.25f); },
                 [&] (float x, int) { return b.processSampleWithReturn (x, 0.0f); }, outA, outB);

        for (size_t i = 0; i < outA.size(); i += 97)
            ASSERT_NEAR (outA[i] - outB[i], c.preampWeight * 0.25f * 2.0f, 2e-5f) << c.mix << " " << i;
    }
}

TEST (MorrelAmpChain, ZeroReturnLeavesTheHmBranchScaledBySine)
{
    Controls full;
    full.mix = 1.0f;
    // Never processed itself. Each mix below starts from a copy of it, so its filters and fades
    // begin at the same point as those of the chain under test.
    MorrelAmpChain reference = makeChain (44100.0, full);

    for (float mix : { 0.0f, 0.25f, 0.5f, 0.8f })
    {
        Controls k;
        k.mix = mix;
        MorrelAmpChain chain = makeChain (44100.0, k);
        MorrelAmpChain ref = reference;
        std::vector<float> out, refOut;
        runPair ([&] (float x, int) { return chain.processSampleWithReturn (x, 0.0f); },
                 [&] (float x, int) { return ref.processSampleWithReturn (x, 0.0f); }, out, refOut);

        // The sine half of the equal-power law: mix 0.25 gives 0.3827, 0.5 gives 0.7071 and 0.8
        // gives 0.9511. At mix 0 the expected output is zero.
        const float s = (float) std::sin (mix * pi / 2.0);
        ASSERT_GT (rms (refOut), 1e-3);
        // The tolerance has a fixed part for samples near zero and a part that grows with the
        // level, since rounding does so too.
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_NEAR (out[i], s * refOut[i], 1e-5f * (1.0f + std::abs (refOut[i]))) << mix << " " << i;
    }
}

TEST (MorrelAmpChain, PolarityInvertsOnlyThePreampBranchOrTheReturn)
{
    // Mix 0 hears only the preamp branch (or the return): inverted exactly.
    // Mix 1 hears only the HM branch: untouched.
    for (bool withReturn : { false, true })
    {
        for (float mix : { 0.0f, 1.0f })
        {
            Controls k;
            k.mix = mix;
            MorrelAmpChain plain = makeChain (44100.0, k);
            // Set after the plain chain is built, so polarity is the only setting in which the two
            // differ.
            k.inverted = true;
            MorrelAmpChain inverted = makeChain (44100.0, k);

            std::vector<float> a, b;
            // With a return, the sine of 0.01 radians per sample (about 70 Hz at 44.1 kHz) takes
            // the preamp's place in the mix. One lambda serves both chains, so they cannot be
            // driven differently by mistake.
            const auto step = [withReturn] (MorrelAmpChain& ch, float x, int i)
            { return withReturn ? ch.processSampleWithReturn (x, 0.2f * (float) std::sin (i * 0.01)) : ch.processSample (x); };
            runPair ([&] (float x, int i) { return step (plain, x, i); },
                     [&] (float x, int i) { return step (inverted, x, i); }, a, b, 44100, 4000);

            // The mix smoother settles within rounding of 1, so the other
            // branch may leak at that level.
            ASSERT_GT (rms (a), 1e-3) << withReturn << " " << mix;
            for (size_t i = 0; i < a.size(); ++i)
                ASSERT_NEAR (b[i], mix == 0.0f ? -a[i] : a[i], 1e-5f * (1.0f + std::abs (a[i]))) << withReturn << " " << mix << " " << i;
        }
    }
}

TEST (MorrelAmpChain, BypassedBoostIsFrozenNotCleared)
{
    // The 200 samples stop inside the boost's 441-sample fade-in, so its counter is caught
    // halfway.
    MorrelAmpChain chain = makeChain (44100.0, Controls {});
    Noise noise (0.4f);
    for (int i = 0; i < 200; ++i)
        chain.processSample (noise.next());

    chain.setBoostBypassed (true);
    // The copy is taken after the switch and before further samples, so it holds the exact state
    // that must survive. The next 1000 samples would carry the ramp from 200 past 441 if the boost
    // still ran.
    const MorrelBoostStage frozen = chain.boost;
    for (int i = 0; i < 1000; ++i)
        chain.processSample (noise.next());

    EXPECT_EQ (chain.boost.fadeIn.counter, frozen.fadeIn.counter);
    EXPECT_TRUE (chain.boost.fadeIn.running);
    EXPECT_EQ (chain.boost.inputHighpass.state, frozen.inputHighpass.state);
    EXPECT_EQ (chain.boost.toneOutputLowpass.state, frozen.toneOutputLowpass.state);
    EXPECT_EQ (chain.boost.levelSmoother.value, frozen.levelSmoother.value);
    // A zero state here would let a cleared filter pass the equality checks above.
    EXPECT_NE (frozen.inputHighpass.state, 0.0f);

    // Switching back on must go on from the held ramp position: one sample moves the counter by
    // exactly one, with no restart.
    chain.setBoostBypassed (false);
    chain.processSample (0.1f);
    EXPECT_EQ (chain.boost.fadeIn.counter, frozen.fadeIn.counter + 1);
}

TEST (MorrelAmpChain, SilentUntilTheMasterLevelIsSet)
{
    // Built by hand because makeChain would set the master level, the one control this test has to
    // leave out.
    MorrelAmpChain chain;
    chain.prepare (44100.0);
    Controls k;
    chain.setBoost (k.boost);
    chain.setGain (k.gain);
    chain.setToneControls (k.bass, k.treble);
    chain.setHmControls (k.midCut, k.grind, k.high);
    chain.setMix (0.5f);

    Noise noise (0.5f);
    for (int i = 0; i < 4410; ++i)
        ASSERT_EQ (chain.processSample (noise.next()), 0.0f) << i;

    // Only now may sound appear, which also shows that the zeros above did not come from a chain
    // that is dead for another reason. The sum of 4410 magnitudes must pass 1, a mean of about
    // 0.00023.
    chain.setMasterLevel (0.8f);
    double energy = 0.0;
    for (int i = 0; i < 4410; ++i)
        energy += std::abs (chain.processSample (noise.next()));
    EXPECT_GT (energy, 1.0);
}

TEST (MorrelAmpChain, DcDecaysThroughTheWholeChain)
{
    for (bool warm : { false, true })
    {
        for (bool bypass : { false, true })
        {
            Controls k;
            k.warm = warm;
            k.boostBypassed = bypass;
            for (double fs : { 44100.0, 176400.0 })
            {
                MorrelAmpChain chain = makeChain (fs, k);
                // Starts away from zero so that a loop that ran no samples would fail. Only the
                // last of the four seconds' outputs is checked.
                float y = 1.0f;
                for (int i = 0; i < (int) (4.0 * fs); ++i)
                    y = chain.processSample (0.5f);
                EXPECT_NEAR (y, 0.0f, 1e-4f) << warm << " " << bypass << " " << fs;
            }
        }
    }
}

TEST (MorrelAmpChain, RateChangeKeepsTheSettingsLastMade)
{
    // A chain set up at 48 kHz and moved to 192 kHz sounds like one set up
    // at 192 kHz directly.
    for (bool warm : { false, true })
    {
        Controls k;
        k.warm = warm;
        // Values away from the 0.5 defaults, so a rate change that fell back to middle settings
        // would show in the coefficients.
        k.boost = 0.9f;
        k.gain = 0.8f;
        k.midCut = 0.1f;
        k.high = 0.9f;
        MorrelAmpChain moved = makeChain (48000.0, k);
        // No setting is made again after this call; prepare itself has to rebuild every
        // rate-dependent coefficient from the stored controls.
        moved.prepare (192000.0);
        MorrelAmpChain fresh = makeChain (192000.0, k);

        // Exact equality is fair here, as both chains should derive these numbers from the same
        // settings and the same rate.
        EXPECT_EQ (moved.hm.inputGain, fresh.hm.inputGain);
        EXPECT_EQ (moved.boost.clippingAmp.gain, fresh.boost.clippingAmp.gain);
        EXPECT_EQ (moved.boost.feedbackLowpass.g, fresh.boost.feedbackLowpass.g);
        EXPECT_EQ (moved.preamp.gainLowpass.g, fresh.preamp.gainLowpass.g);
        EXPECT_EQ (moved.hm.bandHigh.m1, fresh.hm.bandHigh.m1);

        std::vector<float> a, b;
        // 192000 samples are the one settling second at this rate; the default of 44100 would be
        // less than a quarter of it.
        runPair ([&] (float x, int) { return moved.processSample (x); },
                 [&] (float x, int) { return fresh.processSample (x); }, a, b, 192000, 2000);
        ASSERT_GT (rms (b), 1e-3);
        for (size_t i = 0; i < a.size(); ++i)
            ASSERT_NEAR (a[i], b[i], 1e-3f * (1.0f + std::abs (b[i]))) << warm << " " << i;
    }
}
