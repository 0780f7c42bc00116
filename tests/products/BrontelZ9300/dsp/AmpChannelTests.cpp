#include <gtest/gtest.h>

#include "DspTestSignals.h"
#include "dsp/Z9300BoostChannel.h"
#include "dsp/Z9300NormalChannel.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <xmmintrin.h>

namespace
{
using dsptest::pi;

double cornerHz (const SK_OnePoleFilter& f)
{
    return std::atan ((double) f.g) * f.sampleRate / pi;
}

// The input signals every channel must survive: a loud chord-like sum,
// noise, a sweep far above full scale and bad values in between.
std::vector<float> torture (double fs)
{
    std::vector<float> v;
    std::mt19937 rng (9);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    const int n = (int) fs;
    for (int i = 0; i < n; ++i)
    {
        const double t = i / fs;
        float x = (float) (0.4 * std::sin (2 * pi * 82.4 * t) + 0.3 * std::sin (2 * pi * 123.5 * t) + 0.3 * std::sin (2 * pi * 196 * t));
        if (i > n / 4) x = dist (rng);
        if (i > n / 2) x = (float) (20.0 * std::sin (2 * pi * (50.0 + 4000.0 * t) * t));
        if (i == n / 3) x = std::numeric_limits<float>::quiet_NaN();
        if (i == n / 3 + 10) x = std::numeric_limits<float>::infinity();
        v.push_back (x);
    }
    return v;
}

Z9300NormalChannel normalChannel (double fs, bool crunch, double distGain)
{
    Z9300NormalChannel ch;
    ch.prepare (fs);
    ch.crunch = crunch;
    ch.distAmp.gain = distGain;
    ch.toneStack.setControls (0.5f, 0.5f, 0.5f);
    return ch;
}

Z9300BoostChannel boostChannel (double fs, double distGain)
{
    Z9300BoostChannel ch;
    ch.prepare (fs);
    ch.boostDistAmp.gain = distGain;
    ch.toneStack.setControls (0.6f, 0.4f, 0.5f);
    ch.contour.setTargets (0.5, 0.2);
    return ch;
}
}

TEST (Z9300AmpChannels, StagesRunOnFifteenVoltRailsWithCappedOutputFilters)
{
    struct Case { double fs; double outputHz; };
    const Case cases[] = { { 44100.0, 19000.0 }, { 88200.0, 19000.0 }, { 32000.0, 13760.0 }, { 96000.0, 19000.0 } };

    for (const auto& c : cases)
    {
        Z9300NormalChannel a;
        Z9300BoostChannel b;
        a.prepare (c.fs);
        b.prepare (c.fs);

        for (const auto* s : { &a.inputAmp, &a.distAmp, &a.outAmp, &b.boostInputAmp, &b.boostDistAmp, &b.boostOutAmp })
        {
            EXPECT_DOUBLE_EQ (s->positiveRail, 12.750000357627869) << s->name;
            EXPECT_DOUBLE_EQ (s->negativeRail, -12.449999749660492) << s->name;
            EXPECT_NEAR (cornerHz (s->outputFilter), c.outputHz, 0.5) << s->name << " at " << c.fs;
        }

        EXPECT_DOUBLE_EQ (a.inputAmp.gain, 5.545454502105713);
        EXPECT_DOUBLE_EQ (b.boostInputAmp.gain, 22.276596069335938);
        EXPECT_EQ (a.inputAmp.name, "Input Amp");
        EXPECT_EQ (b.boostOutAmp.name, "Boost Out Amp");
        EXPECT_EQ (a.crunchClipper.table.size(), 1100u);
    }
}

