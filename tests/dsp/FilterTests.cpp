/*
 * Checks two second-order filters against closed-form analog responses, and their handling of bad
 * types, extreme cutoffs and non-finite input. Gains are measured by running a sine through a
 * designed filter and correlating the output, then compared with the prototype's magnitude at the
 * matching frequency. The SVF must be prepared with a sample rate before it is designed in Hz,
 * while the biquad takes its frequency as a fraction of the sample rate. Filters carry state
 * between samples, so response measurements use separate instances for each design.
 */
#include <gtest/gtest.h>
#include "SK_SvfFilter.h"
#include "SK_BiquadFilter.h"
#include "DspTestSignals.h"

#include <limits>

using namespace dsptest;

namespace
{
// Analog prototypes of the SVF types (s normalised to the corner), evaluated
// at the prewarped frequency the trapezoidal integrators map to.
std::complex<double> analogSvf (int type, double f, double fc, double fs, double q, double gainDb)
{
    // The bilinear mapping puts the corner at s = j whatever the sample rate. With fc = 1000 and
    // fs = 48000, a probe at fs / 4 lands at about s = 15.26j, because tan (pi / 4) is 1.
    const std::complex<double> s (0.0, std::tan (pi * f / fs) / std::tan (pi * fc / fs));
    // A is the square root of the linear gain, so the bell reaches A * A at its corner: 9 dB gives
    // A = 1.679 and a gain of 2.818.
    const double A = std::pow (10.0, gainDb / 40.0);
    const auto s2 = s * s;

    // Types 4 and 11 have no case and would return 0; a separate test covers them. Types 9 and 10
    // ignore q, since their denominator is (s + 1)^2, which gives a gain of 0.5 at the corner.
    switch (type)
    {
        case 0:  return 1.0 / (s2 + s / q + 1.0);
        case 1:  return s2 / (s2 + s / q + 1.0);
        case 2:  return s / (s2 + s / q + 1.0);
        case 3:  return (s2 + 1.0) / (s2 + s / q + 1.0);
        case 5:  return (s2 - s / q + 1.0) / (s2 + s / q + 1.0);
        case 6:  return (s2 + s * (A / q) + 1.0) / (s2 + s / (A * q) + 1.0);
        case 7:  return A * (s2 + s * (std::sqrt (A) / q) + A) / (A * s2 + s * (std::sqrt (A) / q) + 1.0);
        case 8:  return A * (A * s2 + s * (std::sqrt (A) / q) + 1.0) / (s2 + s * (std::sqrt (A) / q) + A);
        case 9:  return 1.0 / (s2 + 2.0 * s + 1.0);
        case 10: return s2 / (s2 + 2.0 * s + 1.0);
        default: return {};
    }
}
}

