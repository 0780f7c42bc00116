/*
 * Checks the diffusers, the modulated tank and the Hadamard transform against properties that can
 * be worked out by hand: energy kept by all-passes, prime delay tables, a frozen tail that holds
 * its level, and small integer transforms. Signals are processed in place, so a test that needs
 * its input afterwards keeps a copy. Several tests also read the engines' buffers and lengths
 * directly, since the output alone does not show which bank was fed or cleared.
 */
#include <gtest/gtest.h>
#include "EngineTestSupport.h"
#include "SK_AllpassChain.h"
#include "SK_HadamardMixer.h"
#include "SK_ModulatedTank.h"
#include "SK_StereoDiffuser.h"
#include "SK_VariableDiffuser.h"

#include <memory>

using namespace ulmatest;

// At amount 0 the output must equal the input exactly, yet every stage of both banks must have
// taken in signal, so that raising the amount later does not start from empty buffers.
TEST (StereoDiffuser, AmountZeroLeavesTheSignalButFeedsTheBuffers)
{
    SK_StereoDiffuser d;
    d.setSampleRate (48000.0);
    // 960 samples at 48 kHz are 20 ms.
    EXPECT_EQ (d.leftStages[0].length, 960);

    auto left = noise (2048, 1), right = noise (2048, 2);
    const auto inL = left, inR = right;
    d.process (left.data(), right.data(), 0.0f, 2048);
    EXPECT_EQ (left, inL);
    EXPECT_EQ (right, inR);

    for (const auto* bank : { &d.leftStages, &d.rightStages })
        for (const auto& stage : *bank)
            EXPECT_GT (energy (stage.buffer, 0, stage.buffer.size()), 0.0);
}

TEST (StereoDiffuser, AmountAboveOneActsAsOne)
{
    const auto inL = noise (4096, 3), inR = noise (4096, 4);

    // No rate is set here or on the instances below, so they all run at the same default and their
    // outputs can be compared exactly.
    SK_StereoDiffuser reference;
    auto refL = inL, refR = inR;
    reference.process (refL.data(), refR.data(), 1.0f, 4096);
    // Without this the comparisons below would also pass for a diffuser that does nothing.
    EXPECT_NE (refL, inL);

    for (float amount : { 1.5f, 100.0f, std::numeric_limits<float>::infinity() })
    {
        SK_StereoDiffuser d;
        auto l = inL, r = inR;
        d.process (l.data(), r.data(), amount, 4096);
        EXPECT_EQ (l, refL) << amount;
        EXPECT_EQ (r, refR) << amount;
    }

    // a negative or NaN amount acts as 0
    for (float amount : { -1.0f, std::numeric_limits<float>::quiet_NaN() })
    {
        // A new instance for each amount, because buffers filled by the previous run would change
        // the output. A NaN that reached the samples would fail the comparison, as NaN never
        // equals itself.
        SK_StereoDiffuser d;
        auto l = inL, r = inR;
        d.process (l.data(), r.data(), amount, 4096);
        EXPECT_EQ (l, inL) << amount;
    }
}

// Uses a unit impulse, whose energy is 1. The tolerance of 0.001 leaves room for the part of the
// tail that has not come out after 8192 samples, and the first sample must be below 0.5 so that a
// plain pass-through, which also keeps the energy, does not pass.
TEST (StereoDiffuser, DiffusionKeepsTheEnergyAndClearEmptiesIt)
{
    SK_StereoDiffuser d;
    std::vector<float> l (8192, 0.0f), r (8192, 0.0f);
    l[0] = r[0] = 1.0f;
    d.process (l.data(), r.data(), 1.0f, 8192);
    EXPECT_NEAR (energy (l, 0, l.size()), 1.0, 1.0e-3);   // all-passes: energy kept, spread in time
    EXPECT_NEAR (energy (r, 0, r.size()), 1.0, 1.0e-3);
    EXPECT_LT (std::abs (l[0]), 0.5f);

    d.clear();
    for (const auto& stage : d.leftStages)
        EXPECT_EQ (energy (stage.buffer, 0, stage.buffer.size()), 0.0);
}

