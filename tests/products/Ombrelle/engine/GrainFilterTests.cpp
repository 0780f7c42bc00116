/*
 * Checks the filter by its measured behaviour: sines go in and their gain comes out in decibels,
 * constant inputs show where the saturator settles, and the effective cutoff is read back
 * directly. A helper builds a configured filter by value, and the gain probe drives it sample by
 * sample with zero saturation, so response and saturation are judged apart.
 */
#include "SK_GrainFilter.h"

#include "DspTestSignals.h"

#include <gtest/gtest.h>

namespace
{
SK_GrainFilter makeFilter (int type, double fs, float hz, double q = 0.7071)
{
    SK_GrainFilter f;
    f.setSampleRate (fs);
    f.setType (type);
    f.setFrequency (hz);
    f.setQ (q);
    return f;
}

// The filter is taken by reference, so whatever state one measurement leaves in it is there when
// the next begins.
double gainDb (SK_GrainFilter& f, double fs, double hz)
{
    return dsptest::db (dsptest::measureGain ([&] (float x) { return f.process (x, 0.0f); }, fs, hz, 0.3));
}

TEST (OmbrelleGrainFilter, EachTypeShapesSinesAsItsName)
{
    using F = SK_GrainFilter;
    // Both bounds are inclusive, in dB. One decade past the corner a first-order slope has lost
    // about 20 dB and a second-order one about 40, which the upper bounds of -18 and -35 just
    // admit.
    struct Probe { double hz; double minDb; double maxDb; };
    struct Case { int type; Probe probes[3]; };

    // Corner 1 kHz, Q 0.7071 (the band-pass peaks at Q).
    const Case cases[] =
    {
        { F::lpf6,    { { 100.0, -0.6, 0.2 }, { 1000.0, -3.8, -2.3 }, { 10000.0, -40.0, -18.0 } } },
        { F::hpf6,    { { 100.0, -40.0, -15.0 }, { 1000.0, -3.8, -2.3 }, { 10000.0, -0.6, 0.2 } } },
        { F::lpf12,   { { 100.0, -0.3, 0.2 }, { 1000.0, -3.5, -2.5 }, { 10000.0, -80.0, -35.0 } } },
        { F::hpf12,   { { 100.0, -80.0, -35.0 }, { 1000.0, -3.5, -2.5 }, { 10000.0, -0.3, 0.2 } } },
        { F::bpf12,   { { 100.0, -40.0, -15.0 }, { 1000.0, -3.5, -2.5 }, { 10000.0, -40.0, -15.0 } } },
        { F::notch,   { { 100.0, -0.3, 0.2 }, { 1000.0, -1000.0, -30.0 }, { 10000.0, -0.3, 0.2 } } },
        { F::allpass, { { 100.0, -0.3, 0.2 }, { 1000.0, -0.3, 0.2 }, { 10000.0, -0.3, 0.2 } } },
    };

    for (const auto& c : cases)
    {
        for (const auto& p : c.probes)
        {
            auto f = makeFilter (c.type, 44100.0, 1000.0f);
            const double g = gainDb (f, 44100.0, p.hz);
            EXPECT_GE (g, p.minDb) << "type " << c.type << " at " << p.hz;
            EXPECT_LE (g, p.maxDb) << "type " << c.type << " at " << p.hz;
        }
    }
}

// Modulation adds m times 18980 Hz to the base, then the sum is clamped: 500 + 0.5 * 18980 = 9990.
// The floor is 20 Hz. The ceiling is 19000 Hz at 44100 and 96000, but 9481.5 Hz at 22050, which is
// 0.43 of that rate.
TEST (OmbrelleGrainFilter, ModulatedCutoffIsHeldToItsRange)
{
    struct Case { double fs; float base; float m; double expected; };
    const Case cases[] =
    {
        { 44100.0, 19000.0f, 1.0f, 19000.0 },
        { 44100.0, 19000.0f, 0.3f, 19000.0 },
        { 44100.0, 1000.0f, -1.0f, 20.0 },
        { 44100.0, 19000.0f, -1.0f, 20.0 },
        { 44100.0, 500.0f, 0.5f, 9990.0 },
        { 96000.0, 19000.0f, 1.0f, 19000.0 },
        { 22050.0, 19000.0f, 0.0f, 9481.5 },
        { 22050.0, 1000.0f, 1.0f, 9481.5 },
        { 22050.0, 1000.0f, -1.0f, 20.0 },
    };

    for (int type : { (int) SK_GrainFilter::lpf6, (int) SK_GrainFilter::lpf12 })
    {
        for (const auto& c : cases)
        {
            auto f = makeFilter (type, c.fs, c.base);
            f.setCutoffModulation (c.m);
            EXPECT_NEAR (f.getEffectiveCutoff(), c.expected, 0.05)
                << "type " << type << " fs " << c.fs << " base " << c.base << " m " << c.m;
        }
    }
}

TEST (OmbrelleGrainFilter, SaturatorCeilingFallsWithSaturation)
{
    struct Case { float saturation; float ceiling; };
    constexpr Case cases[] = { { 0.0f, 1.75f }, { 0.5f, 1.0f }, { 1.0f, 0.25f } };

    for (const auto& c : cases)
    {
        for (float sign : { 1.0f, -1.0f })
        {
            auto f = makeFilter (SK_GrainFilter::lpf12, 44100.0, 19000.0f);
            float y = 0.0f;
            // A huge constant input, held for 2000 samples, lets the low-pass settle so that y is
            // the steady limit and not a transient.
            for (int i = 0; i < 2000; ++i)
                y = f.process (sign * 1000.0f, c.saturation);

            EXPECT_LE (std::abs (y), c.ceiling) << c.saturation;
            EXPECT_GT (std::abs (y), 0.999f * c.ceiling) << c.saturation;
            EXPECT_EQ (y > 0.0f, sign > 0.0f);
        }

        // Small signals pass nearly unchanged.
        auto f = makeFilter (SK_GrainFilter::allpass, 44100.0, 19000.0f);
        float y = 0.0f;
        for (int i = 0; i < 2000; ++i)
            y = f.process (0.001f, c.saturation);
        EXPECT_NEAR (y, 0.001f, 1.0e-5f);
    }
}

// A corner left at its 44100 Hz coefficients would move with the rate: at 88200 it would sit near
// 2 kHz, and the gain at 1 kHz would be about -12 dB instead of -3.
TEST (OmbrelleGrainFilter, RateChangeKeepsTheChosenResponse)
{
    for (double fs : { 88200.0, 96000.0, 22050.0 })
    {
        auto f = makeFilter (SK_GrainFilter::hpf12, 44100.0, 1000.0f);
        f.setSampleRate (fs);
        EXPECT_LT (gainDb (f, fs, 100.0), -35.0) << fs;
        EXPECT_NEAR (gainDb (f, fs, 1000.0), -3.0, 0.5) << fs;
    }
}
}
