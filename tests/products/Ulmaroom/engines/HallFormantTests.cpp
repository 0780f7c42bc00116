/*
 * Runs noise, impulses and silence through the hall and formant reverbs in place, then measures
 * energy and level over time windows, compares samples exactly or reads the engines' public state.
 * Factories with a fixed seed build the engines, so two made with equal arguments can be compared
 * bit for bit. State carries over between calls: several tests first fill or settle an engine,
 * then switch freeze or change the input and look at what remains.
 */
#include <gtest/gtest.h>
#include "EngineTestSupport.h"
#include "SK_FormantReverb.h"
#include "SK_HallReverb.h"
#include "SK_StereoDiffuser.h"

#include <cmath>
#include <memory>

using namespace ulmatest;

namespace
{
constexpr double fs = 44100.0;

std::unique_ptr<SK_HallReverb> makeHall (float tone = 16000.0f, float mod = 0.0f)
{
    auto h = std::make_unique<SK_HallReverb>();
    h->setRandomSeed (8);
    h->setSampleRate (fs);
    h->setInputGain (0.25f);
    h->setTone (tone);
    h->setMidGain (0.0f);
    h->setModulation (mod);
    h->setLowCut (20.0f);
    return h;
}

// Replaces both buffers with the hall's output in calls of up to 512 samples; one second is 86
// full calls and a last one of 68. Only l sets the length, so r must not be shorter.
void runHall (SK_HallReverb& h, std::vector<float>& l, std::vector<float>& r, float loopGain)
{
    for (size_t start = 0; start < l.size(); start += 512)
        h.process (l.data() + start, r.data() + start, loopGain, 1.0f, (int) std::min<size_t> (512, l.size() - start));
}

// Output of a hall fed a short burst after settling, over `seconds`.
std::vector<float> hallTail (SK_HallReverb& h, float loopGain, double seconds)
{
    // One second of silence at the same loop gain lets smoothed settings arrive first, so their
    // ramps do not colour the measured tail.
    std::vector<float> z ((size_t) fs, 0.0f), zr = z;
    runHall (h, z, zr, loopGain);

    // The burst is 2205 samples, equal in both channels; resize pads with zeros, or cuts the burst
    // if seconds is below 0.05.
    auto l = noise ((size_t) (0.05 * fs), 61, 0.5f);
    l.resize ((size_t) (seconds * fs), 0.0f);
    auto r = l;
    runHall (h, l, r, loopGain);
    return l;
}
}

// An impulse tells the two cases apart: without feedback the sound leaves after one trip, while at
// 0.5 it still recirculates a second later.
TEST (HallReverb, TimeZeroGivesOnePassThroughEachSegment)
{
    struct Case { float loopGain; bool ringing; };
    constexpr Case cases[] { { 0.0f, false }, { 0.5f, true } };

    for (const auto& c : cases)
    {
        auto h = makeHall();
        std::vector<float> z ((size_t) fs, 0.0f), zr = z;
        runHall (*h, z, zr, c.loopGain);

        std::vector<float> l ((size_t) (2 * fs), 0.0f), r = l;
        l[0] = 0.5f;
        runHall (*h, l, r, c.loopGain);

        // nothing before the shortest segment delay (64 ms)
        EXPECT_EQ (energy (l, 0, (size_t) (0.060 * fs)), 0.0);
        const double early = energy (l, 0, (size_t) (0.5 * fs));
        const double late = energy (l, (size_t) fs, (size_t) (1.5 * fs));
        EXPECT_GT (early, 1.0e-6);

        // Both windows last half a second, so their energies compare directly: a millionth of the
        // early energy reads -60 dB. The tiny offset keeps the logarithm finite when the late
        // window is exactly zero.
        const double ratio = 10.0 * std::log10 (late / early + 1.0e-300);
        if (c.ringing)
            EXPECT_GT (ratio, -50.0);
        else
            EXPECT_LT (ratio, -75.0);   // only the all-passes' own short ring
    }
}

TEST (HallReverb, UnityLoopGainDecaysOnlyThroughTheBandLimit)
{
    double drops[2] {};
    int n = 0;

    for (float tone : { 16000.0f, 1500.0f })
    {
        auto h = makeHall (tone);
        const auto tail = hallTail (*h, 1.0f, 8.0);
        ASSERT_TRUE (allFinite (tail));

        // The burst ended at 0.05 s, so both windows hold only the tail, and a - b is its loss
        // over 6 s.
        const double a = rmsDb (tail, (size_t) (1 * fs), (size_t) (2 * fs));
        const double b = rmsDb (tail, (size_t) (7 * fs), (size_t) (8 * fs));
        EXPECT_LT (b, a + 0.5) << tone;          // never grows
        EXPECT_GT (a, -80.0) << tone;
        drops[n++] = a - b;
    }

    EXPECT_GT (drops[1], drops[0] + 3.0);        // a narrower band loses more per pass
    EXPECT_LT (drops[0], 30.0);                  // wide open the ring barely decays
}

