#include <gtest/gtest.h>
#include "EngineTestSupport.h"
#include "SK_BodeReverb.h"

#include <cmath>
#include <memory>

using namespace ulmatest;

namespace
{
constexpr double fs = 44100.0;

std::unique_ptr<SK_BodeReverb> makeBode (float decayMs, float freq, float bandMix, float shiftAmount = 0.34f)
{
    auto b = std::make_unique<SK_BodeReverb>();
    b->setRandomSeed (3);
    b->setSampleRate (fs);
    b->setDecayTime (decayMs);
    b->setInputGain (0.125f);
    b->setTone (16000.0f);
    b->setModulation (0.0f);
    b->setShiftFrequency (freq);
    b->setBandMix (bandMix);
    b->setShiftAmount (shiftAmount);
    return b;
}

double db (double v) { return 20.0 * std::log10 (v + 1.0e-12); }
}

// FREQ 0 disables the shifters: the shift amount then changes nothing.
TEST (Bode, FreqZeroDisablesTheShifters)
{
    auto with = makeBode (2000.0f, 0.0f, 0.5f, 0.34f);
    auto without = makeBode (2000.0f, 0.0f, 0.5f, 0.0f);
    for (const auto& s : with->shifters)
        EXPECT_FALSE (s.enabled);

    auto l1 = noise (44100, 1), r1 = noise (44100, 2);
    auto l2 = l1, r2 = r1;
    with->processBlock (l1.data(), r1.data(), 1.0f, (int) l1.size());
    without->processBlock (l2.data(), r2.data(), 1.0f, (int) l2.size());
    EXPECT_EQ (l1, l2);
    EXPECT_EQ (r1, r2);
}

// Band Mix picks the sideband added back on each pass, measured on a steady
// 1000 Hz sine with a 200 Hz shift: 0 the sum sideband (the shifter's sum is
// the one below, 800 Hz), 1 the difference sideband (1200 Hz), 0.5 both.
TEST (Bode, BandMixChoosesTheSideband)
{
    struct Case { float mix; double lowest, highest; };   // 800 Hz level minus 1200 Hz level
    for (const auto c : { Case { 0.0f, 15.0, 1.0e9 }, Case { 1.0f, -1.0e9, -15.0 }, Case { 0.5f, -4.0, 4.0 } })
    {
        auto b = makeBode (400.0f, 200.0f, c.mix);
        std::vector<float> l ((size_t) fs);
        for (size_t i = 0; i < l.size(); ++i)
            l[i] = 0.5f * (float) std::sin (2.0 * 3.141592653589793 * 1000.0 * (double) i / fs);
        auto r = l;
        b->processBlock (l.data(), r.data(), 1.0f, (int) l.size());

        const auto from = (size_t) (0.5 * fs), to = l.size();
        const double below = db (binMagnitude (l, from, to, 800.0, fs));
        const double above = db (binMagnitude (l, from, to, 1200.0, fs));
        EXPECT_GT (below - above, c.lowest) << c.mix;
        EXPECT_LT (below - above, c.highest) << c.mix;
    }
}

TEST (Bode, LineGainsAtTwentySeconds)
{
    auto b = makeBode (20000.0f, 0.0f, 1.0f);
    EXPECT_NEAR (b->lineGain[0], std::pow (10.0, -0.00795), 1.0e-6);
    EXPECT_NEAR (b->lineGain[7], std::pow (10.0, -0.01695), 1.0e-6);
    for (size_t i = 0; i < 8; ++i)
        EXPECT_NEAR (b->lineGain[i], std::pow (10.0, -3000.0 * SK_BodeReverb::lineSeconds[i] / 20000.0), 1.0e-6) << i;
}

