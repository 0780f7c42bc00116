/*
 * Checks the tone circuit and the output network against their analog prototypes, which are
 * evaluated straight from the coefficient tables of the classes. A measured digital response is
 * compared with the prototype at the frequency the bilinear transform maps it to, in magnitude and
 * phase. The tone circuit's controls glide, so they are pinned before such a measurement. Further
 * tests cover the glide's pace, decay of DC, the 192 kHz limit on coefficients and recovery from
 * non-finite input.
 */
#include <gtest/gtest.h>
#include "MorrelOutputNetwork.h"
#include "MorrelTestSupport.h"
#include "MorrelToneCircuit.h"

#include <cmath>
#include <complex>

using namespace morreltest;

namespace
{
// Analog prototype H(j 2 pi hz) of coefficients listed by power of s.
template <typename Num, typename Den>
std::complex<double> analogResponse (Num num, Den den, double hz)
{
    const std::complex<double> s (0.0, 2.0 * pi * hz);
    std::complex<double> n, d, sp (1.0, 0.0);
    // Coefficients run from s^0 up to s^5, and sp holds s^j at the start of each pass. Both sums
    // start at zero because a default std::complex is zero.
    for (int j = 0; j <= 5; ++j)
    {
        n += num (j) * sp;
        d += den (j) * sp;
        sp *= s;
    }
    return n / d;
}

// Each coefficient of the tone circuit is itself a polynomial in t and b, so it is worked out for
// the given setting before the response is evaluated.
std::complex<double> toneAnalog (double t, double b, double hz)
{
    const auto at = [t, b] (const MorrelToneCircuit::AnalogTable& table, int j)
    {
        // The order must match the columns of the table: the index is three times the power of t
        // plus the power of b. For example, t * b * b is entry 3 + 2 = 5. At t = b = 1 a
        // coefficient is just the sum of its row.
        const double mono[] = { 1.0, b, b * b, t, t * b, t * b * b, t * t, t * t * b, t * t * b * b };
        double v = 0.0;
        for (int m = 0; m < MorrelToneCircuit::numMonomials; ++m)
            v += table[(size_t) j][(size_t) m] * mono[m];
        return v;
    };
    return analogResponse ([&] (int j) { return at (MorrelToneCircuit::numerator, j); },
                           [&] (int j) { return at (MorrelToneCircuit::denominator, j); }, hz);
}

std::complex<double> networkAnalog (double hz)
{
    return analogResponse ([] (int j) { return MorrelOutputNetwork::numerator[j]; },
                           [] (int j) { return MorrelOutputNetwork::denominator[j]; }, hz);
}

// The bilinear transform without prewarping maps hz, played at fs, to the
// analog frequency c tan(pi hz / fs) / (2 pi), c = 2 fs_c (the clamped rate).
double warped (double hz, double fs, double clampedFs = 0.0)
{
    // At 192 kHz, 10 kHz lands on about 10090 Hz of the prototype. With fs at 384 kHz and the
    // clamp at 192 kHz, 6000 Hz lands near 3002 Hz, because the coefficients belong to half the
    // rate. Leaving clampedFs at 0 means no clamping.
    return 2.0 * (clampedFs > 0.0 ? clampedFs : fs) * std::tan (pi * hz / fs) / (2.0 * pi);
}

// Holds T and B where they are: the glide's fixed point.
void holdControls (MorrelToneCircuit& tone, double t, double b)
{
    tone.T = t;
    tone.B = b;
    // A glide of the form x = k x + increment rests at t when the increment is t (1 - k). The
    // increments therefore have to be set along with T and B, or the values would drift during the
    // measurement.
    tone.trebleIncrement = t * SK_CircuitFilter::glideComplement;
    tone.bassIncrement = b * SK_CircuitFilter::glideComplement;
}
}