TEST (HallReverb, FreezeHoldsTheTailAndMutesTheInput)
{
    auto h = makeHall (16000.0f);
    auto tail = hallTail (*h, 0.3f, 0.2);   // a short loop gain: unfrozen it dies fast

    h->setFreeze (true);
    // Loud noise keeps arriving while frozen. If it reached the ring the level would climb, which
    // the early + 0.5 dB bound catches; a slow loss of up to 20 dB is accepted.
    auto l = noise ((size_t) (10 * fs), 62), r = noise ((size_t) (10 * fs), 63);
    runHall (*h, l, r, 0.3f);
    ASSERT_TRUE (allFinite (l) && allFinite (r));

    const double early = rmsDb (l, (size_t) (0.5 * fs), (size_t) (1.5 * fs));
    const double late = rmsDb (l, (size_t) (9 * fs), (size_t) (10 * fs));
    EXPECT_GT (early, -70.0);
    EXPECT_GT (late, early - 20.0);
    EXPECT_LT (late, early + 0.5);

    // with freeze released the 0.3 loop gain empties the ring within a second
    h->setFreeze (false);
    std::vector<float> a ((size_t) (2 * fs), 0.0f), b = a;
    runHall (*h, a, b, 0.3f);
    EXPECT_LT (rmsDb (a, (size_t) (1.5 * fs), (size_t) (2 * fs)), late - 60.0);
}

TEST (HallReverb, DecayConversionsAndRateSetUp)
{
    // A round trip: the gain computed for a decay time goes in through process, and
    // decayTimeForGain reads it back from the hall, so process must run first. The tolerance is
    // 0.1 percent, or 0.5 ms at 500 ms.
    for (float ms : { 500.0f, 3000.0f })
    {
        auto h = makeHall();
        std::vector<float> l (16, 0.0f), r = l;
        h->process (l.data(), r.data(), SK_HallReverb::decayGainForTime (ms), 1.0f, 16);
        EXPECT_NEAR (h->decayTimeForGain(), ms, ms * 1.0e-3f);
    }

    auto h = makeHall();
    std::vector<float> l (16, 0.0f), r = l;
    h->process (l.data(), r.data(), 1.0f, 1.0f, 16);
    EXPECT_TRUE (std::isinf (h->decayTimeForGain()));

    // The rate change must rescale delays laid out for 44100 Hz: 3.39 ms at 96 samples per ms is
    // 325.44, cut to 325, and 9600 samples are 100 ms.
    h->setSampleRate (96000.0);
    EXPECT_EQ (h->inputSamples[0], (int) (3.39 * 96.0));
    EXPECT_EQ (h->inputAllpasses[3].length, h->inputSamples[3]);
    EXPECT_EQ (h->lines[3].size, 9600);
    EXPECT_EQ (h->freeze.target, 0.0f);
}

namespace
{
std::unique_ptr<SK_FormantReverb> makeFormant (float vowel = 0.25f, float peak = 0.5f, float mod = 0.0f, float diffusion = 0.5f)
{
    auto f = std::make_unique<SK_FormantReverb>();
    f->setRandomSeed (9);
    f->setSampleRate (fs);
    f->setVowel (vowel);
    f->setPeak (peak);
    f->setDiffusion (diffusion);
    f->setTime (0.5f);
    f->setTone (8000.0f);
    f->setModulation (mod);
    return f;
}
}

TEST (FormantReverb, VowelPositionsMorphThroughTheTable)
{
    struct Case { float x; float f1, f2, f3, g1, g2, g3; };
    constexpr Case cases[] {
        { 0.0f, 730.0f, 1100.0f, 2450.0f, 0.0f, -6.0f, -12.0f },
        { 0.25f, 400.0f, 1700.0f, 2300.0f, 0.0f, -9.0f, -8.0f },   // end of the first segment
        { 0.375f, 319.0f, 1720.5f, 2375.0f, 0.0f, -14.5f, -12.0f },
        { 1.0f, 440.0f, 1000.0f, 2250.0f, 0.0f, -12.0f, -29.0f },
    };

    for (const auto& c : cases)
    {
        SK_FormantReverb f;
        f.setVowel (c.x);
        EXPECT_FLOAT_EQ (f.frequency[0], c.f1) << c.x;
        EXPECT_FLOAT_EQ (f.frequency[1], c.f2) << c.x;
        EXPECT_FLOAT_EQ (f.frequency[2], c.f3) << c.x;
        EXPECT_FLOAT_EQ (f.gainDb[0], c.g1) << c.x;
        EXPECT_FLOAT_EQ (f.gainDb[1], c.g2) << c.x;
        EXPECT_FLOAT_EQ (f.gainDb[2], c.g3) << c.x;
    }

    // outside the table nothing changes
    SK_FormantReverb f;
    // Starting at 0.375 tells ignoring from clamping: a clamp would move the first centre to 730
    // for -0.1 or to 440 for 1.5, while an ignored value leaves 319.
    f.setVowel (0.375f);
    for (float x : { -0.1f, 1.5f, std::numeric_limits<float>::quiet_NaN() })
    {
        f.setVowel (x);
        EXPECT_FLOAT_EQ (f.frequency[0], 319.0f);
    }
}

