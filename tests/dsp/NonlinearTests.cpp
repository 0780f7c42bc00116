/*
 * Checks the nonlinear building blocks against reference formulas, the C library or their own
 * scalar forms. The clipper turns a diode and filter setup into a lookup table, and the op-amp
 * stage applies one of several curves, one of them that table, before an output low-pass. The
 * diode model, midpoint curve and rate clamp are tested alone. The inline tanh, expm1 and
 * four-lane versions must match bit for bit, while the inline erf has an error bound. Parameters
 * are set before a table is built or samples are run, because the results derive from them.
 */
#include <gtest/gtest.h>
#include "SK_DiodeClipper.h"
#include "SK_CircuitFilter.h"
#include "SK_DiodeModel.h"
#include "SK_OpAmpStage.h"
#include "SK_ExpCurve.h"
#include "SK_ExactTanh.h"
#include "SK_FastErf.h"
#include "SK_ExactTanhLanes.h"
#include "SK_SaturatingOnePoleLanes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace
{
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

// Builds a clipper whose one-pole coefficient comes from a 19 kHz cutoff: at 44.1 kHz g is about
// 4.53 and alpha about 0.82. The rate must exceed 38 kHz, or the tangent passes its pole and turns
// negative. The diode, alpha and state are set before buildTable, since later changes do not reach
// a finished table by themselves.
SK_DiodeClipper makeClipper (double fs, bool opAmpSet)
{
    SK_DiodeClipper c;
    const double g = std::tan (3.141592653589793 * 19000.0 / fs);
    c.alpha = g / (g + 1.0);
    if (opAmpSet)
        c.setDiode (8e-16, (double) 1.1f, 0.026, 1.0);
    c.state = 0.0;
    c.buildTable();
    return c;
}
}

TEST (DiodeClipper, UnbuiltTableReturnsTheInput)
{
    SK_DiodeClipper c;
    EXPECT_TRUE (c.table.empty());
    // Values far outside the usual range are included because an empty table must bypass the clamp
    // as well as the lookup.
    for (float x : { -7.0f, -0.2f, 0.0f, 0.9f, 12.0f })
        EXPECT_EQ (c.lookup (x), x);

    // Rails that give no usable grid leave the table empty, so it still passes.
    c.lowerRail = 1.0;
    c.upperRail = -1.0;
    c.buildTable();
    EXPECT_EQ (c.lookup (0.3f), 0.3f);
}

TEST (DiodeClipper, TableSizeEndPointsAndClamp)
{
    auto c = makeClipper (44100.0, false);
    // 1100 points correspond to 110 per volt between -5 and 5, which is why the op-amp test below
    // begins its rising check at index 110.
    ASSERT_EQ (c.table.size(), 1100u);

    EXPECT_EQ (c.lookup (5.0f), c.table.back());
    EXPECT_EQ (c.lookup (-5.0f), c.table.front());
    EXPECT_EQ (c.lookup (40.0f), c.table.back());
    EXPECT_EQ (c.lookup (-6.0f), c.table.front());
    // A NaN fails ordinary range comparisons and has no valid integer index, so lookup has to
    // handle it before reading the table.
    EXPECT_TRUE (std::isfinite (c.lookup (kNan)));

    // Odd symmetric and rising. In saturation the capacitor state of the
    // ramp alternates from point to point (a few mV), so compare every
    // second point.
    for (size_t i = 2; i < c.table.size(); ++i)
        ASSERT_GE (c.table[i], c.table[i - 2]) << i;
    // The tolerance of 10 mV leaves room for the alternation of a few millivolts between
    // neighbouring points.
    EXPECT_NEAR (c.table.front(), -c.table.back(), 0.01f);

    // A change of the rails without a rebuild cannot read outside the table.
    c.upperRail = 50.0;
    // 40 is now inside the rails, so clamping the input to them is not enough: the index has to be
    // bounded by the table size too.
    EXPECT_EQ (c.lookup (40.0f), c.table.back());
}