TEST (SvfFilter, ResponsesAtDcCornerAndQuarterRateMatchTheAnalogPrototypes)
{
    const double fs = 48000.0, fc = 1000.0;
    const double probes[] = { 0.0, fc, fs / 4.0 };

    struct Case { int type; double q; double gainDb; };
    const Case cases[] = {
        { 0, 0.707, 0.0 }, { 1, 0.707, 0.0 }, { 2, 4.0, 0.0 }, { 3, 1.0, 0.0 }, { 5, 0.9, 0.0 },
        { 6, 1.5, 9.0 }, { 6, 1.5, -9.0 }, { 7, 0.707, 6.0 }, { 7, 0.707, -6.0 }, { 8, 0.707, 6.0 },
        { 8, 0.707, -12.0 }, { 9, 3.0, 0.0 }, { 10, 3.0, 0.0 },
    };

    for (const auto& c : cases)
    {
        for (double f : probes)
        {
            SK_SvfFilter svf;
            svf.prepare (fs);
            svf.setParameters (c.type, fc, c.q, c.gainDb);

            double measured;
            if (f == 0.0)
            {
                // A sine at 0 Hz is all zeros, so the correlation cannot measure DC. A constant
                // input is held for one second instead and the settled output divided by it.
                float y = 0.0f;
                for (int i = 0; i < 48000; ++i)
                    y = svf.processSample (0.5f);
                measured = y / 0.5;
            }
            else
            {
                measured = measureGain ([&] (float x) { return svf.processSample (x); }, fs, f);
            }

            const double expected = std::abs (analogSvf (c.type, f, fc, fs, c.q, c.gainDb));
            // The fixed part of the tolerance is needed where the expected gain is 0, as for type
            // 3 at its corner; a purely relative bound would demand an exact zero there.
            EXPECT_NEAR (measured, expected, 2e-3 + 1e-3 * expected) << "type " << c.type << " at " << f << " Hz";
        }
    }

    // The documented landmarks: low-pass -3 dB at the corner, band-pass gain q.
    SK_SvfFilter lp;
    lp.prepare (fs);
    lp.setParameters (0, 1000.0, 0.707, 0.0);
    EXPECT_NEAR (db (measureGain ([&] (float x) { return lp.processSample (x); }, fs, 1000.0)), -3.0, 0.05);

    SK_SvfFilter bp;
    bp.prepare (fs);
    bp.setParameters (2, 1000.0, 4.0, 0.0);
    EXPECT_NEAR (measureGain ([&] (float x) { return bp.processSample (x); }, fs, 1000.0), 4.0, 0.01);
}

TEST (SvfFilter, PeakAndShiftedHighpassHaveTheirGainsAtTheCorner)
{
    const double fs = 44100.0;
    SK_SvfFilter peak;
    peak.prepare (fs);
    peak.setParameters (4, 2000.0, 1.0, 6.0);
    // Peak: low-pass minus high-pass, (s^2 - 1) / (s^2 + s / (A q) + 1): 2 A q at the corner.
    EXPECT_NEAR (measureGain ([&] (float x) { return peak.processSample (x); }, fs, 2000.0), 2.0 * std::pow (10.0, 6.0 / 40.0), 5e-3);

    SK_SvfFilter hp, shifted;
    hp.prepare (fs);
    shifted.prepare (fs);
    hp.setParameters (1, 500.0, 0.707, 0.0);
    shifted.setParameters (11, 500.0, 0.707, 12.0);   // corner moved up by sqrt(A) = 2^(1/2) in tan terms
    const double hpAt500 = measureGain ([&] (float x) { return hp.processSample (x); }, fs, 500.0);
    const double shiftedAt500 = measureGain ([&] (float x) { return shifted.processSample (x); }, fs, 500.0);
    // With the corner raised by about 1.41, the prototype's gain at 500 Hz falls from 0.707 to
    // about 0.45, below the limit of 0.495.
    EXPECT_LT (shiftedAt500, hpAt500 * 0.7);
}

TEST (SvfFilter, BellAtZeroDbIsExactIdentityAndBadTypesChangeNothing)
{
    SK_SvfFilter bell;
    bell.prepare (48000.0);
    bell.setParameters (6, 1234.0, 2.0, 0.0);
    // With these mix weights the output is the input alone, so the comparison below can be exact
    // even though the integrators keep running.
    EXPECT_EQ (bell.m0, 1.0);
    EXPECT_EQ (bell.m1, 0.0);
    EXPECT_EQ (bell.m2, 0.0);

    for (int i = 0; i < 2000; ++i)
    {
        const float x = (float) std::sin (0.037 * i) * 0.8f + (float) (i % 7) * 0.01f;
        ASSERT_EQ (bell.processSample (x), x);
    }

    SK_SvfFilter svf;
    svf.prepare (48000.0);
    svf.setParameters (1, 800.0, 0.707, 0.0);
    // The snapshot is compared after calls whose cutoff, q and gain all differ from this design,
    // so a partly applied bad call would show up. Type 12 is the first value past the highest type
    // used here, 11.
    const SK_SvfFilter before = svf;

    for (int badType : { -1, 12, 99 })
    {
        svf.setParameters (badType, 3000.0, 3.0, 6.0);
        EXPECT_EQ (svf.a1, before.a1);
        EXPECT_EQ (svf.a2, before.a2);
        EXPECT_EQ (svf.a3, before.a3);
        EXPECT_EQ (svf.m0, before.m0);
        EXPECT_EQ (svf.m1, before.m1);
        EXPECT_EQ (svf.m2, before.m2);
    }

    // prepare sets type 0 but keeps the last design until the next one.
    svf.prepare (96000.0);
    EXPECT_EQ (svf.type, 0);
    EXPECT_EQ (svf.m0, before.m0);
    // The factor is a float widened to double; writing 0.43 as a double would give a slightly
    // different product and fail the exact comparison.
    EXPECT_EQ (svf.cutoffCap, 96000.0 * (double) 0.43f);
}

