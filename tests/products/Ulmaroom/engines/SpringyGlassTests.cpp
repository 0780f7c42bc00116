#include <gtest/gtest.h>
#include "EngineTestSupport.h"
#include "SK_BodeReverb.h"
#include "SK_GlassReverb.h"
#include "SK_SpringyReverb.h"

#include <cmath>
#include <functional>
#include <memory>

using namespace ulmatest;

namespace
{
constexpr double fs = 44100.0;

std::unique_ptr<SK_SpringyReverb> makeSpringy (float chirp = 0.5f, float mod = 0.0f)
{
    auto s = std::make_unique<SK_SpringyReverb>();
    s->setRandomSeed (4);
    s->setSampleRate (fs);
    s->setChirp (chirp);
    s->setTone (5000.0f);
    s->setModulation (mod);
    s->setLowCut (20.0f);
    return s;
}

std::unique_ptr<SK_GlassReverb> makeGlass (float decayMs, float mod = 0.0f)
{
    auto g = std::make_unique<SK_GlassReverb>();
    g->setRandomSeed (6);
    g->setSampleRate (fs);
    g->setDecayTime (decayMs);
    g->setInputGain (0.25f);
    g->setTone (16000.0f);
    g->setMidGain (0.0f);
    g->setModulation (mod);
    g->setLowCut (20.0f);
    return g;
}

std::vector<float> impulse (size_t n)
{
    std::vector<float> x (n, 0.0f);
    x[0] = 1.0f;
    return x;
}

double windowDb (const std::vector<float>& l, const std::vector<float>& r, double from, double to, double rate = fs)
{
    return 10.0 * std::log10 (energy (l, (size_t) (from * rate), (size_t) (to * rate))
                              + energy (r, (size_t) (from * rate), (size_t) (to * rate)) + 1.0e-300);
}
}

// ---- Springy ------------------------------------------------------------

// Chirp 0 makes every stage y = -u[n-4]: each hundred-stage cascade is a
// plain 400-sample delay, sign unchanged (an even number of inversions).
TEST (Springy, ChirpZeroMakesEachCascadeAFourHundredSampleDelay)
{
    for (const int first : { 0, SK_SpringyReverb::stagesPerCascade })
    {
        auto s = makeSpringy (0.0f);
        std::vector<float> y (600);
        for (size_t i = 0; i < y.size(); ++i)
            y[i] = s->runCascade (first, i == 0 ? 1.0f : (i == 7 ? -0.25f : 0.0f));

        for (size_t i = 0; i < y.size(); ++i)
        {
            const float expected = i == 400 ? 1.0f : (i == 407 ? -0.25f : 0.0f);
            ASSERT_EQ (y[i], expected) << "cascade from " << first << " at " << i;
        }
    }
}

// Time 0: nothing is fed back, an impulse makes one pass and the output then
// dies out completely; with Time 0.9 it is still ringing a second later.
TEST (Springy, TimeZeroGivesOnePass)
{
    struct Case { float time; bool rings; };
    for (const auto c : { Case { 0.0f, false }, Case { 0.9f, true } })
    {
        auto s = makeSpringy();
        auto l = impulse ((size_t) (2.0 * fs)), r = l;
        s->process (l.data(), r.data(), c.time, 1.0f, (int) l.size());
        const double head = windowDb (l, r, 0.0, 0.5);
        const double late = windowDb (l, r, 1.5, 2.0);
        if (c.rings) EXPECT_GT (late - head, -60.0) << c.time;
        else         EXPECT_LT (late - head, -120.0) << c.time;
    }
}

// Mono reverb: whatever the two inputs and controls, both outputs match.
TEST (Springy, BothOutputsAreAlwaysIdentical)
{
    struct Case { float chirp, time, mod, tone; bool frozen; };
    for (const auto c : { Case { 0.0f, 0.0f, 0.0f, 100.0f, false }, Case { 0.5f, 0.7f, 0.5f, 5000.0f, false },
                          Case { 1.0f, 1.0f, 1.0f, 16000.0f, true } })
    {
        auto s = makeSpringy (c.chirp, c.mod);
        s->setTone (c.tone);
        s->setFreeze (c.frozen);
        auto l = noise (44100, 1), r = noise (44100, 2);
        s->process (l.data(), r.data(), c.time, 1.0f, (int) l.size());
        ASSERT_EQ (l, r) << c.chirp << " " << c.time;
    }
}