// The expected lengths are for the default 44.1 kHz: 2 ms is 88.2 samples, whole part 88, next
// prime 89; 17 ms is 749.7, whole part 749, next prime 751.
TEST (VariableDiffuser, PrimeRoundingTakesTheNextPrimeAboveTheWholePart)
{
    SK_VariableDiffuser d;
    d.setDelayTimes (2.0f, 5.0f, 11.0f, 17.0f, true);
    constexpr float expected[] { 89.0f, 223.0f, 487.0f, 751.0f };

    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ (d.lengthsA[(size_t) k], expected[k]);
        EXPECT_EQ (d.lengthsB[(size_t) k], expected[k]);
    }

    // With rounding off the fraction stays in the length: 5 ms is 220.5 samples.
    d.setDelayTimes (2.0f, 5.0f, 11.0f, 17.0f, false);
    EXPECT_NEAR (d.lengthsA[0], 88.2f, 1.0e-4f);
    EXPECT_NEAR (d.lengthsB[1], 220.5f, 1.0e-4f);

    struct Case { int n; int prime; };
    // The result is strictly above n, so a prime is not returned for itself: 2 gives 3 and 89
    // gives 97. Zero and negative values give 1, which is not a prime but is still a usable delay.
    constexpr Case primes[] { { -5, 1 }, { 0, 1 }, { 1, 2 }, { 2, 3 }, { 3, 5 }, { 7, 11 }, { 88, 89 }, { 89, 97 }, { 220, 223 } };
    for (const auto& c : primes)
        EXPECT_EQ (SK_VariableDiffuser::nextPrimeAbove (c.n), c.prime) << c.n;
}

TEST (VariableDiffuser, BanksAreSeparateAndAmountBlends)
{
    SK_VariableDiffuser d;
    d.setDelayTimes (1.0f, 2.0f, 3.0f, 4.0f, false);
    d.setCoefficients (0.5f, 0.5f, 0.5f, 0.5f);

    EXPECT_FLOAT_EQ (d.processLeft (0.25f, 0.0f), 0.25f);   // amount 0: the input
    // bank B was fed, bank A not
    EXPECT_GT (energy (d.bankB[0].buffer, 0, d.bankB[0].buffer.size()), 0.0);
    // Has to be checked before processRight is called, as a later call could put signal into this
    // bank.
    EXPECT_EQ (energy (d.bankA[0].buffer, 0, d.bankA[0].buffer.size()), 0.0);

    // four all-passes with a direct path of 0.5 each: 0.5^4 of an impulse at once
    EXPECT_FLOAT_EQ (d.processRight (1.0f, 1.0f), 0.0625f);
}

// In these tables the first length is the second prime above 5 ms for A and above 6 ms for B, and
// the rest step down prime by prime. At 8 kHz, 5 ms is 40 samples, then 41, 43; 6 ms is 48, then
// 53, 59.
TEST (AllpassChain, PrimeLengthsDescendFromAroundFiveAndSixMilliseconds)
{
    auto chain = std::make_unique<SK_AllpassChain>();

    const std::array<int, 25> a441 { 227, 223, 211, 199, 197, 193, 191, 181, 179, 173, 167, 163, 157, 151, 149, 139, 137, 131, 127, 113, 109, 107, 103, 101, 97 };
    const std::array<int, 25> b441 { 271, 269, 263, 257, 251, 241, 239, 233, 229, 227, 223, 211, 199, 197, 193, 191, 181, 179, 173, 167, 163, 157, 151, 149, 139 };
    // Only 14 primes lie from 43 down to 2, so the remaining 11 stages get a length of 1 rather
    // than 0. The B table runs out after 17 primes and ends in 8 ones.
    const std::array<int, 25> a8k { 43, 41, 37, 31, 29, 23, 19, 17, 13, 11, 7, 5, 3, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1 };
    const std::array<int, 25> b8k { 59, 53, 47, 43, 41, 37, 31, 29, 23, 19, 17, 13, 11, 7, 5, 3, 2, 1, 1, 1, 1, 1, 1, 1, 1 };

    struct Case { double fs; const std::array<int, 25>* a; const std::array<int, 25>* b; };
    const Case cases[] { { 44100.0, &a441, &b441 }, { 8000.0, &a8k, &b8k } };

    for (const auto& c : cases)
    {
        // The same chain is given one rate after another, so lengths left over from the previous
        // rate would show up here.
        chain->setSampleRate (c.fs);
        EXPECT_EQ (chain->lengthsA, *c.a) << c.fs;
        EXPECT_EQ (chain->lengthsB, *c.b) << c.fs;
        EXPECT_EQ (chain->stagesA[0].length, (int) (c.fs * 0.01));
    }

    chain->setSampleRate (48000.0);
    EXPECT_EQ (chain->lengthsA[0], 251);
    EXPECT_EQ (chain->lengthsA[3], 233);
    EXPECT_EQ (chain->lengthsB[0], 307);
    EXPECT_EQ (chain->lengthsB[3], 281);
}