TEST (MorrelOutputNetwork, DigitalMagnitudeFollowsThePrototypeAndInverts)
{
    struct Point { double hz, prototypeDb, toleranceDb; };
    // The tolerance is wider at 10 kHz because this comparison uses the unwarped frequency, and
    // the warp grows towards the top of the band.
    const Point points[] = { { 20.0, 15.79, 0.02 }, { 1000.0, 12.18, 0.02 }, { 10000.0, 7.22, 0.1 } };

    for (const auto& p : points)
    {
        const auto analog = networkAnalog (p.hz);
        EXPECT_NEAR (db (std::abs (analog)), p.prototypeDb, 0.01) << p.hz;

        MorrelOutputNetwork network;
        network.setSampleRate (192000.0);
        const auto digital = measureResponse ([&] (float x) { return (float) network.processSample (x); }, 192000.0, p.hz, 1.0);
        EXPECT_NEAR (db (std::abs (digital)), p.prototypeDb, p.toleranceDb) << p.hz;

        // Exactly the bilinear image of the prototype, phase included.
        const auto image = networkAnalog (warped (p.hz, 192000.0));
        EXPECT_NEAR (std::abs (digital / image), 1.0, 1e-3) << p.hz;
        // Taking the angle of the ratio avoids a jump between +pi and -pi, which matters here
        // because the inverted passband sits close to that boundary.
        EXPECT_NEAR (std::arg (digital / image), 0.0, 1e-3) << p.hz;

        // Measured from outside, the passband comes out inverted.
        if (p.hz >= 1000.0)
        {
            // More than 135 degrees from zero in either direction counts as inverted. The 20 Hz
            // point is left out because it is below the passband tested here.
            EXPECT_GT (std::abs (std::arg (digital)), 0.75 * pi) << p.hz << " phase " << std::arg (digital);
        }
    }

    // In the passband the network inverts.
    EXPECT_LT (networkAnalog (10000.0).real(), 0.0);
    // The ratio of the s^5 coefficients is the limit of the response at very high frequency, so
    // its sign shows that the inversion holds there too.
    EXPECT_LT (MorrelOutputNetwork::numerator[5] / MorrelOutputNetwork::denominator[5], 0.0);
}

TEST (MorrelToneCircuit, DigitalMagnitudeAtTheControlCornersFollowsThePrototype)
{
    struct Point { double t, b, hz, prototypeDb; };
    const Point points[] = {
        { 0.5, 0.5, 1000.0, -15.85 },
        { 1.0, 1.0, 20.0, -2.04 },
        { 1.0, 1.0, 10000.0, -39.19 },
        { 0.001, 0.0, 20.0, -38.71 },
        { 0.001, 0.0, 10000.0, -3.30 },
    };

    for (const auto& p : points)
    {
        EXPECT_NEAR (db (std::abs (toneAnalog (p.t, p.b, p.hz))), p.prototypeDb, 0.01) << p.t << " " << p.b << " " << p.hz;

        MorrelToneCircuit tone;
        tone.setSampleRate (192000.0);
        holdControls (tone, p.t, p.b);
        const auto digital = measureResponse ([&] (float x) { return tone.processSample (x); }, 192000.0, p.hz, 1.0);
        // Compared at the unwarped frequency, so the 10 kHz points need the looser limit. The
        // image check below includes the warp and can be much tighter.
        EXPECT_NEAR (db (std::abs (digital)), p.prototypeDb, p.hz > 5000.0 ? 0.15 : 0.03) << p.t << " " << p.b << " " << p.hz;

        const auto image = toneAnalog (p.t, p.b, warped (p.hz, 192000.0));
        EXPECT_NEAR (std::abs (digital / image), 1.0, 1e-3) << p.t << " " << p.b << " " << p.hz;
        EXPECT_NEAR (std::arg (digital / image), 0.0, 1e-3) << p.t << " " << p.b << " " << p.hz;
    }
}

TEST (MorrelToneCircuit, BothNetworksAreTheBilinearImageOfTheirPrototypesAtEveryRate)
{
    struct Rate { double fs, clamped; };
    // The last rate runs at 384 kHz with coefficients for 192 kHz, so the warp needs both numbers.
    const Rate rates[] = { { 44100.0, 44100.0 }, { 96000.0, 96000.0 }, { 384000.0, 192000.0 } };
    struct Setting { double t, b; };
    const Setting settings[] = { { 1.0, 1.0 }, { 0.3, 0.7 }, { 0.001, 0.0 } };

    for (const auto& r : rates)
    {
        for (double hz : { 40.0, 700.0, 6000.0 })
        {
            MorrelOutputNetwork network;
            network.setSampleRate (r.fs);
            const auto digital = measureResponse ([&] (float x) { return (float) network.processSample (x); }, r.fs, hz, 0.5);
            const auto image = networkAnalog (warped (hz, r.fs, r.clamped));
            EXPECT_NEAR (std::abs (digital / image), 1.0, 1e-3) << r.fs << " " << hz;
            EXPECT_NEAR (std::arg (digital / image), 0.0, 1e-3) << r.fs << " " << hz;

            for (const auto& s : settings)
            {
                MorrelToneCircuit tone;
                tone.setSampleRate (r.fs);
                holdControls (tone, s.t, s.b);
                const auto toneDigital = measureResponse ([&] (float x) { return tone.processSample (x); }, r.fs, hz, 0.5);
                const auto toneImage = toneAnalog (s.t, s.b, warped (hz, r.fs, r.clamped));
                EXPECT_NEAR (std::abs (toneDigital / toneImage), 1.0, 1e-3) << r.fs << " " << hz << " " << s.t << " " << s.b;
                EXPECT_NEAR (std::arg (toneDigital / toneImage), 0.0, 1e-3) << r.fs << " " << hz << " " << s.t << " " << s.b;
            }
        }
    }
}