TEST (Z9300AmpChannels, NormalChannelStaysBoundedWithCrunchOffAndOn)
{
    struct Case { double fs; bool crunch; double distGain; float level; };
    const Case cases[] = {
        { 44100.0, false, 1.0, 1.0f },  { 44100.0, false, 50.0, 1.0f },
        { 44100.0, true, 1.0, 1.0f },   { 44100.0, true, 50.0, 0.5f },
        { 88200.0, false, 20.0, 1.0f }, { 88200.0, true, 20.0, 1.0f },
    };

    for (const auto& c : cases)
    {
        auto ch = normalChannel (c.fs, c.crunch, c.distGain);
        ch.outputLevel = c.level;
        double peak = 0.0, energy = 0.0;
        for (float x : torture (c.fs))
        {
            const float y = ch.processSample (x);
            ASSERT_TRUE (std::isfinite (y));
            peak = std::max (peak, (double) std::abs (y));
            energy += (double) y * y;
        }

        // The soft output stage limits towards its 12.75 V rail; the trapezoidal
        // 19 kHz low-pass after it can overshoot a little at 44.1 kHz.
        EXPECT_LT (peak, 12.75 * 1.7 * c.level) << c.fs << " crunch " << c.crunch << " gain " << c.distGain;
        EXPECT_GT (energy, 1.0);
    }
}

TEST (Z9300AmpChannels, CrunchClipperAndInputMixOnlyWithCrunch)
{
    // Emptying the crunch clipper's table turns its lookup into a wire: it
    // changes the output only while crunch is on.
    for (bool crunch : { false, true })
    {
        auto withTable = normalChannel (44100.0, crunch, 30.0);
        auto wire = normalChannel (44100.0, crunch, 30.0);
        wire.crunchClipper.table.clear();

        double difference = 0.0;
        for (int i = 0; i < 4410; ++i)
        {
            const float x = (float) (0.8 * std::sin (2 * pi * 220.0 * i / 44100.0));
            difference = std::max (difference, (double) std::abs (withTable.processSample (x) - wire.processSample (x)));
        }

        if (crunch)
            EXPECT_GT (difference, 0.1);
        else
            EXPECT_EQ (difference, 0.0);
    }

    // With crunch the distortion stage is linear: doubling a small input
    // doubles the stage's output.
    auto ch = normalChannel (44100.0, true, 30.0);
    const float one = ch.distAmp.processSample (0.01f, 0);
    ch.distAmp.outputFilter.state = 0.0f;
    EXPECT_NEAR (ch.distAmp.processSample (0.02f, 0), 2.0f * one, 1.0e-6f);
}

TEST (Z9300AmpChannels, BoostSaturationStaysStrictlyInsideUnity)
{
    const float inputs[] = { 0.0f, 0.5f, -0.5f, 1.0f, -1.0f, 1.0e4f, -1.0e4f, 1.6777216e7f, 1.0e8f, -1.0e8f,
                             1.0e30f, -3.4e38f, std::numeric_limits<float>::max(), 1.0e-30f };

    for (float u : inputs)
    {
        const float s = Z9300BoostChannel::saturate (u);
        EXPECT_GT (s, -1.0f) << u;
        EXPECT_LT (s, 1.0f) << u;
        EXPECT_NEAR (s, (double) u / (std::abs ((double) u) + 1.0), 1.0e-7) << u;
        EXPECT_EQ (s > 0.0f, u > 0.0f);
    }

    for (double distGain : { 1.0, 40.0, 400.0 })
    {
        auto ch = boostChannel (44100.0, distGain);
        double peak = 0.0;
        for (float x : torture (44100.0))
        {
            const float y = ch.processSample (x);
            ASSERT_TRUE (std::isfinite (y));
            ASSERT_LT (std::abs (ch.dcBlockerInput), 1.0f);
            peak = std::max (peak, (double) std::abs (y));
        }
        EXPECT_LT (peak, 12.75 * 1.7 * 2.24) << distGain;
        EXPECT_GT (peak, 0.01) << distGain;
    }
}

