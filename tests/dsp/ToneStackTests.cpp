/*
 * Compares a tone stack filter with an independent solution of its circuit, and checks a second,
 * control-driven filter for stability, frequency response and recovery from bad input. For the
 * tone stack, a table row and three knob positions go both into the filter and into a nodal
 * solver, and the two complex responses must agree at the same warped frequency. The second filter
 * moves its controls only while samples are processed, so its tests run silence through it before
 * measuring. Several tests read coefficients, filter state or control values directly, so those
 * fields are part of what is pinned here.
 */
#include <gtest/gtest.h>
#include "SK_ToneStack.h"
#include "SK_CircuitFilter.h"
#include "DspTestSignals.h"

#include <cstring>
#include <limits>
#include <vector>

using namespace dsptest;
using cplx = std::complex<double>;

namespace
{
const SK_ToneStackComponents& row (const char* name, int occurrence = 0)
{
    // The count drops only on a name match, because && stops early. With occurrence 1 the first
    // match lowers it to 0 and the second is returned.
    for (const auto& r : toneStackComponentTable)
        if (std::strcmp (r.name, name) == 0 && occurrence-- == 0)
            return r;

    // A missing name marks the test as failed but does not stop it, so a valid row still has to be
    // returned for the reference.
    ADD_FAILURE() << "no row " << name;
    return toneStackComponentTable[0];
}

// The three-knob network solved by nodal analysis at complex frequency s.
// Nodes: A (after the treble cap), W (treble wiper, the output), B (bottom of
// the treble pot), J (slope resistor / bass and middle caps), D (between bass
// and middle pots), M (middle pot wiper). The source drives 1 V.
cplx networkResponse (const SK_ToneStackComponents& c, double t, double l, double m, cplx s)
{
    const auto f = [] (double v) { return (double) (float) v; };
    const double R1 = f (c.R1), R2 = f (c.R2), R3 = f (c.R3), R4 = f (c.R4);
    const double C1 = f (c.C1), C2 = f (c.C2), C3 = f (c.C3);

    // The six unknown nodes index the matrix and n is their count. Source and ground are negative
    // because their voltages are known and they get no row.
    enum { A, W, B, J, D, M, n };
    constexpr int source = -1, ground = -2;
    cplx G[n][n] {}, rhs[n] {};

    // A knob at either end makes one pot section 0 ohms; the floor of 1e-4 turns that into a large
    // finite conductance instead of a division by zero.
    const auto resistor = [] (double r) { return cplx (1.0 / std::max (r, 1.0e-4)); };
    // Adds one admittance between two nodes, seen from each end in turn. A link to the source goes
    // to the right-hand side as y times 1 V, while a link to ground adds to the diagonal only.
    const auto stamp = [&] (int p, int q, cplx y)
    {
        for (int node : { p, q })
        {
            if (node < 0)
                continue;
            const int other = node == p ? q : p;
            G[node][node] += y;
            if (other >= 0)
                G[node][other] -= y;
            else if (other == source)
                rhs[node] += y;
        }
    };

    stamp (source, A, s * C1);
    // Each knob splits its pot into two resistors that add up to the whole: t = 0.2 puts 0.8 R1
    // above the treble wiper and 0.2 R1 below it. The bass pot is the exception, a single variable
    // resistor of l * R2.
    stamp (A, W, resistor ((1.0 - t) * R1));
    stamp (W, B, resistor (t * R1));
    stamp (source, J, resistor (R4));
    stamp (J, B, s * C2);
    stamp (J, M, s * C3);
    stamp (B, D, resistor (l * R2));
    stamp (D, M, resistor ((1.0 - m) * R3));
    stamp (M, ground, resistor (m * R3));

    // Gaussian elimination with partial pivoting.
    for (int col = 0; col < n; ++col)
    {
        int pivot = col;
        for (int r = col + 1; r < n; ++r)
            if (std::abs (G[r][col]) > std::abs (G[pivot][col]))
                pivot = r;
        // Swaps whole matrix rows, so the right-hand side has to be swapped along with them.
        std::swap (G[col], G[pivot]);
        std::swap (rhs[col], rhs[pivot]);

        for (int r = col + 1; r < n; ++r)
        {
            const cplx factor = G[r][col] / G[col][col];
            for (int k = col; k < n; ++k)
                G[r][k] -= factor * G[col][k];
            rhs[r] -= factor * rhs[col];
        }
    }

    cplx v[n];
    for (int r = n - 1; r >= 0; --r)
    {
        cplx sum = rhs[r];
        for (int k = r + 1; k < n; ++k)
            sum -= G[r][k] * v[k];
        v[r] = sum / G[r][r];
    }

    // The source is 1 V, so the wiper voltage is the transfer function itself, phase included.
    return v[W];
}

SK_ToneStack makeToneStack (const SK_ToneStackComponents& r, double fs, float t, float l, float m)
{
    // The later steps build on the earlier ones: rate and row first, then the terms derived from
    // the row, and the knobs last.
    SK_ToneStack ts;
    ts.setSampleRate (fs);
    ts.setComponents (r);
    ts.updateComponentTerms();
    ts.setControls (t, l, m);
    return ts;
}
}