// Each pass adds 0.17 of the chosen sidebands on top of what the line keeps,
// so frozen (gain 1, no damping) or at 20 s the shifted tail climbs. The loop
// holds it softly: over 60 s it stays finite and below the ceiling's reach,
// at shifts from barely-off-zero to 5 kHz and every band mix.
TEST (Bode, ShiftedTailStaysBoundedFrozenAndAtTwentySeconds)
{
    struct Case { float freq; float mix; bool frozen; };
    std::vector<Case> cases;
    for (const float freq : { 0.5f, 100.0f, 5000.0f })
        for (const float mix : { 0.0f, 0.5f, 1.0f })
            cases.push_back ({ freq, mix, true });
    for (const float mix : { 0.0f, 0.5f, 1.0f })
        cases.push_back ({ 100.0f, mix, false });

    for (const auto& c : cases)
    {
        auto b = makeBode (c.frozen ? 2000.0f : 20000.0f, c.freq, c.mix);
        auto l = noise ((size_t) fs, 11, 1.0f), r = noise ((size_t) fs, 12, 1.0f);
        b->processBlock (l.data(), r.data(), 1.0f, (int) l.size());
        b->setFreeze (c.frozen);

        float peak = 0.0f;
        bool finite = true;
        std::vector<float> bl (4410), br (4410);
        for (int block = 0; block < 600; ++block)
        {
            std::fill (bl.begin(), bl.end(), 0.0f);
            std::fill (br.begin(), br.end(), 0.0f);
            b->processBlock (bl.data(), br.data(), 1.0f, (int) bl.size());
            finite = finite && allFinite (bl) && allFinite (br);
            for (size_t i = 0; i < bl.size(); ++i)
                peak = std::max ({ peak, std::abs (bl[i]), std::abs (br[i]) });
        }

        EXPECT_TRUE (finite) << c.freq << " " << c.mix << " " << c.frozen;
        // lines held at twice the ceiling, mixed (at most sqrt 8 each) into four and a half taps
        EXPECT_LT (peak, 4.5f * std::sqrt (8.0f) * 2.0f * SK_BodeReverb::loopCeiling) << c.freq << " " << c.mix << " " << c.frozen;
        for (const float v : b->lineFeedback)
            EXPECT_LE (std::abs (v), 2.0f * SK_BodeReverb::loopCeiling) << c.freq << " " << c.mix;
    }
}

// At ordinary levels and decay times the ceiling never acts: the fed-back
// line values of a shifted tail stay below it throughout.
TEST (Bode, OrdinaryTailsNeverReachTheCeiling)
{
    auto b = makeBode (2000.0f, 100.0f, 0.5f);
    auto l = noise ((size_t) fs, 13, 1.0f), r = noise ((size_t) fs, 14, 1.0f);
    std::fill (l.begin() + 22050, l.end(), 0.0f);
    std::fill (r.begin() + 22050, r.end(), 0.0f);

    float highest = 0.0f;
    for (size_t i = 0; i < l.size(); ++i)
    {
        b->processSample (l.data(), r.data(), 1.0f, (int) i);
        for (const float v : b->lineFeedback)
            highest = std::max (highest, std::abs (v));
    }

    EXPECT_GT (highest, 0.01f);
    EXPECT_LT (highest, SK_BodeReverb::loopCeiling);
    EXPECT_TRUE (allFinite (l) && allFinite (r));
}

// A rate set-up keeps the shift in Hz: the sideband of a 1000 Hz sine with a
// 200 Hz shift sits at 800 Hz at 48 kHz too.
TEST (Bode, RateSetUpKeepsTheShiftInHertz)
{
    auto b = makeBode (400.0f, 200.0f, 0.0f);
    constexpr double rate = 48000.0;
    b->setSampleRate (rate);
    b->setDecayTime (400.0f);

    std::vector<float> l ((size_t) rate);
    for (size_t i = 0; i < l.size(); ++i)
        l[i] = 0.5f * (float) std::sin (2.0 * 3.141592653589793 * 1000.0 * (double) i / rate);
    auto r = l;
    b->processBlock (l.data(), r.data(), 1.0f, (int) l.size());

    const auto from = (size_t) (0.5 * rate), to = l.size();
    EXPECT_GT (db (binMagnitude (l, from, to, 800.0, rate)) - db (binMagnitude (l, from, to, 1200.0, rate)), 15.0);
    EXPECT_GT (db (binMagnitude (l, from, to, 800.0, rate)) - db (binMagnitude (l, from, to, 816.0, rate)), 15.0);
}