TEST (Z9300AmpChannels, BoostEnvelopeRisesFastAndDecaysSlowly)
{
    for (double fs : { 44100.0, 88200.0 })
    {
        auto ch = boostChannel (fs, 20.0);

        // A 50 ms burst: the envelope is up within a few milliseconds.
        const int burst = (int) (0.05 * fs);
        float afterTwoMs = 0.0f;
        for (int i = 0; i < burst; ++i)
        {
            ch.processSample ((float) (0.5 * std::sin (2 * pi * 1000.0 * i / fs)));
            if (i == (int) (0.002 * fs))
                afterTwoMs = ch.envelopeFollower.value;
        }
        const float peak = ch.envelopeFollower.value;
        EXPECT_GT (afterTwoMs, 0.5f * peak) << fs;

        // Silence: a decaying positive level with a 150 ms time constant.
        for (int i = 0; i < (int) (0.15 * fs); ++i)
            ch.processSample (0.0f);
        EXPECT_NEAR (ch.envelopeFollower.value / peak, std::exp (-1.0), 0.05) << fs;
    }
}

// Both channels side by side give what each channel gives alone (its erf
// from the C library; the pair's is a rational one within 4e-7): the error
// energy stays below -100 dB of the signal's, and no sample is off by more
// than -80 dB of its RMS, crunch off and on, at the host and the HQ rate,
// across blocks of several sizes (states carried over), with bad values in
// the input.
TEST (Z9300AmpChannels, PairedChannelsMatchTheSingleChannel)
{
    const unsigned int savedCsr = _mm_getcsr();
    _mm_setcsr (savedCsr | 0x8040);   // flush-to-zero and denormals-are-zero, as the processor runs

    struct Case { double fs; bool crunch; float scale; double distGain; };
    const Case cases[] = { { 48000.0, false, 1.0f, 1.022 },  { 48000.0, false, 0.01f, 1.022 },
                           { 48000.0, false, 1.0f, 47.8 },   { 48000.0, true, 1.0f, 1.022 },
                           { 48000.0, true, 0.01f, 47.8 },   { 96000.0, false, 0.01f, 1.022 },
                           { 96000.0, true, 1.0f, 47.8 } };

    for (const auto& k : cases)
    {
        Z9300NormalChannel single[2], paired[2];

        for (int c = 0; c < 2; ++c)
            for (auto* ch : { &single[c], &paired[c] })
            {
                ch->prepare (k.fs);
                ch->crunch = k.crunch;
                ch->inputAmp.gain = 100000.0 / (k.crunch ? 3872.6591760299625 : 22000.0) + 1.0;
                ch->distAmp.gain = k.distGain;
                ch->toneStack.setControls (0.5f, 0.3f, 0.7f);
                ch->outputLevel = 0.3f;
            }

        auto left = torture (k.fs);
        for (auto& v : left)
            v *= k.scale;
        auto right = left;
        std::reverse (right.begin(), right.end());

        const float volume = 0.7f;
        double worst = 0.0, energy = 0.0, errorEnergy = 0.0;
        std::vector<float> l2 = left, r2 = right;

        for (size_t start = 0, b = 0; start < left.size(); ++b)
        {
            const size_t n = std::min (left.size() - start, (size_t) (b % 3 == 0 ? 64 : (b % 3 == 1 ? 333 : 512)));
            Z9300NormalChannel::processPair (paired[0], paired[1], l2.data() + start, r2.data() + start, (int) n, volume);

            for (size_t i = start; i < start + n; ++i)
            {
                const float yl = volume * single[0].processSample (left[i]);
                const float yr = volume * single[1].processSample (right[i]);
                ASSERT_TRUE (std::isfinite (l2[i]) && std::isfinite (r2[i]));
                worst = std::max ({ worst, (double) std::abs (yl - l2[i]), (double) std::abs (yr - r2[i]) });
                errorEnergy += (double) (yl - l2[i]) * (yl - l2[i]) + (double) (yr - r2[i]) * (yr - r2[i]);
                energy += (double) yl * yl + (double) yr * yr;
            }

            start += n;
        }

        const double rms = std::sqrt (energy / (2.0 * (double) left.size()));
        ASSERT_GT (rms, 0.0);
        EXPECT_LT (10.0 * std::log10 (errorEnergy / energy + 1.0e-300), -100.0) << "error energy " << errorEnergy << " of " << energy;
        EXPECT_LT (worst, rms * 1.0e-4) << "worst " << worst << " rms " << rms << " fs " << k.fs << " crunch " << k.crunch << " scale " << k.scale << " dist gain " << k.distGain;
    }

    _mm_setcsr (savedCsr);
}