TEST (DiodeClipper, OpAmpSetPassesSmallSignalsAndLevelsOffNearOneVolt)
{
    for (double fs : { 44100.0, 96000.0 })
    {
        auto c = makeClipper (fs, true);

        for (float x : { -0.2f, -0.05f, 0.05f, 0.2f })
            EXPECT_NEAR (c.lookup (x), x, 0.02f) << x;

        for (float x : { -5.0f, -3.0f, -2.0f, 2.0f, 3.0f, 5.0f })
        {
            EXPECT_NEAR (std::abs (c.lookup (x)), 1.0f, 0.06f) << x << " at " << fs;
            // The level check above drops the sign, so polarity is compared separately.
            EXPECT_EQ (std::signbit (c.lookup (x)), std::signbit (x));
        }

        // Past the ramp's start-up ringing (first volt of the ramp).
        for (size_t i = 110; i < c.table.size(); ++i)
            ASSERT_GE (c.table[i], c.table[i - 2]) << i << " at " << fs;
    }
}

TEST (OpAmpStage, SevenTransferCurvesOnATableOfInputs)
{
    // The rails are products with float constants widened to double, which keeps the reference on
    // the float-rounded values. They come to about 7.65 and -7.47.
    const double pr = 9.0 * (double) 0.85f, nr = -9.0 * (double) 0.83f, gain = 2.0;
    const auto sign = [] (double v) { return (double) ((v > 0) - (v < 0)); };
    // Only the hard clip uses the negative rail; the other limited curves are symmetric about the
    // positive one. With gain 2, input 6 becomes 12 and clips to 7.65, and input -4 becomes -8 and
    // clips to -7.47. Type 3 stops its argument at 2, so it levels off at erf (2), about 0.995 of
    // the rail. Types 0 and 7 take the default and apply gain alone.
    const auto expected = [&] (int type, double x) -> double
    {
        const double v = gain / pr * x;
        switch (type)
        {
            case 1: return pr * std::erf (v);
            case 2: return std::min (pr, std::max (nr, gain * x));
            case 3: return pr * std::erf (std::min (2.0, std::max (-2.0, v)));
            case 4: return pr * std::atan (v);
            case 5: return pr * sign (v) * std::pow (std::atan (std::pow (std::abs (v), 5.0)), 0.2);
            default: return gain * x;
        }
    };

    // Each input runs on a copy of this stage, so no case inherits filter state from the one
    // before.
    SK_OpAmpStage prototype;
    prototype.setSampleRate (48000.0);
    prototype.outputFilter.setCutoff (17683.883f);
    prototype.positiveRail = pr;
    prototype.negativeRail = nr;
    prototype.gain = gain;

    const double inputs[] = { -9.0, -4.0, -1.5, -0.4, -0.01, 0.0, 0.02, 0.5, 1.7, 3.0, 6.0, 20.0 };

    for (int type : { 0, 1, 2, 3, 4, 5, 7 })
    {
        for (double x : inputs)
        {
            // The output low-pass has unity gain at DC: a held input settles on the curve.
            SK_OpAmpStage stage = prototype;
            float y = 0.0f;
            for (int i = 0; i < 200; ++i)
                y = stage.processSample ((float) x, type);

            const double e = expected (type, x);
            // The second term matters for the unlimited types: input 20 gives 40, far above the
            // rail on which the first term is based.
            EXPECT_NEAR (y, e, 2e-5 * pr + 1e-5 * std::abs (e)) << "clip type " << type << " input " << x;
        }
    }

    // Type 6 follows the op-amp diode set, scaled by the rail.
    for (double x : inputs)
    {
        SK_OpAmpStage stage = prototype;
        float y = 0.0f;
        for (int i = 0; i < 200; ++i)
            y = stage.processSample ((float) x, 6);
        // The clipper works in units of the rail: the input is scaled by gain / pr, looked up, and
        // multiplied back by pr. The bound of 1.04 below allows for a table that levels off near,
        // not exactly at, one volt.
        EXPECT_NEAR (y, stage.clipper.lookup ((float) (gain / pr * x)) * pr, 1e-4 * pr) << x;
        EXPECT_LE (std::abs (y), 1.04 * pr);
    }

    // Distinct curves: the soft types compress, the hard clip stops at the rails.
    SK_OpAmpStage hard = prototype;
    float y = 0.0f;
    for (int i = 0; i < 200; ++i)
        y = hard.processSample (-100.0f, 2);
    EXPECT_NEAR (y, nr, 1e-4);
}

