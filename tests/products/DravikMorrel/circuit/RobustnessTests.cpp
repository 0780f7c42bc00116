/*
 * Feeds the amp chain and the gate unit with extreme input and checks that they stay finite and
 * bounded, recover from non-finite samples and allocate nothing while running. The chain runs at
 * the oversampled rate and the gate at the host rate where the two differ. The last test runs two
 * chains together and uses a third, fed the same samples as the right one, as the reference for
 * channel separation.
 */
#include <gtest/gtest.h>
#include "AllocationCounter.h"
#include "MorrelAmpChain.h"
#include "MorrelGateUnit.h"
#include "MorrelTestSupport.h"

#include <cmath>
#include <limits>
#include <vector>

using namespace morreltest;

namespace
{
// Puts one value on all the knobs so a test can sweep them together. Polarity flips only above
// 0.5, so 0.6 inverts and 0.5 does not. Boost bypass is left as it was.
void setAll (MorrelAmpChain& chain, float v, bool warm)
{
    chain.setHmWarm (warm);
    chain.setBoost (v);
    chain.setGain (v);
    chain.setToneControls (v, v);
    chain.setHmControls (v, v, v);
    chain.setMix (v);
    chain.setMasterLevel (v);
    chain.setPolarityInverted (v > 0.5f);
}
}

TEST (MorrelRobustness, TenSecondsOfNoiseAndFullScaleSinesStayFinite)
{
    struct Rate { double host; int factor; };
    // The chain runs at host rate times factor, here 44.1, 176.4 and 384 kHz. Ten seconds at the
    // last is 3,840,000 samples per combination.
    const Rate rates[] = { { 44100.0, 1 }, { 44100.0, 4 }, { 96000.0, 4 } };

    for (const auto& r : rates)
    {
        const double fs = r.host * r.factor;
        const int n = (int) (10.0 * fs);

        for (float control : { 0.0f, 1.0f })
        {
            for (bool warm : { false, true })
            {
                for (bool sine : { false, true })
                {
                    MorrelAmpChain chain;
                    chain.prepare (fs);
                    setAll (chain, control, warm);
                    MorrelGateUnit gate;
                    gate.prepare (r.host);
                    // The control at 0 runs the gate unit with both switches off, at 1 with both
                    // on.
                    gate.gateEnabled = gate.boostEnabled = control > 0.5f;
                    gate.boostAmp.gain = 2.0638511;

                    Noise noise (1.0f, 99u);
                    bool finite = true;
                    float peak = 0.0f;
                    // Stops at the first non-finite result, since the combination has already
                    // failed.
                    for (int i = 0; i < n && finite; ++i)
                    {
                        const float x = sine ? (float) std::sin (2.0 * pi * 110.0 * i / fs) : noise.next();
                        // Alternates the two entry points on one chain, so both work on the same
                        // running state.
                        const float y = (i & 1) != 0 ? chain.processSample (x) : chain.processSampleWithReturn (x, x);
                        finite = std::isfinite (y);
                        // A NaN never raises the peak, because std::max keeps its first argument
                        // when the comparison is false. The finite flag is what catches it.
                        peak = std::max (peak, std::abs (y));
                        // Calls the gate once per host sample. With a factor of 4 that is at i =
                        // 0, 4, 8 and so on.
                        if (i % r.factor == 0)
                            finite = finite && std::isfinite (gate.processSample (x, y));
                    }
                    EXPECT_TRUE (finite) << fs << " control " << control << " warm " << warm << " sine " << sine;
                    // Catches output that runs away but is still finite. The limit is 40 dB above
                    // full scale.
                    EXPECT_LT (peak, 100.0f) << fs << " control " << control << " warm " << warm << " sine " << sine;
                }
            }
        }
    }
}

TEST (MorrelRobustness, NonFiniteInputIsForgottenOnceTheInputIsFiniteAgain)
{
    for (bool warm : { false, true })
    {
        MorrelAmpChain chain;
        chain.prepare (44100.0);
        setAll (chain, 0.6f, warm);
        MorrelGateUnit gate;
        gate.prepare (44100.0);
        gate.gateEnabled = gate.boostEnabled = true;

        Noise noise (0.5f);
        // 3.0e38 is finite but close to the largest float, about 3.4e38, so merely doubling it
        // overflows to infinity. The same chain and gate go through all four values without being
        // prepared again, so each must be forgotten before the next arrives.
        for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity(), 3.0e38f })
        {
            // Output is not checked here. Only the recovery afterwards counts.
            for (int i = 0; i < 3; ++i)
            {
                chain.processSample (bad);
                chain.processSampleWithReturn (bad, bad);
                gate.processSample (bad, bad);
            }
            // A few samples for the ramps through the stages' one-pole states.
            for (int i = 0; i < 8; ++i)
            {
                chain.processSample (noise.next());
                gate.processSample (noise.next(), noise.next());
            }
            for (int i = 0; i < 2000; ++i)
            {
                // ASSERT leaves the test at the first bad sample, which avoids thousands of
                // repeated failures.
                ASSERT_TRUE (std::isfinite (chain.processSample (noise.next()))) << bad << " " << i;
                ASSERT_TRUE (std::isfinite (gate.processSample (noise.next(), noise.next()))) << bad << " " << i;
            }
        }
    }
}