// Mod moves both loop delays through the random source: at Mod 0 they stay
// at 41 and 33 ms, at Mod 1 they wander within +-2.17 ms.
TEST (Springy, ModulationMovesBothLoopDelays)
{
    for (const float mod : { 0.0f, 1.0f })
    {
        auto s = makeSpringy (0.5f, mod);
        float lowest1 = 1.0e9f, highest1 = -1.0e9f, lowest2 = 1.0e9f, highest2 = -1.0e9f;
        std::vector<float> l (64), r (64);
        for (int block = 0; block < 3 * 44100 / 64; ++block)
        {
            std::fill (l.begin(), l.end(), 0.0f);
            std::fill (r.begin(), r.end(), 0.0f);
            s->process (l.data(), r.data(), 0.5f, 1.0f, 64);
            lowest1 = std::min (lowest1, s->line1.targetDelay);
            highest1 = std::max (highest1, s->line1.targetDelay);
            lowest2 = std::min (lowest2, s->line2.targetDelay);
            highest2 = std::max (highest2, s->line2.targetDelay);
        }

        const float swing = 2.17f * 44.1f;
        if (mod == 0.0f)
        {
            EXPECT_LT (highest1 - lowest1, 0.01f);
            EXPECT_LT (highest2 - lowest2, 0.01f);
        }
        else
        {
            EXPECT_GT (highest1 - lowest1, 0.5f * swing);
            EXPECT_GT (highest2 - lowest2, 0.5f * swing);
        }
        EXPECT_LE (highest1, (41.0f * 44.1f) + swing + 0.01f);
        EXPECT_GE (lowest2, (33.0f * 44.1f) - swing - 0.01f);
    }
}

// ---- Glass --------------------------------------------------------------

TEST (Glass, LineGainsFollowTheDecayTime)
{
    auto g = makeGlass (1000.0f);
    EXPECT_NEAR (g->g[0], 0.679, 0.0005);
    for (size_t k = 0; k < 8; ++k)
        EXPECT_NEAR (g->g[k], std::pow (10.0, -3.0 * SK_GlassReverb::lineSeconds[k]), 1.0e-5) << k;

    EXPECT_EQ (g->nA, (std::array<int, 8> { 907, 1087, 1399, 1213, 1013, 1297, 599, 853 }));
    EXPECT_EQ (g->nL, (std::array<int, 8> { 2473, 2789, 3221, 3581, 3929, 4153, 2179, 1949 }));
}

// The 1 ms decay a rate set-up leaves gives one pass through the network:
// the loop gains are 0 and only the all-passes' own ringing is left after
// half a second. A 2 s decay is still there.
TEST (Glass, OneMillisecondDecayGivesOnePass)
{
    struct Case { float decayMs; bool rings; };
    for (const auto c : { Case { 1.0f, false }, Case { 2000.0f, true } })
    {
        auto g = makeGlass (c.decayMs);
        if (! c.rings)
        {
            for (float gain : g->g)
                EXPECT_EQ (gain, 0.0f);
        }
        auto l = impulse ((size_t) fs), r = l;
        g->process (l.data(), r.data(), 1.0f, (int) l.size());
        const double head = windowDb (l, r, 0.0, 0.3);
        const double late = windowDb (l, r, 0.5, 1.0);
        if (c.rings) EXPECT_GT (late - head, -40.0) << c.decayMs;
        else         EXPECT_LT (late - head, -80.0) << c.decayMs;
    }
}

// Mod 0 holds every line at its prime length; Mod 1 halves every modulation
// period, so the held offsets change twice as often.
TEST (Glass, ModulationHalvesThePeriodsAtOne)
{
    std::array<int, 2> changes {};
    for (const int m : { 0, 1 })
    {
        auto g = makeGlass (1000.0f, (float) m);
        std::vector<float> l (1, 0.0f), r (1, 0.0f);
        float last = -1.0f;
        for (int i = 0; i < (int) (20.0 * fs); ++i)
        {
            l[0] = r[0] = 0.0f;
            g->processSample (l.data(), r.data(), 1.0f, 0);
            if (m == 0)
            {
                for (size_t k = 0; k < 8; ++k)
                    ASSERT_EQ (g->line[k].targetDelay, (float) g->nL[k]);
            }
            if (g->line[0].targetDelay != last)
            {
                ++changes[(size_t) m];
                last = g->line[0].targetDelay;
            }
        }
    }

    // line 0 holds its offset for 1.5 s, 0.75 s at Mod 1; at Mod 0 the depth
    // is 0 and the target never moves after the first sample
    EXPECT_EQ (changes[0], 1);
    EXPECT_NEAR (changes[1], 20.0 / 0.75 + 1.0, 1.5);

    auto g0 = makeGlass (1000.0f, 0.0f);
    auto g1 = makeGlass (1000.0f, 1.0f);
    for (size_t k = 0; k < 8; ++k)
        EXPECT_FLOAT_EQ (g1->lfo[k].increment, 2.0f * g0->lfo[k].increment) << k;
}