TEST (FormantReverb, PeakSetsTheBandQ)
{
    struct Case { float x; float q; };
    constexpr Case cases[] { { 0.0f, 0.70709997f }, { 1.0f, 4.7071f } };

    for (const auto& c : cases)
    {
        auto f = makeFormant (0.0f, c.x);
        for (int n = 0; n < 3; ++n)
        {
            EXPECT_FLOAT_EQ ((float) f->bandA[(size_t) n].q, c.q);
            EXPECT_FLOAT_EQ ((float) f->bandB[(size_t) n].q, c.q);
            EXPECT_EQ (f->bandA[(size_t) n].type, SK_BiquadFilter::bandpass);
            // The filter holds its centre as a fraction of the sample rate, so multiplying by fs
            // gives Hz.
            EXPECT_NEAR (f->bandA[(size_t) n].frequency * fs, f->frequency[(size_t) n], 1.0e-3);
        }
    }
}

TEST (FormantReverb, ModulationSwingsTheCentresByHalfEachWay)
{
    struct Case { float mod; float low, high; };
    constexpr Case cases[] { { 0.0f, 1.0f, 1.0f }, { 1.0f, 0.5f, 1.5f } };

    for (const auto& c : cases)
    {
        auto f = makeFormant (0.0f, 0.5f, c.mod);
        // Mod also speeds up the LFO: 0.1 Hz at 0, a period of 10 s, and 0.2 Hz at 1, a period of
        // 5 s.
        EXPECT_FLOAT_EQ (f->lfo.frequency, 0.1f + 0.1f * c.mod);

        float lo[3] { 1.0e9f, 1.0e9f, 1.0e9f }, hi[3] {};
        std::vector<float> l (441, 0.0f), r = l;

        for (int block = 0; block < 1200; ++block)   // 12 s: more than one period
        {
            f->process (l.data(), r.data(), 1.0f, (int) l.size());
            for (int n = 0; n < 3; ++n)
            {
                const float centre = (float) (f->bandA[(size_t) n].frequency * fs);
                lo[n] = std::min (lo[n], centre);
                hi[n] = std::max (hi[n], centre);
            }
        }

        for (int n = 0; n < 3; ++n)
        {
            // Dividing by the unmodulated centre leaves the swing alone: at Mod 1 a centre of 730
            // Hz must reach about 365 and 1095.
            EXPECT_NEAR (lo[n] / f->frequency[(size_t) n], c.low, 0.01f) << n;
            EXPECT_NEAR (hi[n] / f->frequency[(size_t) n], c.high, 0.01f) << n;
        }
    }
}

TEST (FormantReverb, WetZeroReturnsTheDiffusedInput)
{
    auto f = makeFormant (0.3f, 0.7f, 0.5f, 0.6f);
    SK_StereoDiffuser reference;
    reference.setSampleRate (fs);

    auto l = noise (10000, 71), r = noise (10000, 72);
    auto refL = l, refR = r;
    f->process (l.data(), r.data(), 0.0f, (int) l.size());
    // Uses 0.6, the diffusion given to the engine above. Exact equality means the diffuser still
    // runs at wet 0 and the wet path adds nothing.
    reference.process (refL.data(), refR.data(), 0.6f, (int) refL.size());

    EXPECT_EQ (l, refL);
    EXPECT_EQ (r, refR);
}

