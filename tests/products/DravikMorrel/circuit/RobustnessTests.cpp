#include <gtest/gtest.h>
#include "AllocationCounter.h"
#include "MorrelAmpChain.h"
#include "MorrelGateUnit.h"
#include "MorrelTestSupport.h"

#include <cmath>
#include <limits>

using namespace morreltest;

namespace
{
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
                    gate.gateEnabled = gate.boostEnabled = control > 0.5f;
                    gate.boostAmp.gain = 2.0638511;

                    Noise noise (1.0f, 99u);
                    bool finite = true;
                    float peak = 0.0f;
                    for (int i = 0; i < n && finite; ++i)
                    {
                        const float x = sine ? (float) std::sin (2.0 * pi * 110.0 * i / fs) : noise.next();
                        const float y = (i & 1) != 0 ? chain.processSample (x) : chain.processSampleWithReturn (x, x);
                        finite = std::isfinite (y);
                        peak = std::max (peak, std::abs (y));
                        if (i % r.factor == 0)
                            finite = finite && std::isfinite (gate.processSample (x, y));
                    }
                    EXPECT_TRUE (finite) << fs << " control " << control << " warm " << warm << " sine " << sine;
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
        for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity(), 3.0e38f })
        {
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

    AllocationCounter counter;
    for (int block = 0; block < 8; ++block)
    {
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