// The paired lanes guard their filter states once per block: a NaN or Inf
// state never reaches the output and is gone by the block's end, crunch off
// and on, so the next block sounds again.
TEST (Z9300AmpChannels, PairedChannelsClearDamagedStatesByTheBlockEnd)
{
    constexpr int block = 128;
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() };

    for (const bool crunch : { false, true })
        for (const float b : bad)
        {
            Z9300NormalChannel ch[2];

            for (auto& c : ch)
            {
                c.prepare (48000.0);
                c.crunch = crunch;
                c.distAmp.gain = 8.0;
                c.toneStack.setControls (0.5f, 0.3f, 0.7f);
            }

            ch[0].inputHighpass.state = b;
            ch[1].postDistortionLowpass.state = b;
            ch[0].outAmp.outputFilter.state = b;
            ch[1].toneStack.s2 = (double) b;

            std::vector<float> l (block), r (block);

            for (int k = 0; k < 2; ++k)
            {
                for (int i = 0; i < block; ++i)
                    l[(size_t) i] = r[(size_t) i] = 0.3f * (float) std::sin (0.05 * (k * block + i));

                Z9300NormalChannel::processPair (ch[0], ch[1], l.data(), r.data(), block, 1.0f);

                for (int i = 0; i < block; ++i)
                    ASSERT_TRUE (std::isfinite (l[(size_t) i]) && std::isfinite (r[(size_t) i])) << crunch << " block " << k;

                for (const auto& c : ch)
                {
                    for (float s : { c.inputHighpass.state, c.interStageHighpass.state, c.postDistortionLowpass.state,
                                     c.inputAmp.outputFilter.state, c.distAmp.outputFilter.state, c.outAmp.outputFilter.state })
                        ASSERT_TRUE (std::isfinite (s)) << crunch;

                    for (double s : { c.toneStack.s1, c.toneStack.s2, c.toneStack.s3 })
                        ASSERT_TRUE (std::isfinite (s)) << crunch;
                }
            }

            double energy = 0.0;
            for (int i = 0; i < block; ++i)
                energy += (double) l[(size_t) i] * l[(size_t) i] + (double) r[(size_t) i] * r[(size_t) i];
            EXPECT_GT (energy, 1.0e-6) << crunch;   // the second block sounds
        }
}

// The bias envelope follows the channel's input. After an input far beyond
// the supply (up to the float limit) the channel sounds again as it does
// without it once the envelope has had a few of its 150 ms time constants.
TEST (Z9300AmpChannels, BoostChannelSoundsAsBeforeSoonAfterAnInputFarBeyondItsSupply)
{
    struct Case { double fs; double distGain; float burst; };
    constexpr Case cases[] = {
        { 44100.0, 20.0, 100.0f }, { 44100.0, 20.0, 1.6e4f }, { 44100.0, 400.0, 3.0e38f },
        { 88200.0, 1.0, 1.0e3f }, { 88200.0, 40.0, 3.0e38f },
    };

    for (const auto& c : cases)
    {
        auto hit = boostChannel (c.fs, c.distGain);
        auto control = boostChannel (c.fs, c.distGain);
        const int burst = (int) (0.25 * c.fs), after = (int) (1.25 * c.fs), from = (int) (0.75 * c.fs);
        double hitSquares = 0.0, controlSquares = 0.0;

        for (int i = 0; i < burst + after; ++i)
        {
            const auto x = (float) (0.2 * std::sin (2 * pi * 220.0 * i / c.fs));
            const float huge = (i % 2 == 0 ? 1.0f : -1.0f) * c.burst;
            const float y = hit.processSample (i < burst ? huge : x);
            const float z = control.processSample (x);
            ASSERT_TRUE (std::isfinite (y));

            if (i >= burst + from)
            {
                hitSquares += (double) y * y;
                controlSquares += (double) z * z;
            }
        }

        EXPECT_NEAR (10.0 * std::log10 (hitSquares / controlSquares), 0.0, 0.5)
            << c.fs << " Hz, gain " << c.distGain << ", burst " << c.burst;
    }
}
