/*
 * Feeds generated tones, noise and constant levels sample by sample through a noise gate and an
 * overdrive pedal, then checks their output and internal state. An object is given its sample rate
 * with prepare before settings are applied. Setting a smoother's value along with its target skips
 * the ramp, while setting the target alone lets it run. Members such as gain, threshold and
 * fadeRunning are used directly, so a change in their meaning affects these tests.
 */
#include <gtest/gtest.h>

#include "DspTestSignals.h"
#include "SK_NoiseGate.h"
#include "dsp/Z9300OverdrivePedal.h"

#include <cmath>
#include <cstring>
#include <random>

namespace
{
using dsptest::pi;

bool sameBits (float a, float b)
{
    // Comparing bytes is stricter than ==: +0 and -0 differ, and a NaN matches one with the same
    // bits.
    return std::memcmp (&a, &b, sizeof a) == 0;
}

// Corner frequency a one-pole was designed for.
double cornerHz (const SK_OnePoleFilter& f)
{
    // Inverts g = tan (pi * fc / fs), the one-pole's prewarped gain: at 44100 Hz, g = 1 gives atan
    // (1) = pi / 4 and so 11025 Hz.
    return std::atan ((double) f.g) * f.sampleRate / pi;
}

SK_NoiseGate openGate (double fs)
{
    // Only the enable mix is pinned to 1, so there is no fade-in; the gate's own gain is not set.
    // Callers run two seconds of input to settle it.
    SK_NoiseGate gate;
    gate.prepare (fs);
    gate.setBand (2);
    gate.enableSmoother.target = gate.enableSmoother.value = 1.0f;
    return gate;
}
}

TEST (Z9300NoiseGate, DetectorBandDecidesWhatOpensTheGate)
{
    // A quiet tone (2e-4, threshold 10^-4.5) inside or outside the detector band.
    struct Case { int band; double hz; bool opens; };
    // The tone's peak is 2e-4 / 3.16e-5 = 6.3 times the threshold, about 16 dB, so the detector
    // filter has to remove more than that where the gate must stay shut.
    const Case cases[] = {
        { 2, 100.0, true },  { 2, 15000.0, true },
        { 0, 100.0, false }, { 0, 5000.0, true },      // Hiss: high-pass at 1 kHz
        { 1, 20.0, false },  { 1, 500.0, true }, { 1, 15000.0, false },   // Mid: band-pass at 500 Hz
    };

    for (const auto& c : cases)
    {
        SK_NoiseGate gate;
        gate.prepare (44100.0);
        gate.setBand (c.band);
        gate.enableSmoother.target = 1.0f;

        float x = 0.0f, y = 0.0f;
        for (int i = 0; i < 44100; ++i)
        {
            x = (float) (2.0e-4 * std::sin (2.0 * pi * c.hz * i / 44100.0));
            y = gate.processWithEnable (x);
        }

        if (c.opens)
            EXPECT_GT (gate.gain, 0.99f) << "band " << c.band << " at " << c.hz << " Hz";
        else
            EXPECT_LT (gate.gain, 0.01f) << "band " << c.band << " at " << c.hz << " Hz";
        // The enable fade has had a second to finish, so the output is the input times the gain;
        // the detector filter must not colour it.
        EXPECT_NEAR (y, x * gate.gain, 1.0e-9f);
    }

    // Full leaves the last filter configured but unused: its state stays still.
    SK_NoiseGate gate;
    gate.prepare (44100.0);
    gate.setBand (0);
    for (int i = 0; i < 100; ++i) gate.processWithEnable (0.1f);
    gate.setBand (2);
    const double state = gate.detectorFilter.ic1eq;
    for (int i = 0; i < 100; ++i) gate.processWithEnable (0.1f);
    EXPECT_EQ (gate.detectorFilter.ic1eq, state);
    EXPECT_EQ (gate.detectorFilter.type, (int) SK_SvfFilter::highpass);
}