// The right input carries a spike of 3, whose energy is 9. An output energy of 1 on two identical
// channels therefore shows that only the left impulse went through.
TEST (AllpassChain, OnlyTheLeftInputRunsAndFeedsBothChannels)
{
    auto chain = std::make_unique<SK_AllpassChain>();
    std::vector<float> l (44100, 0.0f), r (44100, 0.0f);
    l[0] = 1.0f;
    r[5] = 3.0f;   // ignored at amount 1
    chain->process (l.data(), r.data(), 1.0f, (int) l.size());

    EXPECT_EQ (l, r);
    EXPECT_NEAR (energy (l, 0, l.size()), 1.0, 1.0e-3);
}

TEST (ModulatedTank, FrozenTankHoldsItsTailMutesTheInputAndBypassesTheTone)
{
    constexpr double fs = 44100.0;
    auto tank = std::make_unique<SK_ModulatedTank>();
    tank->setRandomSeed (7);
    tank->setSampleRate (fs);
    tank->setTime (0.2f);
    tank->setModulation (0.0f);
    tank->setTone (2000.0f);
    tank->setLowCut (20.0f);

    // A tenth of a second of noise, then silence up to one second: the tank is already ringing out
    // when it is frozen.
    auto burst = noise (4410, 11, 0.3f);
    burst.resize ((size_t) fs, 0.0f);
    auto r = burst;
    tank->process (burst.data(), r.data(), 1.0f, (int) burst.size());

    tank->setFreeze (true);
    std::vector<float> l (64, 0.0f), rr (64, 0.0f);
    // The freeze value glides to its target, so 64 silent samples let it pass 0.99 before the loud
    // noise starts; otherwise noise would leak in during the glide.
    tank->process (l.data(), rr.data(), 1.0f, 64);
    EXPECT_EQ (tank->freeze.target, 1.0f);
    EXPECT_GT (tank->freeze.value, 0.99f);

    // frozen for 20 s: loud noise goes in, the tail neither grows nor dies
    const int total = (int) (20 * fs);
    std::vector<float> outL ((size_t) total), outR ((size_t) total);
    auto inL = noise ((size_t) total, 12, 0.5f), inR = noise ((size_t) total, 13, 0.5f);
    outL = inL; outR = inR;
    tank->process (outL.data(), outR.data(), 1.0f, total);

    const double early = rmsDb (outL, 0, (size_t) fs);
    const double late = rmsDb (outL, (size_t) (19 * fs), (size_t) (20 * fs));
    // A tail that had died would hold its level too, so it has to be audible first.
    EXPECT_GT (early, -60.0);
    EXPECT_NEAR (late, early, 6.0);
    EXPECT_TRUE (allFinite (outL) && allFinite (outR));

    // the same frozen tank with silence instead of noise gives the same tail
    auto twin = std::make_unique<SK_ModulatedTank>();
    // The same seed, burst and freeze point give the twin the same tail, so a difference can only
    // come from the noise fed to the first tank.
    twin->setRandomSeed (7);
    twin->setSampleRate (fs);
    twin->setTime (0.2f);
    twin->setModulation (0.0f);
    twin->setTone (2000.0f);
    auto b2 = noise (4410, 11, 0.3f);
    b2.resize ((size_t) fs, 0.0f);
    auto r2 = b2;
    twin->process (b2.data(), r2.data(), 1.0f, (int) b2.size());
    twin->setFreeze (true);
    std::vector<float> l2 (64, 0.0f), rr2 (64, 0.0f);
    twin->process (l2.data(), rr2.data(), 1.0f, 64);
    std::vector<float> s2 ((size_t) fs, 0.0f), t2 ((size_t) fs, 0.0f);
    twin->process (s2.data(), t2.data(), 1.0f, (int) fs);

    for (size_t i = 0; i < s2.size(); i += 997)
        EXPECT_NEAR (outL[i], s2[i], 1.0e-4f) << i;

    // unfrozen, the tank decays at its feedback
    tank->setFreeze (false);
    std::vector<float> zl ((size_t) (3 * fs), 0.0f), zr ((size_t) (3 * fs), 0.0f);
    tank->process (zl.data(), zr.data(), 1.0f, (int) zl.size());
    EXPECT_LT (rmsDb (zl, (size_t) (2 * fs), (size_t) (3 * fs)), early - 30.0);
}

