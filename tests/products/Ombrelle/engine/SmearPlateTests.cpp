#include <gtest/gtest.h>
#include "SK_PlateReverb.h"
#include "SK_StereoDiffuser.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

// The smear (Ulmaroom's stereo diffuser) and the plate (Plate 1) as Ombrelle
// drives them: modulation offsets once per block, the plate frame by frame
// with its fixed voicing.
namespace
{
constexpr double pi = 3.141592653589793;

std::vector<float> noise (size_t n, juce::int64 seed, float amplitude = 0.5f)
{
    juce::Random r (seed);
    std::vector<float> x (n);
    for (auto& v : x)
        v = amplitude * (2.0f * r.nextFloat() - 1.0f);
    return x;
}

double windowDb (const std::vector<float>& x, size_t from, size_t to)
{
    double e = 0.0;
    for (size_t i = from; i < to; ++i)
        e += (double) x[i] * x[i];
    return 10.0 * std::log10 (e / (double) (to - from) + 1.0e-300);
}

// A plate set up as Ombrelle's rate set-up leaves it, at "Reverb" r.
std::unique_ptr<SK_PlateReverb> ombrellePlate (double fs, float reverb)
{
    auto p = std::make_unique<SK_PlateReverb>();
    p->setSampleRate (fs);
    p->setFixedVoicing();
    p->setDecayGain (reverb * 0.95f);
    return p;
}

void frames (SK_PlateReverb& p, std::vector<float>& l, std::vector<float>& r, float mix)
{
    for (size_t i = 0; i < l.size(); ++i)
        p.processFrame (l[i], r[i], mix);
}
}

// ---- smear ----------------------------------------------------------------

TEST (OmbrelleSmear, AmountZeroWithoutModulationPassesTheInput)
{
    SK_StereoDiffuser d;
    d.setSampleRate (48000.0);
    d.setModulation (0.0f);
    auto l = noise (8192, 1), r = noise (8192, 2);
    const auto inL = l, inR = r;
    for (size_t start = 0; start < l.size(); start += 512)
        d.process (l.data() + start, r.data() + start, 0.0f, 512);
    EXPECT_EQ (l, inL);
    EXPECT_EQ (r, inR);

    // a non-finite target is ignored
    d.setModulation (std::numeric_limits<float>::quiet_NaN());
    d.process (l.data(), r.data(), 0.0f, 512);
    EXPECT_EQ (l, inL);
}

// Amount 0 with a positive target diffuses, the blend gliding in with the
// 10 ms smoother: each sample's effective amount, read back from the dry and
// fully diffused signals, follows 1 - a^n.
TEST (OmbrelleSmear, PositiveModulationDiffusesAfterTheTenMillisecondGlide)
{
    for (double fs : { 44100.0, 48000.0 })
    {
        const int n = (int) (0.1 * fs);
        const auto x = noise ((size_t) n, 3);

        SK_StereoDiffuser full;
        full.setSampleRate (fs);
        auto wetL = x, wetR = x;
        full.process (wetL.data(), wetR.data(), 1.0f, n);

        SK_StereoDiffuser d;
        d.setSampleRate (fs);
        d.setModulation (1.0f);
        auto l = x, r = x;
        d.process (l.data(), r.data(), 0.0f, n);

        const double a = std::exp (-2.0 * pi / (0.01 * fs));
        int checked = 0;
        for (int i = 0; i < n; ++i)
        {
            const double span = (double) wetL[(size_t) i] - x[(size_t) i];
            if (std::abs (span) < 0.1)
                continue;
            const double e = ((double) l[(size_t) i] - x[(size_t) i]) / span;
            ASSERT_NEAR (e, 1.0 - std::pow (a, i + 1), 1.0e-4) << fs << " sample " << i;
            ++checked;
        }
        EXPECT_GT (checked, n / 4);

        // well after the glide it is the fully diffused signal
        EXPECT_NEAR (l[(size_t) n - 1], wetL[(size_t) n - 1], 1.0e-6f);
    }
}

