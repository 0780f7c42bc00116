#include <gtest/gtest.h>
#include "EngineTestSupport.h"
#include "SK_FlowReverb.h"
#include "SK_ModulatedTank.h"
#include "SK_ShimmerReverb.h"

#include <cmath>
#include <memory>

using namespace ulmatest;

namespace
{
constexpr double fs = 44100.0;

std::unique_ptr<SK_FlowReverb> makeFlow (float bloom)
{
    auto f = std::make_unique<SK_FlowReverb>();
    f->setRandomSeed (8);
    f->setSampleRate (fs);
    f->setBloom (bloom);
    f->setModulation (0.5f);
    f->setTime (0.6f);
    f->setTone (8000.0f);
    f->setLowCut (40.0f);
    return f;
}

std::unique_ptr<SK_ShimmerReverb> makeShimmer (double rate, float time, float mod, float pitchA, float pitchB)
{
    auto s = std::make_unique<SK_ShimmerReverb>();
    s->setRandomSeed (2);
    s->setSampleRate (rate);
    s->setTime (time);
    s->setModulation (mod);
    s->setDiffusion (0.5f);
    s->setTone (16000.0f);
    s->setPitchA (pitchA);
    s->setPitchB (pitchB);
    return s;
}

std::vector<float> sineThenSilence (double rate, double hz, double seconds, double sineSeconds)
{
    std::vector<float> x ((size_t) (seconds * rate), 0.0f);
    for (size_t i = 0; i < (size_t) (sineSeconds * rate); ++i)
        x[i] = 0.3f * (float) std::sin (2.0 * 3.141592653589793 * hz * (double) i / rate);
    return x;
}

// Levels (dB) of the tail at the sine's frequency and an octave up.
struct Tail { double fundamental, octave; };

Tail tailOfSine (SK_ShimmerReverb& s, double rate)
{
    auto l = sineThenSilence (rate, 440.0, 1.5, 0.5), r = l;
    s.process (l.data(), r.data(), 1.0f, (int) l.size());
    const auto from = (size_t) (0.7 * rate), to = (size_t) (1.5 * rate);
    return { 20.0 * std::log10 (binMagnitude (l, from, to, 440.0, rate) + 1.0e-12),
             20.0 * std::log10 (binMagnitude (l, from, to, 880.0, rate) + 1.0e-12) };
}
}

// ---- Flow ---------------------------------------------------------------

// Bloom 0 leaves the chain out: the engine sounds exactly like its tank alone.
TEST (Flow, BloomZeroPassesTheInputThroughTheChainUnchanged)
{
    auto f = makeFlow (0.0f);
    SK_ModulatedTank tank;
    tank.setRandomSeed (8);
    tank.setSampleRate (fs);
    tank.setModulation (0.5f);
    tank.setTime (0.6f);
    tank.setTone (8000.0f);
    tank.setLowCut (40.0f);

    auto l1 = noise (20000, 1), r1 = noise (20000, 2);
    auto l2 = l1, r2 = r1;
    f->process (l1.data(), r1.data(), 1.0f, (int) l1.size());
    tank.process (l2.data(), r2.data(), 1.0f, (int) l2.size());
    EXPECT_EQ (l1, l2);
    EXPECT_EQ (r1, r2);

    // Bloom 1 does change it
    auto g = makeFlow (1.0f);
    auto l3 = noise (20000, 1), r3 = noise (20000, 2);
    g->process (l3.data(), r3.data(), 1.0f, (int) l3.size());
    EXPECT_NE (l3, l1);
}

TEST (Flow, WetZeroLeavesTheBlockUnchanged)
{
    auto f = makeFlow (1.0f);
    auto l = noise (5000, 3), r = noise (5000, 4);
    const auto inL = l, inR = r;
    f->process (l.data(), r.data(), 0.0f, (int) l.size());
    EXPECT_EQ (l, inL);
    EXPECT_EQ (r, inR);
}

// Blocks longer than the scratch buffers are worked in pieces: 8192 or 5000
// samples in one call give exactly what shorter calls give (and the address
// sanitizer build sees no access outside the member buffers).
TEST (Flow, LongBlocksAreProcessedInPieces)
{
    for (const int count : { 8192, 5000, 4096, 1 })
    {
        auto whole = makeFlow (0.7f);
        auto split = makeFlow (0.7f);
        auto l1 = noise ((size_t) count, 5), r1 = noise ((size_t) count, 6);
        auto l2 = l1, r2 = r1;

        whole->process (l1.data(), r1.data(), 1.0f, count);
        for (int start = 0; start < count; start += 1000)
            split->process (l2.data() + start, r2.data() + start, 1.0f, std::min (1000, count - start));

        EXPECT_EQ (l1, l2) << count;
        EXPECT_EQ (r1, r2) << count;
        EXPECT_TRUE (allFinite (l1) && allFinite (r1)) << count;
    }
}

// ---- Shimmer ------------------------------------------------------------

