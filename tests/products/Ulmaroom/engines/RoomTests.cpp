#include <gtest/gtest.h>
#include "EngineTestSupport.h"
#include "SK_RoomBReverb.h"
#include "SK_RoomReverb.h"

#include <cmath>
#include <memory>

using namespace ulmatest;

namespace
{
constexpr double fs = 44100.0;

// Both room engines set up as the dispatch does, seeded.
template <typename Reverb>
std::unique_ptr<Reverb> makeRoom (float size, float decayMs, float mod, float tone = 1.0f)
{
    auto r = std::make_unique<Reverb>();
    r->setRandomSeed (5);
    r->setSampleRate (fs);
    r->setInputGain (0.25f);
    r->setSize (size);
    r->setDecayTime (decayMs);
    r->setDamping (tone);
    r->setModulation (mod);
    r->setLowCut (20.0f);
    return r;
}

template <typename Reverb>
void run (Reverb& r, std::vector<float>& l, std::vector<float>& rr)
{
    for (size_t start = 0; start < l.size(); start += 512)
        r.process (l.data() + start, rr.data() + start, 1.0f, (int) std::min<size_t> (512, l.size() - start));
}

template <typename Reverb>
void settle (Reverb& r, double seconds)
{
    std::vector<float> l ((size_t) (seconds * fs), 0.0f), rr = l;
    run (r, l, rr);
}

// Time for the stereo energy decay curve to fall from -5 to -35 dB, doubled:
// the -60 dB time of the straight part of the decay. The output is band-passed
// to 30..200 Hz first: there the damping filters in the loops pass everything
// and the loop gains alone set the decay, and the tiny constant offset the
// input high-passes leave behind does not count.
double decayTimeMs (std::vector<float> l, std::vector<float> r)
{
    const double a = std::exp (-2.0 * 3.141592653589793 * 200.0 / fs);
    const double h = std::exp (-2.0 * 3.141592653589793 * 30.0 / fs);
    for (auto* x : { &l, &r })
    {
        double y1 = 0.0, y2 = 0.0, x1 = 0.0, z = 0.0;
        for (auto& v : *x)
        {
            y1 = (1.0 - a) * v + a * y1;
            y2 = (1.0 - a) * y1 + a * y2;
            z = y2 - x1 + h * z;
            x1 = y2;
            v = (float) z;
        }
    }

    std::vector<double> edc (l.size() + 1, 0.0);
    for (size_t i = l.size(); i-- > 0;)
        edc[i] = edc[i + 1] + (double) l[i] * l[i] + (double) r[i] * r[i];

    auto crossing = [&] (double db)
    {
        for (size_t i = 0; i < l.size(); ++i)
            if (10.0 * std::log10 (edc[i] / edc[0]) < db)
                return (double) i;
        return (double) l.size();
    };

    return 2.0 * (crossing (-35.0) - crossing (-5.0)) / fs * 1000.0;
}

template <typename Reverb>
double measureDecay (float size, float decayMs)
{
    auto r = makeRoom<Reverb> (size, decayMs, 0.0f);
    settle (*r, 0.5);
    std::vector<float> l ((size_t) (3.0 * decayMs * 0.001 * fs), 0.0f), rr = l;
    l[0] = rr[0] = 1.0f;
    run (*r, l, rr);
    return decayTimeMs (l, rr);
}
}

template <typename Reverb>
class RoomEngines : public ::testing::Test {};

using RoomTypes = ::testing::Types<SK_RoomReverb, SK_RoomBReverb>;
TYPED_TEST_SUITE (RoomEngines, RoomTypes);

