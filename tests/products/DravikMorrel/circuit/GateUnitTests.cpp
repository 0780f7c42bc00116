/*
 * Checks MorrelGateUnit, which takes a key and a signal for each sample: the key decides whether
 * the gate opens and the signal is what passes through. makeGate writes the switches, threshold
 * and boost gain directly into the unit. The tests cover the pass-through with both switches off,
 * the gate's dependence on the key, and the gain of the boost with and without the gate.
 */
#include <gtest/gtest.h>
#include "MorrelGateUnit.h"
#include "MorrelTestSupport.h"

#include <cmath>
#include <cstring>
#include <limits>

using namespace morreltest;

namespace
{
MorrelGateUnit makeGate (double fs, bool gateOn, bool boostOn, float thresholdDb = -60.0f, double boostGain = 1.0)
{
    MorrelGateUnit g;
    g.prepare (fs);
    g.gateEnabled = gateOn;
    g.boostEnabled = boostOn;
    // Decibels to linear amplitude: -60 dB becomes 10^-3 = 0.001, and -100 dB becomes 0.00001.
    g.gate.threshold = std::pow (10.0f, thresholdDb / 20.0f);
    g.boostAmp.gain = boostGain;
    return g;
}

// Mean |output| / |x| over the last quarter of two seconds.
template <typename Key>
double openness (MorrelGateUnit& g, Key&& key, double fs)
{
    // The first 1.5 seconds let the gate finish opening or closing. At 44.1 kHz the sums run from
    // sample 66150 to 88199.
    const int n = (int) (2.0 * fs);
    double in = 0.0, out = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const float x = 0.5f * (float) std::sin (2.0 * pi * 220.0 * i / fs);
        const float y = g.processSample (key (i), x);
        if (i >= 3 * n / 4)
        {
            in += std::abs (x);
            out += std::abs (y);
        }
    }
    // About 1 means open and about 0 closed. The input sum cannot be zero, as the test signal is
    // always a 0.5 sine at 220 Hz.
    return out / in;
}
}

TEST (MorrelGateUnit, BothSwitchesOffPassTheSignalBitForBit)
{
    MorrelGateUnit g = makeGate (44100.0, false, false);
    const float inputs[] = { 0.0f, -0.0f, 1.0e-38f, 0.25f, -3.0f, 1.0e30f,
                             std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN() };
    for (float x : inputs)
    {
        const float y = g.processSample (0.9f, x);
        // Compares bytes because == would call 0.0 and -0.0 equal and a NaN different from itself.
        EXPECT_EQ (std::memcmp (&x, &y, sizeof x), 0) << x;
    }
    // The key was 0.9 throughout, so a high-pass that ran would have left a nonzero state.
    EXPECT_EQ (g.keyHighpass.state, 0.0f);   // nothing advances while off
}

TEST (MorrelGateUnit, GateIsKeyedByTheHighpassedKeyNotBySignal)
{
    const double fs = 44100.0;
    struct Case { const char* name; double keyHz; float keyLevel; bool open; };
    const Case cases[] = {
        { "no key", 0.0, 0.0f, false },
        { "3 kHz key above threshold", 3000.0, 0.05f, true },
        { "30 Hz key, below threshold after the 312 Hz high-pass", 30.0, 0.05f, false },
        { "30 Hz key loud enough to pass", 30.0, 1.0f, true },
    };

    for (const auto& c : cases)
    {
        MorrelGateUnit g = makeGate (fs, true, false);
        // The signal is the same in every case, so only the key can change the result.
        const double o = openness (g, [&] (int i) { return c.keyLevel * (float) std::sin (2.0 * pi * c.keyHz * i / fs); }, fs);
        if (c.open)
            EXPECT_GT (o, 0.95) << c.name;
        else
            EXPECT_LT (o, 0.01) << c.name;
    }
}

TEST (MorrelGateUnit, BoostScalesASmallToneByItsGain)
{
    for (double gain : { 1.0000213, 1.5, 2.0638511 })
    {
        for (bool gateOn : { false, true })
        {
            MorrelGateUnit g = makeGate (48000.0, gateOn, true, -100.0f, gain);
            int i = 0;
            // The measurement hands over only the signal, so the key counts its own samples. At
            // 0.5 it stays far above the -100 dB threshold and holds the gate open.
            const auto key = [&i] { return 0.5f * (float) std::sin (2.0 * pi * 1000.0 * (i++) / 48000.0); };
            const double measured = std::abs (measureResponse ([&] (float x) { return g.processSample (key(), x); }, 48000.0, 1000.0, 1.5, 0.01));
            EXPECT_NEAR (measured / gain, 1.0, 2e-3) << gain << " " << gateOn;
        }
    }
}
