#include <gtest/gtest.h>
#include "EngineTestSupport.h"
#include "SK_Plate2Reverb.h"
#include "SK_PlateReverb.h"

#include <algorithm>
#include <cmath>
#include <memory>

using namespace ulmatest;

namespace
{
constexpr double fs = 44100.0;

std::unique_ptr<SK_PlateReverb> makePlate (float decay, float mod)
{
    auto p = std::make_unique<SK_PlateReverb>();
    p->setSampleRate (fs);
    p->setDecayGain (decay);
    p->setModulation (mod);
    p->setMidGain (0.0f);
    p->setTone (16000.0f);
    p->setLowCut (20.0f);
    return p;
}

std::unique_ptr<SK_Plate2Reverb> makePlate2 (float decay, float mod, float tone = 16000.0f, float midDb = 0.0f)
{
    auto p = std::make_unique<SK_Plate2Reverb>();
    p->setRandomSeed (3);
    p->setSampleRate (fs);
    p->setDecay (decay);
    p->setTone (tone);
    p->setMidGain (midDb);
    p->setModulation (mod);
    p->setLowCut (20.0f);
    return p;
}

void run (SK_PlateReverb& p, std::vector<float>& l, std::vector<float>& r)  { p.processBlock (l.data(), r.data(), 1.0f, (int) l.size()); }
void run (SK_Plate2Reverb& p, std::vector<float>& l, std::vector<float>& r) { p.process (l.data(), r.data(), 1.0f, (int) l.size()); }

std::vector<float> burstThenSilence (double seconds, double burstSeconds, juce::int64 seed)
{
    auto x = noise ((size_t) (seconds * fs), seed, 0.5f);
    std::fill (x.begin() + (std::ptrdiff_t) (burstSeconds * fs), x.end(), 0.0f);
    return x;
}

double windowDb (const std::vector<float>& l, const std::vector<float>& r, double from, double to)
{
    return 10.0 * std::log10 (energy (l, (size_t) (from * fs), (size_t) (to * fs))
                              + energy (r, (size_t) (from * fs), (size_t) (to * fs)) + 1.0e-300);
}
}

// ---- Plate 1 ------------------------------------------------------------

// At Time 0 what sits in the long lines never reaches the output, and the
// lines are read at their nominal lengths whatever Mod says; at Time 0.5 both
// change.
TEST (Plate1, TimeZeroNeitherRecirculatesNorModulatesTheLongLines)
{
    struct Case { float decay; bool linesHeard; bool linesMove; };
    for (const auto c : { Case { 0.0f, false, false }, Case { 0.5f, true, true } })
    {
        auto clean = makePlate (c.decay, 1.0f);
        auto dirty = makePlate (c.decay, 1.0f);
        juce::Random random (9);
        for (auto* line : { &dirty->lineL, &dirty->lineR })
            for (auto& v : line->buffer)
                v = random.nextFloat() - 0.5f;

        auto l1 = noise (22016, 1), r1 = noise (22016, 2);
        auto l2 = l1, r2 = r1;
        float nominalL = 0.0f, nominalR = 0.0f, furthest = 0.0f;

        for (size_t start = 0; start < l1.size(); start += 64)
        {
            clean->processBlock (l1.data() + start, r1.data() + start, 1.0f, 64);
            dirty->processBlock (l2.data() + start, r2.data() + start, 1.0f, 64);
            if (start == 0)
            {
                nominalL = dirty->lineL.targetDelay;
                nominalR = dirty->lineR.targetDelay;
            }
            furthest = std::max ({ furthest, std::abs (dirty->lineL.targetDelay - nominalL),
                                   std::abs (dirty->lineR.targetDelay - nominalR) });
        }

        double difference = 0.0;
        for (size_t i = 0; i < l1.size(); ++i)
            difference = std::max ({ difference, (double) std::abs (l1[i] - l2[i]), (double) std::abs (r1[i] - r2[i]) });

        if (c.linesHeard) EXPECT_GT (difference, 1.0e-3) << c.decay;
        else              EXPECT_EQ (difference, 0.0) << c.decay;

        if (c.linesMove) EXPECT_GT (furthest, 1.0f) << c.decay;
        else             EXPECT_EQ (furthest, 0.0f) << c.decay;
    }
}