TYPED_TEST (RoomEngines, LoopGainsGiveMinus60dBAfterDecayTimesSizeFactor)
{
    struct Case { float size; float factor; float decayMs; };
    constexpr Case cases[] { { 0.0f, 0.7f, 1000.0f }, { 1.0f, 1.0f, 1000.0f }, { 0.5f, 0.85f, 2500.0f }, { 0.0f, 0.7f, 0.1f } };

    for (const auto& c : cases)
    {
        auto r = makeRoom<TypeParam> (c.size, c.decayMs, 0.0f);
        EXPECT_FLOAT_EQ (r->sizeFactor, c.factor);
        EXPECT_EQ (r->getDecayTime(), c.decayMs);

        for (const auto& comb : r->combs)
        {
            if (c.decayMs < 1.0f)   // the bottom of the range: practically no feedback
            {
                EXPECT_LT (comb.feedbackGain, 1.0e-30f);
                continue;
            }

            const double passes = c.decayMs * c.factor * 0.001 * fs / comb.delaySamples;
            EXPECT_NEAR (20.0 * std::log10 ((double) comb.feedbackGain) * passes, -60.0, 0.01) << c.size;
        }
    }

    // Size 0: combs of 0.7 times their nominal lengths, the right ones 23 samples longer
    auto r = makeRoom<TypeParam> (0.0f, 1000.0f, 0.0f);
    EXPECT_EQ (r->combs[0].delaySamples, (int) (35.0 * 44.1));
    EXPECT_NEAR (r->combs[5].delaySamples, 54.6 * 44.1, 1.0);
    EXPECT_NEAR (r->combs[6].delaySamples - r->combs[0].delaySamples, 0.7 * 23.0, 1.0);
}

TYPED_TEST (RoomEngines, ImpulseDecaysBy60dBNearDecayTimesSizeFactor)
{
    struct Case { float size; float factor; };
    constexpr Case cases[] { { 0.0f, 0.7f }, { 1.0f, 1.0f } };
    constexpr float decayMs = 1500.0f;

    for (const auto& c : cases)
    {
        const double measured = measureDecay<TypeParam> (c.size, decayMs);
        EXPECT_NEAR (measured, decayMs * c.factor, decayMs * c.factor * 0.1) << "size " << c.size;
    }
}

TYPED_TEST (RoomEngines, ModZeroLeavesTheCombLengthsStill)
{
    auto r = makeRoom<TypeParam> (0.5f, 1000.0f, 0.0f);
    settle (*r, 0.5);

    std::vector<float> before;
    for (const auto& comb : r->combs)
        before.push_back (comb.line.smoothedDelay);

    auto l = noise ((size_t) (4 * fs), 9), rr = noise ((size_t) (4 * fs), 10);
    run (*r, l, rr);   // the LFOs run at 0.5 Hz: two new held values on the way

    for (size_t k = 0; k < r->combs.size(); ++k)
        EXPECT_NEAR (r->combs[k].line.smoothedDelay, before[k], 1.0e-3f) << k;

    // with modulation the lengths wander
    r->setModulation (1.0f);
    float largest = 0.0f;
    for (int block = 0; block < 40; ++block)
    {
        std::vector<float> a (4410, 0.0f), b (4410, 0.0f);
        run (*r, a, b);
        for (size_t k = 0; k < r->combs.size(); ++k)
            largest = std::max (largest, std::abs (r->combs[k].line.smoothedDelay - before[k]));
    }
    EXPECT_GT (largest, 2.0f);
    EXPECT_LT (largest, 0.5f * (float) fs * 0.001f + 1.5f);
}

TYPED_TEST (RoomEngines, OddPairsEnterTheRightSumNegated)
{
    auto r = makeRoom<TypeParam> (1.0f, 1000.0f, 0.0f);
    settle (*r, 1.0);

    std::vector<float> l ((size_t) fs, 0.0f), rr = l;
    l[0] = rr[0] = 1.0f;   // a mono impulse
    run (*r, l, rr);

    // first arrival of each comb one sample after its length
    for (int j : { 0, 2, 3 })
    {
        const auto left = l[(size_t) r->combs[(size_t) j].delaySamples + 1];
        const auto right = rr[(size_t) r->combs[(size_t) j + 6].delaySamples + 1];
        EXPECT_GT (left, 0.01f) << j;
        EXPECT_GT (std::abs (right), 0.5f * left) << j;
        EXPECT_EQ (right > 0.0f, j % 2 == 0) << j;
    }

    // a mono input gives different channels
    double diff = 0.0;
    for (size_t i = 0; i < l.size(); ++i)
        diff += std::abs (l[i] - rr[i]);
    EXPECT_GT (diff, 0.1 * std::sqrt (energy (l, 0, l.size()) * (double) l.size()));
}