TEST (ToneStackTable, HasTheTwentyThreeRowsInOrder)
{
    ASSERT_EQ (toneStackComponentTable.size(), 23u);
    EXPECT_STREQ (toneStackComponentTable[0].name, "Generic Marshall");
    EXPECT_STREQ (toneStackComponentTable[2].name, "Marshall Z9300 Clean");
    EXPECT_STREQ (toneStackComponentTable[3].name, "Marshall Z9300 Lead");
    EXPECT_STREQ (toneStackComponentTable[22].name, "5150 Lead");
    // Two neighbouring rows carry the same name, which is why row takes an occurrence as well.
    EXPECT_STREQ (toneStackComponentTable[18].name, toneStackComponentTable[19].name);

    const auto& clean = row ("Marshall Z9300 Clean");
    EXPECT_EQ (clean.R1, 22000.0);
    EXPECT_EQ (clean.R4, 3300.0);
    EXPECT_EQ (clean.C1, (double) 4.7e-9f);
    EXPECT_NE (clean.C1, 4.7e-9);   // single precision, widened
    EXPECT_EQ (row ("Roland JC-120", 1).C3, (double) 56e-9f);
    EXPECT_EQ (row ("Kraken Pedal SK").R4, 220000.0);
}

TEST (ToneStack, MatchesTheNetworkAtSeveralFrequencies)
{
    struct Knobs { float t, l, m; };
    const Knobs knobs[] = { { 0.5f, 0.5f, 0.5f }, { 1.0f, 0.0f, 0.3f }, { 0.2f, 1.0f, 1.0f }, { 0.8f, 0.3f, 0.0f } };
    const std::pair<const char*, int> rows[] = { { "Marshall Z9300 Clean", 0 }, { "Marshall Z9300 Lead", 0 },
                                                 { "Fender 59 Bassman 5F6-A", 0 }, { "Mesa Dual Rectifier", 0 },
                                                 { "Roland JC-120", 1 }, { "Randall RH150 Clean", 0 } };
    const double frequencies[] = { 60.0, 250.0, 1000.0, 3500.0, 12000.0 };
    const double fs = 48000.0;

    for (const auto& [name, occurrence] : rows)
    {
        const auto& r = row (name, occurrence);

        for (const auto& k : knobs)
        {
            for (double f : frequencies)
            {
                // A new filter for every frequency keeps the ringing of one measurement out of the
                // next.
                auto ts = makeToneStack (r, fs, k.t, k.l, k.m);
                const cplx measured = measureResponse ([&] (float x) { return (float) ts.processSample (x); }, fs, f);

                // The bilinear transform maps f to the analog frequency c tan(pi f / fs) / (2 pi).
                const cplx s (0.0, 2.0 * fs * std::tan (pi * f / fs));
                // At 48 kHz a 12000 Hz test tone gives tan (pi / 4) = 1, so s is 96000j, or about
                // 15279 Hz in the analog network. Without this warping the two sides would
                // disagree more and more towards the top.
                const cplx expected = networkResponse (r, k.t, k.l, k.m, s);

                // The difference is taken between complex values, so a phase error counts as well
                // as a level error. The fixed 1e-4 keeps the bound usable where the response is
                // close to zero.
                EXPECT_NEAR (std::abs (measured - expected), 0.0, 1e-4 + 2e-3 * std::abs (expected))
                    << name << " t " << k.t << " l " << k.l << " m " << k.m << " at " << f << " Hz: "
                    << std::abs (measured) << " vs " << std::abs (expected);
            }
        }
    }
}