// Freeze mutes the input within about a millisecond: what is fed after the
// first 2 ms hardly changes the output. And the tail then recirculates with
// gain 1 (losing only what the damping takes), where Time 0.5 dies away.
TEST (Plate1, FreezeFadesTheInputWithinAMillisecondAndRecirculates)
{
    {
        auto a = makePlate (0.5f, 0.0f);
        auto b = makePlate (0.5f, 0.0f);
        a->setFreeze (true);
        b->setFreeze (true);
        auto l1 = noise (4410, 4), r1 = noise (4410, 5);
        auto l2 = l1, r2 = r1;
        std::fill (l2.begin() + 88, l2.end(), 0.0f);
        std::fill (r2.begin() + 88, r2.end(), 0.0f);
        run (*a, l1, r1);
        run (*b, l2, r2);

        double difference = 0.0;
        for (size_t i = 0; i < l1.size(); ++i)
            difference = std::max (difference, (double) std::abs (l1[i] - l2[i]));
        EXPECT_LT (difference, 1.0e-4);
    }

    for (const bool frozen : { true, false })
    {
        auto p = makePlate (0.5f, 0.0f);
        auto l = burstThenSilence (6.0, 0.5, 6), r = burstThenSilence (6.0, 0.5, 7);
        std::vector<float> head (l.begin(), l.begin() + (std::ptrdiff_t) fs), headR (r.begin(), r.begin() + (std::ptrdiff_t) fs);
        run (*p, head, headR);
        p->setFreeze (frozen);
        std::vector<float> tail (l.begin() + (std::ptrdiff_t) fs, l.end()), tailR (r.begin() + (std::ptrdiff_t) fs, r.end());
        run (*p, tail, tailR);

        const double drop = windowDb (tail, tailR, 0.5, 1.0) - windowDb (tail, tailR, 4.5, 5.0);
        if (frozen) EXPECT_LT (drop, 10.0);
        else        EXPECT_GT (drop, 40.0);
    }
}

// A rate set-up, at the same or a new rate, releases freeze and puts the
// mid gain back to 0 dB until the controls are applied again.
TEST (Plate1, RateSetUpReleasesFreezeAndReturnsTheMidGainToZero)
{
    for (const double newRate : { 44100.0, 48000.0 })
    {
        auto p = makePlate (0.5f, 0.0f);
        p->setMidGain (6.0f);
        p->setFreeze (true);
        p->setSampleRate (newRate);

        EXPECT_EQ (p->freeze.target, 0.0f) << newRate;
        EXPECT_EQ (p->midL.gainDb, 0.0) << newRate;
        EXPECT_EQ (p->midR.gainDb, 0.0) << newRate;

        // flat again: the mid filter passes 1500 Hz unchanged
        std::vector<float> x (8192);
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = (float) std::sin (2.0 * 3.141592653589793 * 1500.0 * (double) i / newRate);
        std::vector<float> y (x.size());
        for (size_t i = 0; i < x.size(); ++i)
            y[i] = (float) p->midL.processSample (x[i]);
        EXPECT_NEAR (binMagnitude (y, 4096, 8192, 1500.0, newRate), 1.0, 0.01) << newRate;

        // and the tail decays: nothing stays frozen
        auto l = burstThenSilence (4.0, 0.3, 8), r = l;
        p->processBlock (l.data(), r.data(), 1.0f, (int) l.size());
        EXPECT_GT (windowDb (l, r, 0.3, 0.6) - windowDb (l, r, 3.5, 4.0), 40.0) << newRate;
    }
}

// The Mod knob acts on input stage 0: its read position follows the LFO.
TEST (Plate1, ModulationMovesTheFirstInputAllpass)
{
    for (const float mod : { 0.0f, 1.0f })
    {
        auto p = makePlate (0.5f, mod);
        auto l = noise (44100, 1), r = noise (44100, 2);
        float lowest = 1.0e9f, highest = -1.0e9f;
        for (size_t i = 0; i < l.size(); ++i)
        {
            p->processSample (l.data(), r.data(), 1.0f, (int) i);
            lowest = std::min (lowest, p->inputAllpasses[0].smoothedDelay);
            highest = std::max (highest, p->inputAllpasses[0].smoothedDelay);
        }

        if (mod == 0.0f) EXPECT_LT (highest - lowest, 1.0f);
        else             EXPECT_GT (highest - lowest, 0.5 * 0.3125 * 44.1);   // most of +-0.3125 ms
    }
}

// ---- Plate 2 ------------------------------------------------------------

TEST (Plate2, DelayLengthsAt44100)
{
    auto p = makePlate2 (0.5f, 0.0f);
    const std::array<int, 4> input { 142, 107, 379, 277 };
    const std::array<int, 4> tank { 672, 1800, 908, 2656 };
    const std::array<int, 4> lines { 4440, 3720, 4217, 3163 };

    EXPECT_EQ (p->inputSamples, input);
    EXPECT_EQ (p->tankSamples, tank);
    for (size_t k = 0; k < 4; ++k)
        EXPECT_EQ ((int) std::lround (p->line[k].targetDelay), lines[k]) << k;

    // the plain all-passes act at exactly those lengths: the first echo of an
    // impulse through tank all-pass 1 of the left half comes 1800 samples on
    auto& ap = p->tankAllpassL[1];
    std::vector<float> y (2000);
    for (size_t i = 0; i < y.size(); ++i)
        y[i] = ap.processAllpassAt (i == 0 ? 1.0f : 0.0f, (float) p->tankSamples[1], 0.7f);
    EXPECT_FLOAT_EQ (y[0], 0.7f);
    for (size_t i = 1; i < 1800; ++i)
        ASSERT_EQ (y[i], 0.0f) << i;
    EXPECT_NEAR (y[1800], 1.0f - 0.49f, 1.0e-6);
}