// Goes from milliseconds to the normalised control and back through the tank, within 0.1 %. The
// top of the control has no finite time to return to: the decay there is infinite.
TEST (ModulatedTank, TimeConversionsRoundTrip)
{
    SK_ModulatedTank tank;
    EXPECT_FLOAT_EQ (SK_ModulatedTank::loopMs, 218.0f);

    for (float ms : { 500.0f, 2000.0f, 10000.0f })
    {
        const float x = SK_ModulatedTank::timeToNormalised (ms);
        tank.setTime (x);
        EXPECT_NEAR (tank.decayTimeForGain(), ms, ms * 1.0e-3f);
    }

    tank.setTime (1.0f);
    EXPECT_TRUE (std::isinf (tank.decayTimeForGain()));
}

TEST (HadamardMixer, TransformTable)
{
    struct Case { std::vector<float> in, out; };
    // Results are unscaled sums and differences. For 1, 2, 3, 4 the neighbours give 3, -1, 7, -1,
    // and combining the two halves gives 10, -2, -4, 0.
    const Case cases[] {
        { { 1, 0, 0, 0 }, { 1, 1, 1, 1 } },
        { { 1, 1, 1, 1 }, { 4, 0, 0, 0 } },
        { { 1, 2, 3, 4 }, { 10, -2, -4, 0 } },
        { { 0, 1, 0, 0 }, { 1, -1, 1, -1 } },
        { { 1, 0, 0, 0, 0, 0, 0, 0 }, { 1, 1, 1, 1, 1, 1, 1, 1 } },
        { { 1, 2, 3, 4, 5, 6, 7, 8 }, { 36, -4, -8, 0, -16, 0, 0, 0 } },
        { { 1, -1, 1, -1, 1, -1, 1, -1 }, { 0, 8, 0, 0, 0, 0, 0, 0 } },
    };

    for (const auto& c : cases)
    {
        SK_HadamardMixer m;
        m.values = c.in;
        m.transform();
        EXPECT_EQ (m.values, c.out);

        // applied twice and scaled by 1/n it is the identity
        m.transform();
        for (size_t i = 0; i < c.in.size(); ++i)
            EXPECT_FLOAT_EQ (m.values[i] / (float) c.in.size(), c.in[i]);
    }

    SK_HadamardMixer m;
    EXPECT_EQ (m.values.size(), 4u);
    // 0.5 is one over the square root of 4. The transform does not apply it, as the ones in the
    // table show.
    EXPECT_FLOAT_EQ (m.scale, 0.5f);
    m.values = { 1, 2, 3, 4 };
    m.resize (8);
    EXPECT_EQ (m.values, (std::vector<float> { 1, 2, 3, 4, 0, 0, 0, 0 }));

    // an odd size leaves the tail that has no partner alone
    m.values = { 1, 2, 3 };
    // Only 1 and 2 form a pair, giving 3 and -1. The last 3 is not combined with the first entry
    // in the next pass, which would have given 6.
    m.transform();
    EXPECT_EQ (m.values, (std::vector<float> { 3, -1, 3 }));
}