TEST (OpAmpStage, ErfTableAndNanRecovery)
{
    SK_OpAmpStage stage;
    EXPECT_FLOAT_EQ (stage.erfTable.front(), (float) std::erf (-2.0));
    EXPECT_FLOAT_EQ (stage.erfTable.back(), (float) std::erf (2.0));
    // The 2048 entries span -2 to 2 in steps of 4 / 2047. No entry falls on 0: entry 1023 sits at
    // about -0.00098, half a step below.
    EXPECT_FLOAT_EQ (stage.erfTable[1023], (float) std::erf (-2.0 + 1023 * 4.0 / 2047.0));
    EXPECT_TRUE (stage.name.empty());
    EXPECT_EQ (stage.supply, 1.0);
    EXPECT_EQ (stage.gain, 1.0);

    stage.setSampleRate (44100.0);
    stage.outputFilter.setCutoff (10000.0f);
    stage.positiveRail = 0.85;
    stage.negativeRail = -0.83;

    for (int type = 0; type <= 7; ++type)
    {
        // NaN and infinity are fed in succession, then one finite sample is allowed for recovery
        // before the output has to be finite. A NaN kept in the recursive output filter would
        // otherwise persist.
        stage.processSample (kNan, type);
        stage.processSample (std::numeric_limits<float>::infinity(), type);
        stage.processSample (0.1f, type);
        EXPECT_TRUE (std::isfinite (stage.processSample (0.1f, type))) << type;
    }
}

TEST (OpAmpStage, FifthRootIsAccurate)
{
    // The relative tolerance is about one float epsilon. 1.5707964 is pi / 2, the upper limit of
    // the arctangent whose fifth root the type 5 curve takes.
    for (float y : { 1.0e-30f, 1.0e-6f, 0.01f, 0.5f, 1.0f, 1.5707964f, 37.0f, 1.0e20f })
        EXPECT_NEAR (SK_OpAmpStage::fifthRoot (y), std::pow ((double) y, 0.2), 1.2e-7 * std::pow ((double) y, 0.2)) << y;
    EXPECT_EQ (SK_OpAmpStage::fifthRoot (0.0f), 0.0f);
}

TEST (DiodeModel, CombineAddsForwardVoltagesAveragesAndAddsResistance)
{
    const SK_DiodeModel r9 (5.8e-9, 1.9951, 0.0284, 8900.0);
    const SK_DiodeModel steep (8e-16, 1.1, 0.026, 1.0);
    const SK_DiodeModel clipper (5.4e-9, 1.951, 0.0278, 9300.0);

    struct Case { SK_DiodeModel a, b; };
    const Case cases[] = { { r9, r9 }, { r9, steep }, { steep, clipper }, { steep, steep } };

    for (const auto& c : cases)
    {
        // The series pair has to drop the sum of both voltages. For r9 with steep, n becomes
        // (1.9951 + 1.1) / 2 = 1.54755, Vt becomes 0.0272 and R becomes 8901; Is is then solved to
        // meet the voltage target.
        const double target = c.a.forwardVoltage() + c.b.forwardVoltage();
        const SK_DiodeModel r = SK_DiodeModel::combine (c.a, c.b);

        EXPECT_DOUBLE_EQ (r.n, (c.a.n + c.b.n) / 2.0);
        EXPECT_DOUBLE_EQ (r.Vt, (c.a.Vt + c.b.Vt) / 2.0);
        EXPECT_DOUBLE_EQ (r.R, c.a.R + c.b.R);
        EXPECT_EQ (r.iterationCount, 0);
        EXPECT_EQ (r.iterationLimit, 1000);
        ASSERT_GT (r.Is, 0.0);

        // The solver stops at the first estimate within 50 mV above the target.
        EXPECT_LT (r.forwardVoltage(), target + 0.05);
        EXPECT_GT (r.forwardVoltage(), target - 0.1);

        // Swapping the operands must give the same saturation current, so the solve may not depend
        // on which diode comes first.
        const SK_DiodeModel swapped = c.b.combine (c.a);
        EXPECT_DOUBLE_EQ (swapped.Is, r.Is);
    }

    // Two equal diodes: twice the forward voltage.
    EXPECT_NEAR (SK_DiodeModel::combine (r9, r9).forwardVoltage(), 2.0 * r9.forwardVoltage(), 0.05);

    // The limit bounds the work and the count is cleared afterwards.
    SK_DiodeModel solver;
    // With so few steps the result need only be finite. The count must return to 0, or the next
    // solve would start with part of its limit used up.
    solver.iterationLimit = 2;
    const double x = solver.newtonSolve ({ 1e-9, 1.5, 0.026, 1.0 }, 0.5, 1e-40);
    EXPECT_TRUE (std::isfinite (x));
    EXPECT_EQ (solver.iterationCount, 0);
}