TEST (ToneStack, NoGainAtDcAndStableAtEveryRate)
{
    for (const auto& r : toneStackComponentTable)
    {
        for (double fs : { 44100.0, 48000.0, 96000.0, 192000.0 })
        {
            for (float knob : { 0.0f, 0.5f, 1.0f })
            {
                auto ts = makeToneStack (r, fs, knob, 1.0f - knob, knob);
                ASSERT_TRUE (std::isfinite (ts.a1) && std::isfinite (ts.a3) && std::isfinite (ts.b0) && std::isfinite (ts.b3));

                // Bass pot and caps give time constants up to about 0.2 s.
                double y = 0.0;
                // Four seconds are about 20 of the longest time constants, enough for e^-20, some
                // 2e-9, of the start to remain. Zero is the right end value because every path
                // from the source to the output passes a capacitor.
                for (int i = 0; i < 4 * (int) fs; ++i)
                    y = ts.processSample (0.5);
                EXPECT_NEAR (y, 0.0, 1e-6) << r.name << " at " << fs;

                // an impulse dies away
                ts.reset();
                double tail = 0.0;
                ts.processSample (1.0);
                for (int i = 0; i < 4 * (int) fs; ++i)
                {
                    const double v = ts.processSample (0.0);
                    if (i > fs * 3.9)
                        tail = std::max (tail, std::abs (v));
                }
                EXPECT_LT (tail, 1e-9) << r.name << " at " << fs;
            }
        }
    }
}

TEST (ToneStack, KnobChangeKeepsTheRunningState)
{
    auto ts = makeToneStack (row ("Marshall Z9300 Lead"), 48000.0, 0.5f, 0.5f, 0.5f);
    for (int i = 0; i < 1000; ++i)
        ts.processSample (std::sin (i * 0.05));

    const double s1 = ts.s1, s2 = ts.s2, s3 = ts.s3;
    const double b0 = ts.b0;
    ts.setControls (0.9f, 0.1f, 0.7f);
    // Shows that the knobs really changed the coefficients; otherwise unchanged state would prove
    // nothing.
    EXPECT_NE (ts.b0, b0);
    EXPECT_EQ (ts.s1, s1);
    EXPECT_EQ (ts.s2, s2);
    EXPECT_EQ (ts.s3, s3);

    // a row change clears it
    ts.setComponents (row ("Marshall Z9300 Clean"));
    ts.updateComponentTerms();
    EXPECT_EQ (ts.s1, 0.0);
    EXPECT_EQ (ts.s3, 0.0);
}

namespace
{
// Schur-Cohn (Jury) test: all roots of sum_k d[k] z^-k strictly inside the unit circle.
bool isStable (std::vector<double> d)
{
    while (d.size() > 1)
    {
        const size_t n = d.size() - 1;
        // Each pass lowers the degree by one and needs |k| below 1. For {1, -1.5, 0.9}, k is 0.9
        // and the rest becomes {0.19, -0.15}; then k is about -0.79, so it is stable. The negated
        // test also rejects NaN.
        const double k = d[n] / d[0];
        if (! (std::abs (k) < 1.0))
            return false;
        std::vector<double> next (n);
        for (size_t i = 0; i < n; ++i)
            next[i] = d[i] - k * d[n - i];
        d = next;
    }
    return true;
}

std::vector<double> denominatorAt (const SK_CircuitFilter& f, double k1)
{
    std::vector<double> d;
    // Each denominator coefficient is a quadratic in control1, stored as its constant, linear and
    // square terms.
    for (const auto& t : f.denominatorTerms)
        d.push_back (t[0] + k1 * t[1] + k1 * k1 * t[2]);
    return d;
}

void settle (SK_CircuitFilter& f, double target1, double target2)
{
    f.setTargets (target1, target2);
    // Controls glide towards their targets per processed sample. 20000 samples are about 30 times
    // the 656 that reach 99 % at 48 kHz, and the silent input adds no signal of its own.
    for (int i = 0; i < 20000; ++i)
        f.processSample (0.0f);
}
}