// Freeze keeps the tail circulating through the all-passes at full level.
TEST (Glass, FreezeKeepsTheTail)
{
    for (const bool frozen : { true, false })
    {
        auto g = makeGlass (1000.0f);
        auto l = noise ((size_t) (0.5 * fs), 3), r = noise ((size_t) (0.5 * fs), 4);
        g->process (l.data(), r.data(), 1.0f, (int) l.size());
        g->setFreeze (frozen);
        std::vector<float> tl ((size_t) (5.0 * fs), 0.0f), tr = tl;
        g->process (tl.data(), tr.data(), 1.0f, (int) tl.size());
        const double drop = windowDb (tl, tr, 0.5, 1.0) - windowDb (tl, tr, 4.5, 5.0);
        if (frozen) EXPECT_LT (std::abs (drop), 3.0);
        else        EXPECT_GT (drop, 60.0);
    }
}

// ---- The damping cut-off ------------------------------------------------

// Tone reaches 16 kHz; below 32 kHz that is past Nyquist, and the in-loop
// damping of Glass, Springy and Bode used to be designed from it unclamped
// (NaN within a second). The corner now follows the kit's one-pole rule: at
// 22.05 and 24 kHz it is held at 0.43 fs, the tail stays finite and decays;
// at 44.1 kHz and above the coefficient is tan(pi hz / fs) as before.
TEST (DampingCutoff, ToneAtSixteenKilohertzStaysStableAtLowRates)
{
    struct Engine
    {
        const char* name;
        std::function<void (double rate, std::vector<float>& l, std::vector<float>& r)> run;
        std::function<double (double rate)> coefficient;   // what the tone setting designs at a rate
    };

    const Engine engines[] {
        { "Glass",
          [] (double rate, std::vector<float>& l, std::vector<float>& r)
          {
              auto g = std::make_unique<SK_GlassReverb>();
              g->setRandomSeed (1);
              g->setSampleRate (rate);
              g->setDecayTime (3000.0f);
              g->setTone (16000.0f);
              g->process (l.data(), r.data(), 1.0f, (int) l.size());
          },
          [] (double rate) { SK_GlassReverb g; g.setSampleRate (rate); g.setTone (16000.0f); return (double) g.damping[0].G; } },
        { "Springy",
          [] (double rate, std::vector<float>& l, std::vector<float>& r)
          {
              auto s = std::make_unique<SK_SpringyReverb>();
              s->setRandomSeed (1);
              s->setSampleRate (rate);
              s->setTone (16000.0f);
              s->process (l.data(), r.data(), 0.5f, 1.0f, (int) l.size());
          },
          [] (double rate) { SK_SpringyReverb s; s.setSampleRate (rate); s.setTone (16000.0f); return s.tone.frequency * rate; } },
        { "Bode",
          [] (double rate, std::vector<float>& l, std::vector<float>& r)
          {
              auto b = std::make_unique<SK_BodeReverb>();
              b->setRandomSeed (1);
              b->setSampleRate (rate);
              b->setDecayTime (3000.0f);
              b->setInputGain (0.125f);
              b->setTone (16000.0f);
              b->processBlock (l.data(), r.data(), 1.0f, (int) l.size());
          },
          [] (double rate) { SK_BodeReverb b; b.setSampleRate (rate); b.setTone (16000.0f); return (double) b.damp[0].g; } },
    };

    for (const auto& engine : engines)
    {
        for (const double rate : { 22050.0, 24000.0 })
        {
            auto l = noise ((size_t) (4.0 * rate), 21), r = noise ((size_t) (4.0 * rate), 22);
            std::fill (l.begin() + (std::ptrdiff_t) (0.5 * rate), l.end(), 0.0f);
            std::fill (r.begin() + (std::ptrdiff_t) (0.5 * rate), r.end(), 0.0f);
            engine.run (rate, l, r);
            EXPECT_TRUE (allFinite (l) && allFinite (r)) << engine.name << " at " << rate;
            EXPECT_GT (windowDb (l, r, 0.5, 1.0, rate) - windowDb (l, r, 3.5, 4.0, rate), 20.0) << engine.name << " at " << rate;
        }

        // Springy reports the corner in Hz, the one-poles their tan() coefficient.
        const bool inHz = std::string (engine.name) == "Springy";
        const double at22 = engine.coefficient (22050.0);
        const double cap22 = 22050.0 * 0.43;
        EXPECT_NEAR (at22, inHz ? cap22 : std::tan (3.141592653589793 * cap22 / 22050.0), 1.0e-3 * at22) << engine.name;

        for (const double rate : { 44100.0, 96000.0 })
        {
            const double expected = inHz ? 16000.0 : std::tan (3.141592653589793 * 16000.0 / rate);
            EXPECT_NEAR (engine.coefficient (rate), expected, 1.0e-5 * expected) << engine.name << " at " << rate;
        }
    }
}