TEST (ExpCurve, PassesThroughItsMidpointAndTheEnds)
{
    // An exponential through 0, mid and 1 is (b^x - 1) / (b - 1) with b = ((1 - mid) / mid)^2. At
    // mid 0.5, b is 1 and the form becomes 0 / 0, so the straight line is required exactly.
    for (float x : { 0.0f, 0.13f, 0.5f, 0.77f, 1.0f })
        EXPECT_EQ (expCurveWithMidpoint (x, 0.5f), x);

    // Here b is 9, so the middle is (3 - 1) / (9 - 1) = 0.25.
    EXPECT_NEAR (expCurveWithMidpoint (0.5f, 0.25f), 0.25f, 1e-6f);

    for (float mid : { 0.05f, 0.25f, 0.4f, 0.6f, 0.75f, 0.95f })
    {
        EXPECT_NEAR (expCurveWithMidpoint (1.0f, mid), 1.0f, 1e-5f) << mid;
        EXPECT_NEAR (expCurveWithMidpoint (0.0f, mid), 0.0f, 1e-6f) << mid;
        EXPECT_NEAR (expCurveWithMidpoint (0.5f, mid), mid, 1e-5f) << mid;

        // Starting below 0 lets the first point pass even if it rounds slightly under 0; after
        // that each point must rise strictly.
        float previous = -1.0f;
        for (int i = 0; i <= 100; ++i)
        {
            const float y = expCurveWithMidpoint (i / 100.0f, mid);
            ASSERT_GT (y, previous);
            previous = y;
        }
    }

    // Degenerate midpoints still give a finite curve.
    for (float mid : { 0.0f, 1.0f, -3.0f, kNan })
        EXPECT_TRUE (std::isfinite (expCurveWithMidpoint (0.3f, mid))) << mid;
}

TEST (OpAmpStage, TanhCurveServesTheSoftTypesAndTheirTable)
{
    SK_OpAmpStage erfStage;
    // The constructor argument replaces erf both in the direct curve of type 1 and in the table
    // read by type 3.
    SK_OpAmpStage tanhStage (SK_OpAmpStage::SoftCurve::tanh);
    EXPECT_FLOAT_EQ (tanhStage.erfTable.front(), std::tanh (-2.0f));
    EXPECT_FLOAT_EQ (tanhStage.erfTable.back(), std::tanh (2.0f));
    EXPECT_FLOAT_EQ (tanhStage.erfTable[1500], std::tanh (-2.0f + 4.0f * 1500.0f / 2047.0f));

    const double pr = 9.0 * (double) 0.85f, gain = 3.0;
    for (auto* stage : { &erfStage, &tanhStage })
    {
        stage->setSampleRate (48000.0);
        stage->outputFilter.setCutoff (19000.0f);
        stage->positiveRail = pr;
        stage->negativeRail = 9.0 * (double) -0.83f;
        stage->gain = gain;
    }

    for (double x : { -6.0, -1.0, -0.05, 0.3, 2.0, 9.0 })
    {
        // Three copies keep the filter states apart while the types run side by side. At x = 9, v
        // is about 3.53: the direct tanh reaches 0.998 of the rail, while the table stops at tanh
        // (2), about 0.964.
        SK_OpAmpStage a = tanhStage, b = tanhStage, e = erfStage;
        float soft = 0.0f, table = 0.0f, erfSoft = 0.0f;
        for (int i = 0; i < 200; ++i)
        {
            soft = a.processSample ((float) x, 1);
            table = b.processSample ((float) x, 3);
            erfSoft = e.processSample ((float) x, 1);
        }

        const double v = gain / pr * x;
        EXPECT_NEAR (soft, pr * std::tanh (v), 2e-5 * pr) << x;
        EXPECT_NEAR (table, pr * std::tanh (std::min (2.0, std::max (-2.0, v))), 2e-5 * pr) << x;
        EXPECT_NEAR (erfSoft, pr * std::erf (v), 2e-5 * pr) << x;
    }
}