// Time 1 is loop gain 1: the tail only loses what the damping takes. It
// holds on for seconds where Time 0.8 dies away, and closing the tone filters
// down takes away what they cut right at the start.
TEST (Plate2, TimeOneDecaysOnlyThroughTheToneFilters)
{
    struct Case { float decay; float tone; double start; double drop; };
    std::vector<Case> cases { { 1.0f, 16000.0f, 0, 0 }, { 1.0f, 500.0f, 0, 0 }, { 0.8f, 16000.0f, 0, 0 } };

    for (auto& c : cases)
    {
        auto p = makePlate2 (c.decay, 0.0f, c.tone);
        auto l = burstThenSilence (6.0, 0.5, 10), r = burstThenSilence (6.0, 0.5, 11);
        run (*p, l, r);
        c.start = windowDb (l, r, 1.0, 1.5);
        c.drop = c.start - windowDb (l, r, 5.5, 6.0);
    }

    EXPECT_LT (cases[0].drop, 15.0);
    EXPECT_LT (cases[1].drop, 15.0);
    EXPECT_GT (cases[2].drop, 35.0);
    EXPECT_GT (cases[0].start - cases[1].start, 6.0);
}

// Mid gain +6 or -6 dB raises or lowers 1500 Hz by 6 dB against 0 dB on the
// same input; far from 1500 Hz it hardly changes.
TEST (Plate2, MidGainIsSixDecibelsAt1500Hz)
{
    auto flat = makePlate2 (0.5f, 0.0f);
    auto lf = noise (65536, 12), rf = noise (65536, 13);
    const auto inL = lf, inR = rf;
    run (*flat, lf, rf);

    for (const float db : { 6.0f, -6.0f })
    {
        auto p = makePlate2 (0.5f, 0.0f, 16000.0f, db);
        auto l = inL, r = inR;
        run (*p, l, r);

        const double at1500 = 20.0 * std::log10 (binMagnitude (l, 8192, 65536, 1500.0, fs) / binMagnitude (lf, 8192, 65536, 1500.0, fs));
        const double at100 = 20.0 * std::log10 (binMagnitude (l, 8192, 65536, 100.0, fs) / binMagnitude (lf, 8192, 65536, 100.0, fs));
        EXPECT_NEAR (at1500, db, 0.3) << db;
        EXPECT_LT (std::abs (at100), 1.0) << db;
    }
}

// Mod moves the three modulated all-passes; at Mod 0 only the right tank
// all-pass still follows LFO 2.
TEST (Plate2, ModulationReachesTheGlidingAllpasses)
{
    for (const float mod : { 0.0f, 1.0f })
    {
        auto p = makePlate2 (0.5f, mod);
        auto l = noise (88200, 1), r = noise (88200, 2);
        std::array<float, 3> lowest { 1.0e9f, 1.0e9f, 1.0e9f }, highest { -1.0e9f, -1.0e9f, -1.0e9f };
        for (size_t i = 0; i < l.size(); ++i)
        {
            p->processSample (l.data(), r.data(), 1.0f, (int) i);
            const std::array<float, 3> now { p->inputAllpass[0].smoothedDelay, p->tankAllpassL[0].smoothedDelay, p->tankAllpassR[0].smoothedDelay };
            for (size_t k = 0; k < 3; ++k)
            {
                lowest[k] = std::min (lowest[k], now[k]);
                highest[k] = std::max (highest[k], now[k]);
            }
        }

        for (size_t k = 0; k < 2; ++k)
        {
            if (mod == 0.0f) EXPECT_LT (highest[k] - lowest[k], 1.0f) << k;
            else             EXPECT_GE (highest[k] - lowest[k], 1.0f) << k;
        }
        EXPECT_GE (highest[2] - lowest[2], 1.0f) << mod;
        EXPECT_LE (highest[1], (float) p->tankAllpassL[0].length) << mod;
        EXPECT_LE (highest[2], (float) p->tankAllpassR[0].length) << mod;
    }
}

// The fast front carries its filters' recursion beside the state's flush
// rather than through it. After a burst the input low cut's state still falls
// to exactly 0 in both forms and stays there (the tank's own tail is the tone
// filters' business), and nothing non-finite comes out.
TEST (Plate2, BothFilterFormsLetTheInputLowCutFallToZero)
{
    for (const bool fast : { false, true })
    {
        auto p = makePlate2 (0.5f, 0.3f);
        p->fastFilters = fast;
        auto l = burstThenSilence (3.0, 0.2, 11);
        auto r = burstThenSilence (3.0, 0.2, 12);
        bool zeroBefore = false;

        for (size_t start = 0; start < l.size(); start += 64)
        {
            const int count = (int) std::min<size_t> (64, l.size() - start);
            p->process (l.data() + start, r.data() + start, 1.0f, count);

            if (start > l.size() / 2)
            {
                if (zeroBefore)
                {
                    ASSERT_EQ (p->inputFilter.state, 0.0f) << (fast ? "fast " : "exact ") << start;
                }

                zeroBefore = p->inputFilter.state == 0.0f;
            }
        }

        EXPECT_TRUE (zeroBefore) << (fast ? "fast" : "exact");

        for (size_t i = 0; i < l.size(); ++i)
            ASSERT_TRUE (std::isfinite (l[i]) && std::isfinite (r[i])) << i;
    }
}