// The processor writes the target once per block: within a block it holds,
// across blocks the smoother carries on (no restart, no step), and the
// effective amount stays within 0..1 whatever the sum.
TEST (OmbrelleSmear, TargetMovesOncePerBlockAndTheSumIsClamped)
{
    const auto x = noise (4096, 4);

    // one block of 4096 and eight of 512 with the same target: identical
    SK_StereoDiffuser whole, split;
    auto l1 = x, r1 = x, l2 = x, r2 = x;
    whole.setModulation (0.4f);
    whole.process (l1.data(), r1.data(), 0.2f, 4096);
    split.setModulation (0.4f);
    for (int start = 0; start < 4096; start += 512)
        split.process (l2.data() + start, r2.data() + start, 0.2f, 512);
    EXPECT_EQ (l1, l2);
    EXPECT_EQ (r1, r2);

    // a new target at a block boundary: the smoothed value moves by one step
    SK_StereoDiffuser d;
    auto l = x, r = x;
    d.setModulation (1.0f);
    d.process (l.data(), r.data(), 0.0f, 256);
    const float before = d.modulation.value;
    d.setModulation (-1.0f);
    d.process (l.data() + 256, r.data() + 256, 0.0f, 1);
    EXPECT_NEAR (d.modulation.value, before * d.modulation.coefficient - d.modulation.complement, 1.0e-6f);

    // sums beyond 0..1 act as 0 or 1
    struct Case { float amount, target, same; };
    constexpr Case cases[] { { 1.0f, 2.0f, 1.0f }, { 0.5f, -3.0f, 0.0f }, { 0.0f, 5.0f, 1.0f } };
    for (const auto& c : cases)
    {
        SK_StereoDiffuser a, b;
        a.setModulation (c.target);
        auto la = x, ra = x, lb = x, rb = x;
        a.process (la.data(), ra.data(), c.amount, 4096);
        b.process (lb.data(), rb.data(), c.same, 4096);
        for (size_t i = 2048; i < 4096; ++i)   // after the glide
            ASSERT_NEAR (la[i], lb[i], 1.0e-5f) << c.amount << " + " << c.target << " at " << i;
    }
}

// ---- plate ----------------------------------------------------------------

// The fixed voicing: no delay modulation, oscillators at 0.5 and 0.7 Hz, flat
// tone filters, freeze off; without modulation the frame step is Ulmaroom's
// step to the bit.
TEST (OmbrellePlate, FixedVoicingAndUnmodulatedFrameMatchTheBlockStep)
{
    auto p = ombrellePlate (48000.0, 1.0f);
    EXPECT_EQ (p->modDepth, 0.0f);
    EXPECT_FLOAT_EQ (p->lfo1.frequency, 0.5f);
    EXPECT_FLOAT_EQ (p->lfo2.frequency, 0.7f);
    EXPECT_EQ (p->freeze.target, 0.0f);
    EXPECT_EQ (p->decayL, 0.95f);
    EXPECT_EQ (p->decayR, 0.95f);

    for (double hz : { 100.0, 1500.0, 9000.0 })   // the tone filters pass every frequency at unity
    {
        SK_BiquadFilter f = p->midL;
        double peak = 0.0;
        for (int i = 0; i < 48000; ++i)
        {
            const double y = f.processSample (std::sin (2.0 * pi * hz * i / 48000.0));
            if (i > 24000)
                peak = std::max (peak, std::abs (y));
        }
        EXPECT_NEAR (peak, 1.0, 1.0e-4) << hz;
    }

    for (float mix : { 0.0f, 0.35f, 1.0f })
    {
        auto a = ombrellePlate (44100.0, 0.8f);
        auto b = ombrellePlate (44100.0, 0.8f);
        auto l1 = noise (30000, 5), r1 = noise (30000, 6);
        auto l2 = l1, r2 = r1;
        frames (*a, l1, r1, mix);
        b->processBlock (l2.data(), r2.data(), mix, (int) l2.size());
        EXPECT_EQ (l1, l2) << mix;
        EXPECT_EQ (r1, r2) << mix;
    }
}

// At "Reverb" 100 % the tank gain is 0.95. A positive decay modulation cannot
// raise it (the tail is the unmodulated one, to the bit); a negative one
// lowers it, but no further than 0 (the tail is that of a tank gain of 0).
TEST (OmbrellePlate, DecayModulationMovesTheTankGainWithin0And095)
{
    constexpr double fs = 44100.0;
    const size_t burst = (size_t) (0.3 * fs), total = (size_t) (3.0 * fs);

    auto tail = [&] (float reverb, float modulation)
    {
        auto p = ombrellePlate (fs, reverb);
        p->setDecayModulation (modulation);
        std::vector<float> l (total, 0.0f), r (total, 0.0f);
        const auto n = noise (burst, 7);
        std::copy (n.begin(), n.end(), l.begin() + (std::ptrdiff_t) (0.05 * fs));   // after the 1 ms glide
        frames (*p, l, r, 1.0f);
        return l;
    };

    // decay in dB per second, measured on the tail
    auto slope = [&] (const std::vector<float>& l)
    {
        return windowDb (l, (size_t) (1.5 * fs), (size_t) (2.0 * fs)) - windowDb (l, (size_t) (1.0 * fs), (size_t) (1.5 * fs));
    };

    const auto reference = tail (1.0f, 0.0f);
    EXPECT_LT (slope (reference), -1.0);
    EXPECT_GT (slope (reference), -10.0);

    for (float up : { 0.05f, 0.5f, 1.0f })
        EXPECT_EQ (tail (1.0f, up), reference) << up;

    // lowering: as slow as the tank gain it leaves, never a negative gain
    struct Case { float modulation; float equivalentReverb; };
    constexpr Case lower[] { { -0.475f, 0.5f }, { -0.95f, 0.0f }, { -1.0f, 0.0f }, { -5.0f, 0.0f } };
    for (const auto& c : lower)
    {
        const auto modulated = tail (1.0f, c.modulation);
        const auto plain = tail (c.equivalentReverb, 0.0f);
        if (c.equivalentReverb > 0.0f)
        {
            EXPECT_NEAR (slope (modulated), slope (plain), 0.5) << c.modulation;
        }
        else
        {
            float worst = 0.0f;
            for (size_t i = 0; i < total; ++i)
                worst = std::max (worst, std::abs (modulated[i] - plain[i]));
            EXPECT_LT (worst, 1.0e-6f) << c.modulation;
            EXPECT_LT (slope (modulated), slope (reference) - 10.0) << c.modulation;
        }
    }
}