TEST (Z9300NoiseGate, HoldDelaysEveryChangeOfDirection)
{
    struct Case { double fs; int firstMovingSample; };
    // These fit a 3 ms hold, rounded up to whole samples: 0.003 * 44100 = 132.3 gives 133, and
    // 0.003 * 48000 gives 144.
    const Case cases[] = { { 44100.0, 133 }, { 48000.0, 144 }, { 96000.0, 288 } };

    for (const auto& c : cases)
    {
        auto gate = openGate (c.fs);
        gate.threshold = 0.0f;                  // target always 1
        for (int i = 0; i < (int) c.fs * 2; ++i)
            gate.processWithEnable (0.5f);
        ASSERT_GT (gate.gain, 0.999f);

        // Make the target 0 for 100 samples, then 1 for one sample: no move.
        gate.threshold = 1.0e9f;
        const float before = gate.gain;
        // 100 samples are fewer than the shortest hold, 133, so the gain has to stand still
        // throughout.
        for (int i = 0; i < 100; ++i)
            gate.processWithEnable (0.5f);
        gate.threshold = 0.0f;
        gate.processWithEnable (0.5f);
        EXPECT_EQ (gate.gain, before) << c.fs;

        // The count restarts: the gain falls first on the expected sample.
        gate.threshold = 1.0e9f;
        int moved = 0;
        for (int i = 1; i <= c.firstMovingSample + 5 && moved == 0; ++i)
        {
            gate.processWithEnable (0.5f);
            if (gate.gain != before)
                moved = i;
        }
        EXPECT_EQ (moved, c.firstMovingSample) << c.fs;
    }
}

TEST (Z9300NoiseGate, ClosesWithTenAndOpensWithHundredMilliseconds)
{
    struct Case { double fs; bool closing; double timeConstantMs; };
    const Case cases[] = {
        { 44100.0, true, 10.0 }, { 44100.0, false, 100.0 },
        { 96000.0, true, 10.0 }, { 96000.0, false, 100.0 },
    };

    for (const auto& c : cases)
    {
        auto gate = openGate (c.fs);
        gate.threshold = c.closing ? 0.0f : 1.0e9f;   // start fully open / closed
        for (int i = 0; i < (int) c.fs * 2; ++i)
            gate.processWithEnable (0.5f);

        // A closing gain waits for the hold; a closed gate has been "staying",
        // which counts as rising, so it opens at once.
        gate.threshold = c.closing ? 1.0e9f : 0.0f;
        // The gain stands still for one sample fewer than the rounded-up hold: 132.3 gives 133 - 1
        // = 132 calls. Counted in n, they would add about 3 ms to the closing time.
        const int hold = c.closing ? (int) std::ceil (gate.holdSamples) - 1 : 0;
        for (int i = 0; i < hold; ++i)
            gate.processWithEnable (0.5f);

        // Samples until the gain has covered 1 - 1/e of its way.
        const float goal = c.closing ? (float) std::exp (-1.0) : (float) (1.0 - std::exp (-1.0));
        int n = 0;
        while (n < (int) c.fs && (c.closing ? gate.gain > goal : gate.gain < goal))
        {
            gate.processWithEnable (0.5f);
            ++n;
        }
        // A one-pole has exp (-1) = 0.368 of its way left after one time constant. At 44.1 kHz
        // that is 441 samples for 10 ms and 4410 for 100 ms.
        EXPECT_NEAR (n, c.timeConstantMs * 0.001 * c.fs, 2.0) << c.fs << (c.closing ? " closing" : " opening");
    }
}

TEST (Z9300NoiseGate, EnableZeroPassesTheInputBitExact)
{
    std::mt19937 rng (7);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);

    for (int band : { 0, 1, 2 })
    {
        SK_NoiseGate gate;
        gate.prepare (48000.0);
        gate.setBand (band);
        gate.threshold = 0.5f;                    // the gate itself is busy closing
        for (int i = 0; i < 48000; ++i)
        {
            // The noise switches every 1500 samples between peaks near 1 and near 0.001, either
            // side of the threshold, so the detector sees both cases while the output must not
            // change by a bit.
            const float x = dist (rng) * (i % 3000 < 1500 ? 1.0f : 0.001f);
            ASSERT_TRUE (sameBits (gate.processWithEnable (x), x)) << "band " << band << " sample " << i;
        }
    }

    // Switching on fades the gate's effect in over the enable smoother.
    SK_NoiseGate gate;
    gate.prepare (48000.0);
    gate.threshold = 1.0f;                         // keeps the gate shut: effect = muting
    gate.enableSmoother.target = 1.0f;
    float early = 0.0f, late = 0.0f;
    for (int i = 0; i < 4800; ++i)
    {
        const float y = gate.processWithEnable (0.25f);
        // Sample 47 ends the first millisecond, when over 40 percent of 0.25 must still come
        // through; sample 4799 ends 100 ms.
        if (i == 47) early = y;
        if (i == 4799) late = y;
    }
    EXPECT_GT (early, 0.1f);
    EXPECT_LT (early, 0.25f);
    EXPECT_LT (late, 1.0e-4f);
}