TEST (CircuitFilter, StableForEveryControlSettingAtEveryRate)
{
    for (double fs : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        SK_CircuitFilter f;
        f.setSampleRate (fs);

        // The poles depend on control1 only; check the whole range and beyond.
        for (int i = -500; i <= 1500; ++i)
            ASSERT_TRUE (isStable (denominatorAt (f, i / 1000.0))) << fs << " Hz, control1 " << i / 1000.0;

        // And from the outside: impulses die away for a grid of settings.
        for (double k1 : { 0.0, 0.25, 0.5, 0.75, 1.0 })
        {
            for (double k2 : { 0.0, 0.5, 1.0 })
            {
                // Setting the rate again puts both controls back to 0, so every pair of settings
                // glides from the same start.
                f.setSampleRate (fs);
                settle (f, k1, k2);
                f.processSample (1.0f);
                double tail = 0.0;
                for (int i = 0; i < (int) fs; ++i)
                {
                    const float y = f.processSample (0.0f);
                    ASSERT_TRUE (std::isfinite (y));
                    if (i > fs * 0.8)
                        tail = std::max (tail, (double) std::abs (y));
                }
                EXPECT_LT (tail, 1e-7) << fs << " Hz, controls " << k1 << ", " << k2;
            }
        }
    }
}

TEST (CircuitFilter, ContourScoopsTheMidsAndVolumeScalesTheOutput)
{
    const double fs = 48000.0;
    const auto gainAt = [fs] (double k1, double k2, double hz)
    {
        SK_CircuitFilter f;
        f.setSampleRate (fs);
        settle (f, k1, k2);
        return measureGain ([&] (float x) { return f.processSample (x); }, fs, hz);
    };

    // control1 = 1: flat through the mids; control1 = 0: about -20 dB at 498 Hz.
    EXPECT_NEAR (db (gainAt (1.0, 0.0, 498.0) / gainAt (1.0, 0.0, 2000.0)), 0.0, 1.0);
    // Dividing by the gain at 2000 Hz leaves only the depth of the dip, independent of the overall
    // level.
    EXPECT_LT (db (gainAt (0.0, 0.0, 498.0) / gainAt (0.0, 0.0, 2000.0)), -15.0);
    EXPECT_GT (db (gainAt (0.5, 0.0, 498.0) / gainAt (0.5, 0.0, 2000.0)), -15.0);
    EXPECT_NEAR (gainAt (1.0, 0.0, 1500.0), 1.0, 0.1);

    // Volume: output gain 1 - control2; the low-pass rolls off the top.
    EXPECT_NEAR (gainAt (1.0, 0.75, 1500.0) / gainAt (1.0, 0.0, 1500.0), 0.25, 1e-3);
    EXPECT_LT (gainAt (1.0, 0.0, 15000.0), 0.2);

    // DC is blocked.
    SK_CircuitFilter f;
    f.setSampleRate (fs);
    settle (f, 1.0, 0.0);
    float y = 1.0f;
    for (int i = 0; i < (int) fs; ++i)
        y = f.processSample (0.5f);
    EXPECT_NEAR (y, 0.0f, 1e-5f);
}

TEST (CircuitFilter, RateClampGlideAndNanRecovery)
{
    // A rate outside [1, 192000] behaves exactly as the bound.
    for (auto [given, bound] : { std::pair<double, double> { 1.0e6, 192000.0 }, { 0.0, 1.0 }, { -5.0, 1.0 } })
    {
        SK_CircuitFilter a, b;
        a.setSampleRate (given);
        b.setSampleRate (bound);
        EXPECT_EQ (a.clampedRate, bound);
        a.setTargets (0.3, 0.2);
        b.setTargets (0.3, 0.2);
        for (int i = 0; i < 500; ++i)
        {
            const float x = (float) std::sin (i * 0.1);
            ASSERT_EQ (a.processSample (x), b.processSample (x));
        }
    }

    // Controls start at 0 and need about 656 samples to reach 99 %.
    SK_CircuitFilter f;
    f.setSampleRate (48000.0);
    f.setTargets (1.0, 1.0);
    EXPECT_EQ (f.control1, 0.0);
    for (int i = 0; i < 655; ++i)
        f.processSample (0.0f);
    // Together with the check one sample later this pins the glide speed exactly: still under 99 %
    // after 655 samples, at or over it after 656.
    EXPECT_LT (f.control1, 0.99);
    f.processSample (0.0f);
    EXPECT_GE (f.control1, 0.99);
    EXPECT_EQ (f.control2, f.control1);

    f.setSampleRate (48000.0);
    EXPECT_EQ (f.control1, 0.0);
    EXPECT_EQ (f.control2, 0.0);

    // One bad sample must not stay in the feedback state, where it would make all later output
    // non-finite. Only the samples after it are checked.
    f.processSample (std::numeric_limits<float>::quiet_NaN());
    f.processSample (std::numeric_limits<float>::infinity());
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE (std::isfinite (f.processSample (0.5f)));
}