// "Reverb Mix" 0 with a positive mix modulation still mixes reverb in: the
// effective mix is the sum, limited to 0..1.
TEST (OmbrellePlate, MixModulationAddsToTheMixWithin0And1)
{
    constexpr double fs = 48000.0;
    const auto inL = noise ((size_t) fs, 8), inR = noise ((size_t) fs, 9);

    struct Case { float mix, modulation, equivalent; };
    constexpr Case cases[] { { 0.0f, 0.0f, 0.0f }, { 0.0f, 0.5f, 0.5f }, { 0.0f, 1.0f, 1.0f }, { 0.25f, 2.0f, 1.0f },
                             { 1.0f, -1.0f, 0.0f }, { 0.6f, -0.2f, 0.4f }, { 0.0f, -0.5f, 0.0f } };

    for (const auto& c : cases)
    {
        auto a = ombrellePlate (fs, 0.7f);
        auto b = ombrellePlate (fs, 0.7f);
        a->setMixModulation (c.modulation);
        auto l1 = inL, r1 = inR, l2 = inL, r2 = inR;
        frames (*a, l1, r1, c.mix);
        frames (*b, l2, r2, c.equivalent);

        for (size_t i = (size_t) (0.01 * fs); i < l1.size(); ++i)   // after the 1 ms glide
        {
            ASSERT_NEAR (l1[i], l2[i], 1.0e-5f) << c.mix << " + " << c.modulation << " at " << i;
            ASSERT_NEAR (r1[i], r2[i], 1.0e-5f) << c.mix << " + " << c.modulation << " at " << i;
        }

        if (c.equivalent > 0.0f)
        {
            EXPECT_NE (l1, inL);
        }
    }
}

// The modulation smoothers restart at a rate set-up but keep their targets.
TEST (OmbrellePlate, RateSetUpKeepsTheModulationTargets)
{
    auto p = ombrellePlate (44100.0, 0.5f);
    p->setDecayModulation (-0.3f);
    p->setMixModulation (0.6f);
    float l = 0.5f, r = 0.5f;
    p->processFrame (l, r, 0.0f);
    EXPECT_NE (p->mixModulation.value, 0.0f);

    p->setSampleRate (96000.0);
    EXPECT_EQ (p->decayModulation.value, 0.0f);
    EXPECT_EQ (p->mixModulation.value, 0.0f);
    EXPECT_EQ (p->decayModulation.target, -0.3f);
    EXPECT_EQ (p->mixModulation.target, 0.6f);
    EXPECT_FLOAT_EQ (p->mixModulation.coefficient, (float) std::exp (-2.0 * pi / (0.001 * 96000.0)));

    p->setMixModulation (std::numeric_limits<float>::infinity());   // ignored
    EXPECT_EQ (p->mixModulation.target, 0.6f);
}

// 60 s of loud noise at the longest decay, with the modulations pushing up,
// then silence: the tail stays finite and dies away (slowly: a tank gain of
// 0.95 rings for many seconds).
TEST (OmbrellePlate, TailStaysFiniteThroughSixtySecondsOfNoiseAndSilence)
{
    constexpr double fs = 44100.0;
    auto p = ombrellePlate (fs, 1.0f);
    p->setDecayModulation (1.0f);
    p->setMixModulation (1.0f);

    juce::Random random (10);
    float peak = 0.0f;
    for (int i = 0; i < (int) (60 * fs); ++i)
    {
        float l = 2.0f * random.nextFloat() - 1.0f, r = 2.0f * random.nextFloat() - 1.0f;
        p->processFrame (l, r, 1.0f);
        ASSERT_TRUE (std::isfinite (l) && std::isfinite (r)) << i;
        peak = std::max ({ peak, std::abs (l), std::abs (r) });
    }
    EXPECT_LT (peak, 100.0f);

    std::vector<float> silenceL ((size_t) (20 * fs), 0.0f), silenceR ((size_t) (20 * fs), 0.0f);
    frames (*p, silenceL, silenceR, 1.0f);
    for (float v : silenceL)
        ASSERT_TRUE (std::isfinite (v));
    EXPECT_LT (windowDb (silenceL, (size_t) (19 * fs), (size_t) (20 * fs)), windowDb (silenceL, 0, (size_t) fs) - 20.0);

    // and a non-finite input frame neither passes nor enters the tank
    float l = std::numeric_limits<float>::quiet_NaN(), r = std::numeric_limits<float>::infinity();
    p->processFrame (l, r, 0.5f);
    EXPECT_TRUE (std::isfinite (l) && std::isfinite (r));
}