// Pitch A at +12 puts an octave above a sine into its tail; with both pitches
// and Mod at 0 there is none.
TEST (Shimmer, PitchAOctaveUpIsHeardInTheTailOfASine)
{
    auto shifted = makeShimmer (fs, 0.5f, 0.0f, 12.0f, 0.0f);
    auto plain = makeShimmer (fs, 0.5f, 0.0f, 0.0f, 0.0f);
    const auto up = tailOfSine (*shifted, fs);
    const auto flat = tailOfSine (*plain, fs);

    // each pass puts a quarter of the loop through pair A: about 16 dB below
    // the fundamental, against more than 30 dB without a pitch
    EXPECT_GT (up.octave, up.fundamental - 22.0);
    EXPECT_GT (up.octave, flat.octave + 12.0);
    EXPECT_LT (flat.octave, flat.fundamental - 30.0);
}

// Both pitches at 0 with Mod 0 fade both pitch pairs out of the loop over
// about 10 ms; a pitch or any Mod brings them back.
TEST (Shimmer, PitchesAndModAtZeroFadeBothPairsOut)
{
    auto s = makeShimmer (fs, 0.5f, 0.0f, 12.0f, -12.0f);
    std::vector<float> l (4410, 0.0f), r (4410, 0.0f);
    s->process (l.data(), r.data(), 1.0f, (int) l.size());
    EXPECT_GT (s->feedA.value, 0.99f);
    EXPECT_GT (s->feedB.value, 0.99f);

    s->setPitchA (0.0f);
    s->setPitchB (0.0f);
    s->process (l.data(), r.data(), 1.0f, (int) l.size());
    EXPECT_LT (s->feedA.value, 1.0e-6f);
    EXPECT_LT (s->feedB.value, 1.0e-6f);

    // heard: no octave in the tail of a sine any more
    const auto tail = tailOfSine (*s, fs);
    EXPECT_LT (tail.octave, tail.fundamental - 30.0);

    s->setModulation (0.01f);
    s->process (l.data(), r.data(), 1.0f, (int) l.size());
    EXPECT_GT (s->feedA.value, 0.99f);
    EXPECT_GT (s->feedB.value, 0.99f);
}

// Time 0 is a loop gain of 0.49 (0.5 * 0.98): the tail falls at the rate of
// 0.49 per pass of the 280 ms loop, and Time 0.5 (0.735) lasts longer.
TEST (Shimmer, TimeZeroGivesLoopGainPointFourNine)
{
    auto slope = [] (float time)
    {
        auto s = makeShimmer (fs, time, 0.0f, 0.0f, 0.0f);
        auto l = noise ((size_t) (6.0 * fs), 7, 0.3f), r = noise ((size_t) (6.0 * fs), 8, 0.3f);
        std::fill (l.begin() + (std::ptrdiff_t) (0.5 * fs), l.end(), 0.0f);
        std::fill (r.begin() + (std::ptrdiff_t) (0.5 * fs), r.end(), 0.0f);
        s->process (l.data(), r.data(), 1.0f, (int) l.size());
        const double a = rmsDb (l, (size_t) (1.5 * fs), (size_t) (2.0 * fs));
        const double b = rmsDb (l, (size_t) (3.5 * fs), (size_t) (4.0 * fs));
        return (b - a) / 2.0;   // dB per second
    };

    const double expected = 20.0 * std::log10 (0.49) / (SK_ShimmerReverb::loopMs * 0.001);
    EXPECT_NEAR (slope (0.0f), expected, 0.2 * std::abs (expected));
    EXPECT_GT (slope (0.5f), 0.5 * expected);
}

// A rate set-up (an HQ toggle) keeps the stored pitches on the shifters: the
// dispatch re-applies an unchanged pitch, which pushes nothing, and the
// octave is still there.
TEST (Shimmer, ShiftIsStillHeardAfterARateSetUp)
{
    for (const double rate : { 88200.0, 44100.0 })
    {
        auto s = makeShimmer (fs, 0.5f, 0.0f, 12.0f, 0.0f);
        s->setSampleRate (rate);
        s->setTime (0.5f);
        s->setModulation (0.0f);
        s->setPitchA (12.0f);
        s->setPitchB (0.0f);

        const auto tail = tailOfSine (*s, rate);
        EXPECT_GT (tail.octave, tail.fundamental - 22.0) << rate;
    }
}

// Freeze: the input fades out and the loop runs at gain 1 without damping.
TEST (Shimmer, FreezeHoldsTheTail)
{
    auto s = makeShimmer (fs, 0.3f, 0.0f, 0.0f, 0.0f);
    auto l = noise ((size_t) (0.5 * fs), 9, 0.3f), r = noise ((size_t) (0.5 * fs), 10, 0.3f);
    s->process (l.data(), r.data(), 1.0f, (int) l.size());
    s->setFreeze (true);
    std::vector<float> tl ((size_t) (5.0 * fs), 0.0f), tr = tl;
    s->process (tl.data(), tr.data(), 1.0f, (int) tl.size());
    EXPECT_LT (std::abs (rmsDb (tl, (size_t) (0.5 * fs), (size_t) fs) - rmsDb (tl, (size_t) (4.5 * fs), (size_t) (5.0 * fs))), 6.0);
}