TEST (FormantReverb, FreezeFadesTheBankInputAndTheHallHoldsItsTail)
{
    auto f = makeFormant (0.5f, 1.0f, 0.0f, 0.0f);
    auto l = noise ((size_t) fs, 73), r = noise ((size_t) fs, 74);
    f->process (l.data(), r.data(), 1.0f, (int) l.size());

    // Sums the filter memories of bandB. They die away once its input stops, so they show whether
    // sound still enters, whatever the hall is putting out.
    auto bankLevel = [&f]
    {
        double s = 0.0;
        for (int n = 0; n < 3; ++n)
            s += std::abs (f->bandB[(size_t) n].z1) + std::abs (f->bandB[(size_t) n].z2);
        return s;
    };
    // Shows the bank was ringing before the freeze; otherwise the near-zero check further down
    // would prove nothing.
    EXPECT_GT (bankLevel(), 1.0e-3);

    f->setFreeze (true);
    EXPECT_EQ (f->hall.freeze.target, 1.0f);

    // loud input keeps coming; within 0.2 s the band-passes have rung out
    auto l2 = noise ((size_t) (0.2 * fs), 75), r2 = noise ((size_t) (0.2 * fs), 76);
    f->process (l2.data(), r2.data(), 1.0f, (int) l2.size());
    EXPECT_LT (bankLevel(), 1.0e-6);
    EXPECT_GT (f->freeze.value, 0.999f);

    auto l3 = noise ((size_t) (5 * fs), 77), r3 = noise ((size_t) (5 * fs), 78);
    f->process (l3.data(), r3.data(), 1.0f, (int) l3.size());
    EXPECT_GT (rmsDb (l3, (size_t) (4 * fs), (size_t) (5 * fs)), rmsDb (l2, (size_t) (0.1 * fs), (size_t) (0.2 * fs)) - 20.0);
}

TEST (FormantReverb, LongBlocksAreProcessedInPiecesWithTheSameResult)
{
    // one call of 8192 or 10000 samples equals the same audio in small calls
    for (int count : { 8192, 10000 })
    {
        // Modulation is on, so splitting the audio must not shift the LFO by a sample. Calls of
        // 300 divide neither length: the last ones are 92 and 100 samples.
        auto whole = makeFormant (0.6f, 0.8f, 0.7f, 0.4f);
        auto pieces = makeFormant (0.6f, 0.8f, 0.7f, 0.4f);

        auto l = noise ((size_t) count, 81), r = noise ((size_t) count, 82);
        auto pl = l, pr = r;
        whole->process (l.data(), r.data(), 1.0f, count);

        for (int start = 0; start < count; start += 300)
            pieces->process (pl.data() + start, pr.data() + start, 1.0f, std::min (300, count - start));

        EXPECT_TRUE (allFinite (l));
        EXPECT_EQ (l, pl) << count;
        EXPECT_EQ (r, pr) << count;
        EXPECT_GT (energy (l, (size_t) count / 2, (size_t) count), 0.0);
    }
}

TEST (HallReverb, FastFiltersGiveTheSameBitsForAnyCallLengths)
{
    // short calls go through the ring in shorter pieces; a freeze on and off
    // and a moving modulation run through both
    const std::vector<int> callLengths { 64, 1, 5, 16, 31, 32, 33, 63, 64, 65, 100, 127, 128, 129, 200, 17, 48, 64, 512, 3 };
    constexpr int count = 12000;

    for (float mod : { 0.0f, 0.8f })
    {
        auto whole = makeHall (9000.0f, mod);
        auto pieces = makeHall (9000.0f, mod);
        // Both halls use the fast filters: the test compares call lengths with each other, not the
        // fast filters with the plain ones.
        whole->fastFilters = pieces->fastFilters = true;

        auto l = noise ((size_t) count, 91), r = noise ((size_t) count, 92);
        auto pl = l, pr = r;

        auto run = [] (SK_HallReverb& h, float* left, float* right, int n, int at)
        {
            h.setFreeze (at >= 4000 && at < 7000);
            h.process (left, right, 0.9f, 0.7f, n);
        };

        // the whole run in calls of 1000, the freeze switched on their bounds
        for (int start = 0; start < count; start += 1000)
            run (*whole, l.data() + start, r.data() + start, 1000, start);

        for (int start = 0, c = 0; start < count; ++c)
        {
            int n = std::min (callLengths[(size_t) c % callLengths.size()], count - start);
            // Stops at the next multiple of 1000 so that no call straddles a freeze switch. At
            // start 858 the next length is 200, but only 142 samples are taken.
            n = std::min (n, 1000 - start % 1000);
            // Passes the start of the enclosing 1000 samples, so short calls see the same freeze
            // state as the long one: 4999 becomes 4000, frozen.
            run (*pieces, pl.data() + start, pr.data() + start, n, start - start % 1000);
            start += n;
        }

        EXPECT_TRUE (allFinite (l));
        EXPECT_EQ (l, pl) << mod;
        EXPECT_EQ (r, pr) << mod;
        EXPECT_GT (energy (l, (size_t) count / 2, (size_t) count), 0.0);
    }
}