TEST (Z9300OverdrivePedal, AttackCapacitorsSetTheAttackCorner)
{
    // The corners agree with 1 / (2 pi R C) at R = 1 kOhm: 47 nF gives 3386.3 Hz at index 6. A
    // higher index means a smaller capacitor.
    const double expectedHz[8] = { 338.6, 482.3, 723.4, 1591.5, 1940.9, 2340.5, 3386.3, 4822.9 };

    Z9300OverdrivePedal pedal;
    pedal.prepare (44100.0);
    EXPECT_NEAR (cornerHz (pedal.attackFilter), 3386.3, 0.1);   // 47 nF before the first setting

    for (int i = 0; i < 8; ++i)
    {
        pedal.setControls (i, 0.5f, 0.5f, 0.5f);
        EXPECT_NEAR (cornerHz (pedal.attackFilter), expectedHz[i], 0.1) << "index " << i;
    }

    // Out-of-range indices stay on the switch's end positions.
    pedal.setControls (-3, 0.5f, 0.5f, 0.5f);
    EXPECT_NEAR (cornerHz (pedal.attackFilter), expectedHz[0], 0.1);
    pedal.setControls (12, 0.5f, 0.5f, 0.5f);
    EXPECT_NEAR (cornerHz (pedal.attackFilter), expectedHz[7], 0.1);
}

TEST (Z9300OverdrivePedal, DriveAndToneTapers)
{
    struct DriveCase { double fs; float drive; double gain; double lowpassHz; };
    // The gains agree with 1 + Rd / 1 kOhm, where Rd = 10 kOhm + 500 kOhm * taper: taper 0.1 gives
    // 60 kOhm and 61, full drive 510 kOhm and 511. The corner drops below the 19 kHz limit only at
    // high drive; at 32 kHz the limit is 0.43 * 32000 = 13760 Hz.
    const DriveCase drives[] = {
        { 44100.0, 0.0f, 11.0, 19000.0 },
        { 44100.0, 1.0f, 511.0, 6640.0 },
        { 44100.0, 0.5f, 61.0, 19000.0 },            // taper 0.1: Rd 60 kOhm
        { 32000.0, 0.0f, 11.0, 13760.0 },            // the kit's cap below 44.1 kHz
        { 96000.0, 1.0f, 511.0, 6640.0 },
    };

    for (const auto& c : drives)
    {
        Z9300OverdrivePedal pedal;
        pedal.prepare (c.fs);
        pedal.setControls (3, c.drive, 0.0f, 1.0f);
        EXPECT_NEAR (pedal.clippingAmp.gain, c.gain, 1.0e-3) << c.drive;
        EXPECT_NEAR (cornerHz (pedal.driveLowpass), c.lowpassHz, 1.0) << c.drive << " at " << c.fs;
    }

    struct ToneCase { float tone; double taper; double sweepHz; double toneGain; };
    // The amp gain is linear in the taper, not in the knob: at half turn 4.9 + 0.22 * 0.2 = 4.944.
    const ToneCase tones[] = {
        { 0.0f, 0.0, 296.49, 4.9 },
        { 0.5f, 0.2, 394.03, 4.944 },
        { 1.0f, 1.0, 3288.3, 5.12 },
    };

    for (const auto& c : tones)
    {
        Z9300OverdrivePedal pedal;
        pedal.prepare (44100.0);
        pedal.setControls (3, 0.5f, c.tone, 0.8f);
        EXPECT_NEAR (pedal.toneTaper, c.taper, 1.0e-6) << c.tone;
        EXPECT_NEAR (pedal.toneSmoother.target, c.taper, 1.0e-6);
        EXPECT_NEAR (cornerHz (pedal.toneSweep), c.sweepHz, 0.1) << c.tone;
        EXPECT_NEAR (pedal.toneAmp.gain, c.toneGain, 1.0e-5) << c.tone;
        EXPECT_FLOAT_EQ (pedal.levelSmoother.target, 0.4f);
    }
}