TYPED_TEST (RoomEngines, FreezeHoldsTheTailForAMinuteWithTheInputMuted)
{
    auto r = makeRoom<TypeParam> (0.5f, 800.0f, 0.0f, 0.0f);   // short decay, most damping
    settle (*r, 0.5);

    auto l = noise ((size_t) (0.5 * fs), 31), rr = noise ((size_t) (0.5 * fs), 32);
    run (*r, l, rr);

    r->setFreeze (true);
    const size_t minute = (size_t) (60 * fs);
    auto inL = noise (minute, 33), inR = noise (minute, 34);   // loud input while frozen
    run (*r, inL, inR);

    // Unity gain and no damping: the tail holds. The read positions settle a
    // fraction of a sample off their whole lengths, so the interpolation takes
    // a little of the top end on every pass.
    const double early = rmsDb (inL, (size_t) fs, (size_t) (2 * fs));
    const double late = rmsDb (inL, minute - (size_t) fs, minute);
    EXPECT_GT (early, -40.0);
    EXPECT_LT (late, early + 0.5);
    EXPECT_GT (late, early - 12.0);
    EXPECT_GT (rmsDb (inR, minute - (size_t) fs, minute), early - 15.0);

    // ... while the low end, where the interpolation loses nothing, holds exactly
    auto lowBand = [] (std::vector<float> x, size_t from, size_t to)
    {
        double y = 0.0, e = 0.0;
        const double a = std::exp (-2.0 * 3.141592653589793 * 150.0 / fs);
        for (size_t i = 0; i < to; ++i)
        {
            y = (1.0 - a) * x[i] + a * y;
            if (i >= from) e += y * y;
        }
        return 10.0 * std::log10 (e / (double) (to - from));
    };
    EXPECT_NEAR (lowBand (inL, minute - (size_t) fs, minute), lowBand (inL, (size_t) fs, (size_t) (2 * fs)), 1.5);
    EXPECT_TRUE (allFinite (inL) && allFinite (inR));

    // released: the set gains return and the tail dies away
    r->setFreeze (false);
    std::vector<float> a ((size_t) (4 * fs), 0.0f), b = a;
    run (*r, a, b);
    EXPECT_LT (rmsDb (a, (size_t) (3 * fs), (size_t) (4 * fs)), early - 60.0);
}

TYPED_TEST (RoomEngines, ResetSilencesTheTail)
{
    auto r = makeRoom<TypeParam> (0.5f, 5000.0f, 0.5f);
    auto l = noise ((size_t) fs, 41), rr = noise ((size_t) fs, 42);
    run (*r, l, rr);

    r->reset();
    std::vector<float> a (4096, 0.0f), b = a;
    run (*r, a, b);
    EXPECT_LT (energy (a, 0, a.size()) + energy (b, 0, b.size()), 1.0e-12);
}

TEST (RoomBReverb, SingleBufferPathGivesTheRightOutputOfTheStereoPath)
{
    for (float wet : { 1.0f, 0.5f })
    {
        auto stereo = makeRoom<SK_RoomBReverb> (0.5f, 1200.0f, 0.7f);
        auto mono = makeRoom<SK_RoomBReverb> (0.5f, 1200.0f, 0.7f);

        auto l = noise ((size_t) fs, 51), r = l, m = l;
        stereo->process (l.data(), r.data(), wet, (int) l.size());
        mono->process (m.data(), nullptr, wet, (int) m.size());

        EXPECT_EQ (m, r) << wet;
        EXPECT_NE (m, l);
    }
}