TEST (MorrelRobustness, ProcessingAndSettersAllocateNothing)
{
    MorrelAmpChain chain;
    chain.prepare (176400.0);
    MorrelGateUnit gate;
    gate.prepare (44100.0);
    gate.gateEnabled = gate.boostEnabled = true;
    Noise noise (0.5f);

    // Created after both prepare calls and the noise source, so that setup is not counted.
    AllocationCounter counter;
    for (int block = 0; block < 8; ++block)
    {
        // The value climbs from 0 to 1 in steps of 1/7, and polarity flips at block 4 (4/7 is
        // above 0.5). Warm changes every block and bypass every second one, so each pairing of the
        // two occurs twice.
        setAll (chain, (float) block / 7.0f, (block & 1) != 0);
        chain.setBoostBypassed ((block & 2) != 0);
        for (int i = 0; i < 512; ++i)
        {
            const float y = chain.processSample (noise.next());
            chain.processSampleWithReturn (noise.next(), y);
            gate.processSample (noise.next(), y);
        }
    }
    EXPECT_EQ (counter.count(), 0u);
}

// The two chains side by side (the vector lanes): a burst of non-finite or
// huge input in one channel is forgotten once the input is finite again, and
// the other channel never sees it.
TEST (MorrelRobustness, PairedChainsForgetNonFiniteInput)
{
    for (bool warm : { false, true })
    {
        for (bool withReturn : { false, true })
        {
            // The third chain gets the right channel's samples through the single-chain functions
            // and shows what the right channel should produce.
            MorrelAmpChain left, right, alone;
            for (auto* c : { &left, &right, &alone })
            {
                c->prepare (176400.0);
                setAll (*c, 0.6f, warm);
            }

            Noise noise (0.5f);
            constexpr int block = 256;
            std::vector<float> a (block), b (block), c (block), r (block);
            double error = 0.0, energy = 0.0;

            for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity(), 3.0e38f })
            {
                // The bad samples go into the first block only. The three after it are clean and
                // must be finite from their first sample.
                for (int n = 0; n < 4; ++n)
                {
                    for (int i = 0; i < block; ++i)
                    {
                        a[(size_t) i] = noise.next();
                        b[(size_t) i] = c[(size_t) i] = noise.next();
                        r[(size_t) i] = 0.1f * noise.next();
                    }

                    // The burst covers samples 10 to 12 and is written to both the left input and
                    // the return. The return buffer is used only when withReturn is set.
                    if (n == 0)
                        for (int i = 10; i < 13; ++i)
                            a[(size_t) i] = r[(size_t) i] = bad;

                    const float* ret = withReturn ? r.data() : nullptr;
                    MorrelAmpChain::processBlocks (left, a.data(), ret, right, b.data(), ret, block);

                    // Without the loop the right channel runs as if alone.
                    if (withReturn)
                        alone.processBlockWithReturn (c.data(), r.data(), block);
                    else
                        alone.processBlock (c.data(), block);

                    for (int i = 0; i < block; ++i)
                    {
                        // In the burst block, checking starts at sample 41, which leaves 28
                        // samples after the last bad one for the states to recover.
                        if (n > 0 || i > 40)
                        {
                            ASSERT_TRUE (std::isfinite (a[(size_t) i])) << bad << " block " << n << " sample " << i;
                        }
                        // Without the return, the right channel gets no bad sample and must be
                        // finite throughout. With it, both chains read the same return buffer, so
                        // the right one gets the same grace period as the left.
                        if (! withReturn || n > 0 || i > 40)
                        {
                            ASSERT_TRUE (std::isfinite (b[(size_t) i])) << bad << " block " << n << " sample " << i;
                        }

                        if (! withReturn)
                        {
                            // Summed over every block and every bad value, burst blocks included,
                            // so leakage from the left channel would show up here.
                            error += ((double) b[(size_t) i] - c[(size_t) i]) * ((double) b[(size_t) i] - c[(size_t) i]);
                            energy += (double) c[(size_t) i] * c[(size_t) i];
                        }
                    }
                }
            }

            if (! withReturn)
            {
                // An error of -100 dB is an energy ratio of 1e-10. The tiny added term keeps the
                // logarithm finite when the two outputs are identical, giving -300 dB.
                EXPECT_LT (10.0 * std::log10 (error / energy + 1.0e-30), -100.0) << "warm " << warm;
            }
        }
    }
}