TEST (Z9300OverdrivePedal, FadesInOverTenMillisecondsAfterSetUp)
{
    struct Case { double fs; int length; };
    const Case cases[] = { { 44100.0, 441 }, { 48000.0, 480 }, { 96000.0, 960 } };

    for (const auto& c : cases)
    {
        // Two pedals on the same input, one without the fade: the ratio is the fade.
        Z9300OverdrivePedal fading, steady;
        for (auto* p : { &fading, &steady })
        {
            p->prepare (c.fs);
            p->setControls (5, 0.7f, 0.5f, 1.0f);
            // With value and target equal no smoother ramps, which leaves the fade as the only
            // difference. Power is forced to 1, as at 0 the pedal just passes its input.
            for (auto* s : { &p->powerSmoother, &p->levelSmoother, &p->toneSmoother })
                s->value = s->target = (s == &p->powerSmoother ? 1.0f : s->target);
        }
        steady.fadeRunning = false;

        for (int i = 1; i <= c.length + 50; ++i)
        {
            const float x = (float) (0.3 * std::sin (2.0 * pi * 220.0 * i / c.fs));
            const float a = fading.processSample (x);
            const float b = steady.processSample (x);

            // Near a zero crossing the quotient would be mostly rounding error, so such samples
            // are skipped.
            if (std::abs (b) > 1.0e-4f)
            {
                const float expected = i < c.length ? (float) i / (float) c.length : 1.0f;
                ASSERT_NEAR (a / b, expected, 1.0e-4f) << c.fs << " sample " << i;
            }
        }
        EXPECT_FALSE (fading.fadeRunning);
    }
}

TEST (Z9300OverdrivePedal, PowerOffPassesTheInputAndOnStaysBounded)
{
    std::mt19937 rng (3);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);

    Z9300OverdrivePedal off;
    off.prepare (44100.0);
    off.setControls (7, 1.0f, 1.0f, 1.0f);
    for (int i = 0; i < 44100; ++i)
    {
        const float x = dist (rng) * 2.0f;
        // Checked from sample 0, so the fade after prepare must not reach the output while power
        // is off.
        ASSERT_TRUE (sameBits (off.processSample (x), x)) << i;
    }

    Z9300OverdrivePedal on;
    on.prepare (44100.0);
    on.setControls (0, 1.0f, 0.3f, 1.0f);
    on.powerSmoother.target = 1.0f;
    double peak = 0.0, energy = 0.0;
    for (int i = 0; i < 44100; ++i)
    {
        const float y = on.processSample ((float) (4.0 * std::sin (2.0 * pi * 110.0 * i / 44100.0)));
        // The first half second is left out to let the power ramp and the DC block settle.
        if (i > 22050)
        {
            peak = std::max (peak, (double) std::abs (y));
            energy += (double) y * y;
        }
    }
    // The tone op-amp limits towards its 7.65 V rail, scaled by level (0.5),
    // the output divider and +1 dB; the DC block may overshoot by as much again.
    EXPECT_LT (peak, 2.0 * 7.65 * 0.5 * 1.122);
    // Rules out a silent pedal, which would also meet the peak limit.
    EXPECT_GT (energy, 1.0);

    // One pedal takes all three in turn. A NaN kept in a recursive filter's state would spoil the
    // samples after it, hence the 1000 ordinary ones; 1e30 is finite, but its square overflows a
    // float.
    for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1.0e30f })
    {
        ASSERT_TRUE (std::isfinite (on.processSample (bad)));
        for (int i = 0; i < 1000; ++i)
            ASSERT_TRUE (std::isfinite (on.processSample (0.1f)));
    }
}