TEST (CircuitFilter, RateClampKeepsCoefficientsFinite)
{
    struct Case { double fs, clamped; };
    // The accepted range is 1 to 192000. NaN must map to the lower bound, which depends on how the
    // comparisons are written, since a comparison with NaN is false.
    const Case cases[] = { { 44100.0, 44100.0 }, { 192000.0, 192000.0 }, { 384000.0, 192000.0 },
                           { 0.5, 1.0 }, { -3.0, 1.0 }, { std::numeric_limits<double>::quiet_NaN(), 1.0 } };
    for (const auto& c : cases)
        EXPECT_EQ (SK_CircuitFilter::clampRate (c.fs), c.clamped) << c.fs;
}

// The inline tanh and expm1 give the C library's bits: a spread of bit
// patterns over the whole float range (both signs, subnormals, the branch
// edges of the reduction), plus the special values.
TEST (ExactTanh, MatchesTheCLibraryBitForBit)
{
    // Comparing bits tells -0 from +0, which == treats as equal. memcpy reads the pattern without
    // breaking the aliasing rules.
    const auto bitsOf = [] (float f) { uint32_t u; std::memcpy (&u, &f, sizeof u); return u; };
    int tanhMismatches = 0, expm1Mismatches = 0;

    // The counter is 64 bits wide because a 32-bit one would wrap before exceeding the limit and
    // loop forever. The stride gives about 4.3 million patterns.
    for (uint64_t b = 0; b <= 0xffffffffull; b += 997)
    {
        float x;
        const auto word = (uint32_t) b;
        std::memcpy (&x, &word, sizeof x);

        // NaN payloads may differ between implementations, so NaN is checked by class at the end
        // instead.
        if (std::isnan (x))
            continue;

        tanhMismatches += bitsOf (sk_exact::tanhf (x)) != bitsOf (std::tanh (x)) ? 1 : 0;
        expm1Mismatches += bitsOf (sk_exact::expm1f (x)) != bitsOf (std::expm1 (x)) ? 1 : 0;
    }

    EXPECT_EQ (tanhMismatches, 0);
    EXPECT_EQ (expm1Mismatches, 0);

    // 88.7 and 89 straddle the point, near 88.72, where expm1 overflows a float to infinity.
    for (const float x : { 0.0f, -0.0f, 1.0f, -1.0f, 22.0f, -22.0f, 88.7f, 89.0f, -89.0f,
                           std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() })
    {
        EXPECT_EQ (bitsOf (sk_exact::tanhf (x)), bitsOf (std::tanh (x))) << x;
        EXPECT_EQ (bitsOf (sk_exact::expm1f (x)), bitsOf (std::expm1 (x))) << x;
    }

    EXPECT_TRUE (std::isnan (sk_exact::tanhf (std::numeric_limits<float>::quiet_NaN())));
}

// The inline erf against the C library's: relative error over a dense sweep
// (every tenth of a millionth near the branch points of the rows, the far
// tails, tiny values), and the float the op-amp stage takes from it.
TEST (FastErf, WithinAFewUlpsOfTheCLibrary)
{
    double worst = 0.0;
    int floatMismatches = 0;
    const double rail = 15.0 * (double) 0.85f;

    const auto check = [&] (double x)
    {
        const double r = std::erf (x), f = sk_fast::erf (x);
        // The error is relative, so tiny results count as strictly as large ones; where the
        // reference is 0 the absolute error avoids dividing by 0.
        const double e = r != 0.0 ? std::abs (f - r) / std::abs (r) : std::abs (f);
        worst = std::max (worst, e);
        // Even a tiny double error can tip the rounding to float, so the scaled result is compared
        // exactly as well.
        floatMismatches += (float) (rail * r) != (float) (rail * f) ? 1 : 0;
    };

    // The extra 1e-9 makes the points drift off the binary grid, so they do not all fall on short
    // fractions.
    for (double x = -7.0; x <= 7.0; x += 1.0 / 65536.0 + 1.0e-9)
        check (x);

    // A geometric sweep reaches the tiny arguments that the even sweep steps over.
    for (double x = 1.0e-300; x < 1.0; x *= 1.01)
    {
        check (x);
        check (-x);
    }

    // The branch points lie midway between multiples of 1/16, from 0.03125 to 6.03125, and are
    // approached from both sides.
    for (int k = 0; k <= 96; ++k)
        for (double d = -1.0e-6; d <= 1.0e-6; d += 1.0e-7)
            check (k / 16.0 + 0.5 / 16.0 + d);

    EXPECT_LT (worst, 1.0e-14);   // -280 dB
    EXPECT_EQ (floatMismatches, 0);

    EXPECT_EQ (sk_fast::erf (0.0), 0.0);
    // 1 - erf (6) is about 2e-17, less than half the spacing of doubles just below 1, so exactly 1
    // is the correct rounding.
    EXPECT_EQ (sk_fast::erf (6.0), 1.0);
    EXPECT_EQ (sk_fast::erf (-1.0e300), -1.0);
    EXPECT_EQ (sk_fast::erf (std::numeric_limits<double>::infinity()), 1.0);
    EXPECT_TRUE (std::isnan (sk_fast::erf (std::numeric_limits<double>::quiet_NaN())));
}