TEST (SvfFilter, CutoffClampFollowsTheKitRule)
{
    SK_SvfFilter svf;
    svf.prepare (44100.0);
    svf.setParameters (0, 25000.0, 0.707, 0.0);
    // The ceiling at 44.1 kHz is 19000, slightly above 44100 * 0.43 = 18963, whereas the 32 kHz
    // case below follows the product and stops near 13760.
    EXPECT_EQ (svf.cutoff, 19000.0);
    svf.setCutoff (0.25);
    EXPECT_EQ (svf.cutoff, 1.0);
    svf.setCutoff (1000.1);
    // The cutoff passes through float, so the stored double is the rounded value and not 1000.1
    // itself.
    EXPECT_EQ (svf.cutoff, (double) 1000.1f);

    svf.prepare (32000.0);
    svf.setParameters (0, 20000.0, 0.707, 0.0);
    EXPECT_EQ (svf.cutoff, (double) (float) (32000.0 * (double) 0.43f));
}

TEST (SvfFilter, SilenceAfterATinySignalDecaysToZeroAndNanIsForgotten)
{
    SK_SvfFilter svf;
    svf.prepare (48000.0);
    svf.setParameters (2, 2000.0, 2.0, 0.0);

    for (int i = 0; i < 100; ++i)
        svf.processSample (1.0e-20f * (float) std::sin (i * 0.3));
    for (int i = 0; i < 48000; ++i)
        svf.processSample (0.0f);
    // Exact zeros are required, not just small values, so no subnormal remainder is left
    // circulating in the integrators.
    EXPECT_EQ (svf.ic1eq, 0.0);
    EXPECT_EQ (svf.ic2eq, 0.0);

    svf.processSample (std::numeric_limits<float>::quiet_NaN());
    svf.processSample (std::numeric_limits<float>::infinity());
    // In a recursive filter a NaN would otherwise feed back into every later output. This first
    // ordinary sample goes unchecked; finite output is required from the next one on.
    svf.processSample (0.5f);
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE (std::isfinite (svf.processSample (0.5f)));
}

TEST (BiquadFilter, PassesInputUntilDesignedAndMatchesItsAnalogPrototypes)
{
    SK_BiquadFilter bq;
    // A default-constructed filter must act as a plain wire, hence the exact comparison.
    for (double x : { 0.3, -1.0, 0.77, 0.0 })
        EXPECT_EQ (bq.processSample (x), x);

    const double fs = 48000.0;
    struct Case { int type; double f0; double q; double gainDb; };
    const Case cases[] = { { 0, 2000, 0.707, 0 }, { 1, 2000, 0.707, 0 }, { 2, 2000, 2.0, 0 }, { 3, 2000, 1.0, 0 },
                           { 4, 2000, 1.0, 8 }, { 4, 2000, 1.0, -8 }, { 5, 300, 0.707, 6 }, { 6, 6000, 0.707, -6 } };

    for (const auto& c : cases)
    {
        SK_BiquadFilter f;
        f.setParameters (c.type, c.f0 / fs, c.q, c.gainDb);
        const double V = std::pow (10.0, c.gainDb / 20.0);

        // Expected gains at the corner and far away, from the analog prototypes.
        double atCorner = 0.0;
        switch (c.type)
        {
            // Types 0 and 1 have gain q at the corner. Type 2 peaks at 1 whatever its q, unlike
            // the SVF's band-pass, which peaks at q.
            case 0: case 1: atCorner = c.q; break;
            case 2: atCorner = 1.0; break;
            case 3: atCorner = 0.0; break;
            case 4: atCorner = V; break;
            default:   // shelves with damping sqrt(2): |H|^2 = (1 + V^2) / 2 at the corner, inverted for a cut
            {
                // The formula holds for boosts only, so a cut uses the boost of equal size and
                // inverts it. For -6 dB, Vb is 1.995 and the boost gain 1.578, giving 0.634;
                // putting the cut's own V into the formula would give 0.791.
                const double Vb = std::pow (10.0, std::abs (c.gainDb) / 20.0);
                atCorner = std::sqrt ((1.0 + Vb * Vb) / 2.0);
                if (c.gainDb < 0.0)
                    atCorner = 1.0 / atCorner;
            }
                break;
        }

        const double measured = measureGain ([&] (float x) { return (float) f.processSample (x); }, fs, c.f0);
        EXPECT_NEAR (measured, atCorner, 2e-3 + 2e-3 * atCorner) << "type " << c.type << " gain " << c.gainDb;
    }
}