TEST (MorrelToneCircuit, ControlsMapToTheCornersAndGlideAtTheSamePaceAtEveryRate)
{
    // Treble 0 and bass 1 give T = B = 1; treble 1 and bass 0 give T = 0.001, B = 0.
    struct Case { float bass, treble; double t, b; };
    // Treble acts in reverse on T: turning it up lowers T. The middle row shows that the mapping
    // is not linear, as 0.5 on both knobs gives T = 0.1 and B = 0.9.
    const Case cases[] = { { 1.0f, 0.0f, 1.0, 1.0 }, { 0.0f, 1.0f, 0.001, 0.0 }, { 0.5f, 0.5f, 0.1, 0.9 } };

    for (double fs : { 44100.0, 96000.0, 192000.0 })
    {
        for (const auto& c : cases)
        {
            MorrelToneCircuit tone;
            tone.setSampleRate (fs);
            tone.setControls (c.bass, c.treble);

            int reached = 0;
            for (int i = 1; i <= 20000; ++i)
            {
                tone.processSample (0.0f);
                // Records the first sample at which T has covered 1 - 1/e, about 63 %, of the way
                // from zero to its target. Zero means not reached yet, which is why i starts at 1.
                if (reached == 0 && tone.T >= (1.0 - std::exp (-1.0)) * c.t)
                    reached = i;
            }

            // The count is the same at every rate, so the glide is paced per sample and not per
            // second: 142 samples last about 3.2 ms at 44.1 kHz but 0.74 ms at 192 kHz.
            EXPECT_NEAR (reached, 142, 2) << fs;
            EXPECT_NEAR (tone.T, c.t, 1e-5) << fs;
            EXPECT_NEAR (tone.B, c.b, 1e-5) << fs;
        }
    }
}

TEST (MorrelToneCircuit, DcDecaysAndRatesAbove192kHzUseThe192kHzCoefficients)
{
    for (double fs : { 44100.0, 192000.0 })
    {
        MorrelToneCircuit tone;
        tone.setSampleRate (fs);
        tone.setControls (0.3f, 0.8f);
        MorrelOutputNetwork network;
        network.setSampleRate (fs);

        // Starting from 1 means the checks below can pass only if the loop has really brought the
        // outputs down.
        float y = 1.0f;
        double z = 1.0;
        for (int i = 0; i < (int) (2.0 * fs); ++i)
        {
            y = tone.processSample (0.5f);
            z = network.processSample (0.5);
        }
        EXPECT_NEAR (y, 0.0f, 1e-6f) << fs;
        EXPECT_NEAR (z, 0.0, 1e-6) << fs;
    }

    MorrelToneCircuit at192, at384;
    at192.setSampleRate (192000.0);
    at384.setSampleRate (384000.0);
    at192.setControls (0.7f, 0.2f);
    at384.setControls (0.7f, 0.2f);
    MorrelOutputNetwork net192, net384;
    net192.setSampleRate (192000.0);
    net384.setSampleRate (384000.0);

    Noise noise (0.5f);
    for (int i = 0; i < 4000; ++i)
    {
        const float x = noise.next();
        // Exact equality is intended: with the same coefficients and a glide counted in samples,
        // both instances do the same arithmetic.
        ASSERT_EQ (at192.processSample (x), at384.processSample (x));
        ASSERT_EQ (net192.processSample (x), net384.processSample (x));
    }
}

TEST (MorrelToneCircuit, NonFiniteInputIsForgottenOnceTheInputIsFiniteAgain)
{
    MorrelToneCircuit tone;
    tone.setSampleRate (48000.0);
    tone.setControls (0.5f, 0.5f);
    MorrelOutputNetwork network;
    network.setSampleRate (48000.0);

    for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        // One bad sample, and the very next output must already be finite. The whole-chain test
        // allows a few samples of recovery, but these two circuits get none.
        tone.processSample (bad);
        network.processSample ((double) bad);
        for (int i = 0; i < 100; ++i)
        {
            EXPECT_TRUE (std::isfinite (tone.processSample (0.1f)));
            EXPECT_TRUE (std::isfinite (network.processSample (0.1)));
        }
    }
}