#if defined(__SSE2__)
// The four-lane tanh against the scalar one (checked over every float once;
// here a spread of bit patterns, lanes filled with unrelated values so every
// mix of paths meets), and the four-lane saturating step against four filters.
TEST (ExactTanh, LanesMatchTheScalarFormBitForBit)
{
    const auto bitsOf = [] (float f) { uint32_t u; std::memcpy (&u, &f, sizeof u); return u; };
    const auto floatOf = [] (uint32_t u) { float f; std::memcpy (&f, &u, sizeof f); return f; };
    int mismatches = 0;

    for (uint64_t b = 0; b <= 0xffffffffull; b += 1009)
    {
        // The aligned load and store need addresses that are multiples of 16.
        alignas (16) float in[4], out[4];
        const auto w = (uint32_t) b;
        in[0] = floatOf (w);
        in[1] = floatOf (w ^ 0x80000000u);
        in[2] = floatOf ((w * 2654435761u) & 0x7fffffffu);
        in[3] = floatOf (0x3f800000u + (w & 0x7fffffu) - (w >> 9 & 0x3000000u));
        _mm_store_ps (out, sk_exact::tanhf4 (_mm_load_ps (in)));

        for (int k = 0; k < 4; ++k)
        {
            const float s = sk_exact::tanhf (in[k]);
            // Two NaNs count as a match whatever their payloads; otherwise the bits must agree,
            // including the sign of zero.
            if (bitsOf (s) != bitsOf (out[k]) && ! (std::isnan (s) && std::isnan (out[k])))
                ++mismatches;
        }
    }

    EXPECT_EQ (mismatches, 0);
}

TEST (ExactTanh, SaturatingLanesMatchFourFilters)
{
    SK_SaturatingOnePole filters[4];
    const float cutoffs[] { 20.0f, 400.0f, 9000.0f, 19000.0f };

    for (int k = 0; k < 4; ++k)
    {
        // The rate is set before the cutoff so that g is derived from 48 kHz.
        filters[k].sampleRate = 48000.0;
        filters[k].setCutoff (cutoffs[k]);
    }

    __m128 state = _mm_setzero_ps();
    // setr places its first argument in lane 0, matching the array order; _mm_set_ps would reverse
    // the filters.
    const __m128 g = _mm_setr_ps (filters[0].g, filters[1].g, filters[2].g, filters[3].g);
    uint32_t seed = 8;
    // The fixed seed repeats the same input on each run. The top 24 bits fit a float exactly, and
    // dividing by 2^24 gives a value from 0 to just under 1.
    const auto nextFloat = [&seed] { seed = seed * 1664525u + 1013904223u; return (float) (seed >> 8) / 16777216.0f; };

    for (int i = 0; i < 20000; ++i)
    {
        alignas (16) float in[4], out[4];
        // Now and then all four lanes get an exact zero. The amplitude grows from 1 to 30 halfway
        // through to reach deep saturation: a draw of 0.75 gives 0.5 before sample 10000 and 15
        // after.
        for (auto& v : in)
            v = i % 997 == 5 ? 0.0f : (nextFloat() * 2.0f - 1.0f) * (i < 10000 ? 1.0f : 30.0f);

        _mm_store_ps (out, SK_SaturatingOnePoleLanes::processLowpass (_mm_load_ps (in), g, state));

        for (int k = 0; k < 4; ++k)
        {
            const float s = filters[k].processLowpass (in[k]);
            // The state feeds back, so one differing bit could spread to later samples; stopping
            // at the first mismatch shows where it began.
            ASSERT_EQ (std::memcmp (&s, &out[k], sizeof s), 0) << "sample " << i << " lane " << k;
        }
    }
}
#endif