TEST (BiquadFilter, BoostAndCutRowsAreExactInverses)
{
    for (int type : { 4, 5, 6 })
    {
        for (double gainDb : { 3.0, 6.0, 15.0 })
        {
            SK_BiquadFilter boost, cut;
            boost.setParameters (type, 1500.0 / 44100.0, 0.9, gainDb);
            cut.setParameters (type, 1500.0 / 44100.0, 0.9, -gainDb);

            // boost followed by cut is the identity for any signal
            double maxError = 0.0;
            for (int i = 0; i < 20000; ++i)
            {
                // Two sines plus a small integer-driven jitter between -0.12 and 0.12 excite the
                // whole band. Both filters start from zero state, so the cascade must cancel from
                // the first sample.
                const double x = std::sin (i * 0.05) + 0.5 * std::sin (i * 0.9) + ((i * 7919) % 13 - 6) * 0.02;
                maxError = std::max (maxError, std::abs (cut.processSample (boost.processSample (x)) - x));
            }
            EXPECT_LT (maxError, 1e-9) << "type " << type << " gain " << gainDb;

            // and the boost really boosts
            SK_BiquadFilter probe;
            probe.setParameters (type, 1500.0 / 44100.0, 0.9, gainDb);
            // Two filters that did nothing would also pass the identity check, so the boost is
            // measured alone: at 50 Hz for type 5, 15 kHz for type 6 and the 1500 Hz centre for
            // type 4. The bound is loose, 1.35 dB for a 3 dB boost.
            const double g = measureGain ([&] (float x) { return (float) probe.processSample (x); }, 44100.0, type == 5 ? 50.0 : (type == 6 ? 15000.0 : 1500.0));
            EXPECT_GT (db (g), gainDb * 0.45);
        }
    }
}

TEST (BiquadFilter, BadTypeKeepsCoefficientsAndNanIsForgotten)
{
    SK_BiquadFilter bq;
    bq.setParameters (0, 0.05, 0.707, 0.0);
    const SK_BiquadFilter before = bq;
    // Type 7 is just past the highest type designed in these tests, 6, and -1 below covers the
    // other side of the range.
    bq.setParameters (7, 0.2, 2.0, 3.0);
    EXPECT_EQ (bq.a0, before.a0);
    EXPECT_EQ (bq.b2, before.b2);
    bq.setParameters (-1, 0.2, 2.0, 3.0);
    EXPECT_EQ (bq.a1, before.a1);

    bq.setParameters (0, 0.05, 0.707, 0.0);
    bq.processSample (std::numeric_limits<double>::quiet_NaN());
    // One ordinary sample is allowed for recovery after the NaN; the following output must be
    // finite.
    bq.processSample (0.1);
    EXPECT_TRUE (std::isfinite (bq.processSample (0.1)));
}
