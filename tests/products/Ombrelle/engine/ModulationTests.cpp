/*
 * Checks modulation routing at two levels: the matrix alone, fed by constant sources that count
 * their reads, and the grain engine with its own LFO and random sources. The engine tests set an
 * amount and a destination on a matrix slot, run blocks through processStereo, then look at the
 * modulation value, the feedback or the output. They rely on slot 0 carrying lfo1 and slot 2
 * carrying random1, so reordering the engine's slots breaks them.
 */
#include "SK_GrainEngine.h"
#include "SK_ModulationMatrix.h"
#include "SK_RandGenerator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace
{
// Returns a constant and counts how often it is asked, which makes a surplus or missing read by
// the matrix visible.
struct FixedSource : sonderik::SK_ModSource
{
    explicit FixedSource (float v) : value (v) {}
    float getValue() override { ++reads; return value; }
    float value;
    int reads = 0;
};

TEST (OmbrelleModulation, SumsPerDestinationClampedToPlusMinusOne)
{
    struct Source { float value; float amount; int destination; };
    struct Case { std::vector<Source> sources; int destination; float expected; };

    // The second row works out as 0.3 * 1 + 0.4 * 0.5 = 0.5. The fourth sums to -0.9 - 0.8 = -1.7
    // and is held at -1. The last gives 0.7 - 0.2 + 0.1 - 0.2 = 0.4.
    const Case cases[] =
    {
        { { { 1.0f, 1.0f, 2 }, { 1.0f, 1.0f, 2 } }, 2, 1.0f },          // two full sources saturate
        { { { 0.3f, 1.0f, 0 }, { 0.4f, 0.5f, 0 } }, 0, 0.5f },          // they add
        { { { 0.5f, -1.0f, 8 } }, 8, -0.5f },                           // a negative amount inverts
        { { { 0.9f, -1.0f, 4 }, { 0.8f, -1.0f, 4 } }, 4, -1.0f },
        { { { 0.9f, 1.0f, 3 }, { 0.8f, 1.0f, 4 } }, 3, 0.9f },          // other destinations ignored
        { { { 0.9f, 1.0f, 3 } }, 5, 0.0f },                             // none aimed: 0
        { { { 1.0f, 0.7f, 17 }, { -0.2f, 1.0f, 17 }, { 0.1f, 1.0f, 17 }, { 0.2f, -1.0f, 17 } }, 17, 0.4f },
    };

    for (const auto& c : cases)
    {
        // addSource takes a reference, so each source sits on the heap and keeps its address when
        // the vector grows. Declared before the matrix, the sources also outlive it.
        std::vector<std::unique_ptr<FixedSource>> owned;
        SK_ModulationMatrix matrix;

        for (const auto& s : c.sources)
        {
            owned.push_back (std::make_unique<FixedSource> (s.value));
            const int slot = matrix.addSource (*owned.back());
            matrix.setAmount (slot, s.amount);
            matrix.setDestination (slot, s.destination);
        }

        EXPECT_NEAR (matrix.getModulation (c.destination), c.expected, 1.0e-6f) << c.destination;

        // Each aimed source is read once per query.
        for (size_t i = 0; i < owned.size(); ++i)
            EXPECT_EQ (owned[i]->reads, c.sources[i].destination == c.destination ? 1 : 0);
    }
}

// All destinations at once: the same values as one query each, each aimed
// source read once, sources aimed at an unwanted destination not read.
TEST (OmbrelleModulation, AllAtOnceMatchesOneQueryEach)
{
    const struct { float value; float amount; int destination; } sources[] = {
        { 0.3f, 1.0f, 0 }, { 0.4f, 0.5f, 0 }, { 0.9f, -1.0f, 17 }, { 0.8f, 1.0f, 6 } };

    std::vector<std::unique_ptr<FixedSource>> owned;
    SK_ModulationMatrix matrix;

    for (const auto& s : sources)
    {
        owned.push_back (std::make_unique<FixedSource> (s.value));
        const int slot = matrix.addSource (*owned.back());
        matrix.setAmount (slot, s.amount);
        matrix.setDestination (slot, s.destination);
    }

    // One bit per destination with bit 6 cleared, so the source of 0.8 aimed there must stay
    // unread. The shift needs numDestinations below 32.
    const uint32_t wanted = ((1u << SK_ModulationMatrix::numDestinations) - 1u) & ~(1u << 6);
    std::array<float, SK_ModulationMatrix::numDestinations> all;
    matrix.getModulations (all, wanted);

    // Checked before the loop below, whose getModulation calls read the sources again.
    for (size_t i = 0; i < owned.size(); ++i)
        EXPECT_EQ (owned[i]->reads, sources[i].destination == 6 ? 0 : 1) << i;

    // The array starts uninitialised, so the 0 expected at index 6 has to be written by
    // getModulations.
    for (int d = 0; d < SK_ModulationMatrix::numDestinations; ++d)
        EXPECT_EQ (all[(size_t) d], d == 6 ? 0.0f : matrix.getModulation (d)) << d;
}

// Advances the caller's 48-bit state by one step and maps its upper 32 bits to -1..1. Seed 1
// becomes 25214903928, whose upper bits are 384748; divided by 2^32 that is about 0.00009, so the
// result is about -0.99982.
float lcgValue (uint64_t& seed)
{
    seed = (seed * 25214903917ull + 11ull) & ((1ull << 48) - 1);
    float x = (float) (uint32_t) (seed >> 16) / 4294967296.0f;
    // The largest 32-bit values round up to 2^32 as a float, which would make x exactly 1.
    if (x >= 1.0f)
        x = 0.9999999f;
    return 2.0f * x - 1.0f;
}

TEST (OmbrelleModulation, RandomSourceDrawsTheLcgOncePerSixteenSamples)
{
    for (juce::int64 seed : { (juce::int64) 1, (juce::int64) 12345, (juce::int64) 987654321 })
    {
        SK_GrainEngine engine;
        engine.setRandomSeeds (7);
        // Set after setRandomSeeds, so that random1 starts from the same state as expectedSeed.
        engine.random1.setSeed (seed);
        engine.modulation.setAmount (2, 1.0f);
        engine.modulation.setDestination (2, SK_ModulationMatrix::smear);

        uint64_t expectedSeed = (uint64_t) seed;
        std::vector<float> left (48, 0.0f), right (48, 0.0f);

        for (int interval = 0; interval < 50; ++interval)
        {
            const float expected = lcgValue (expectedSeed);
            engine.processStereo (left.data(), right.data(), 0.0f, 16);
            EXPECT_FLOAT_EQ (engine.getModulationValue (SK_ModulationMatrix::smear), expected)
                << "seed " << seed << " interval " << interval;
        }

        // A block of 48 samples holds three intervals: three draws.
        lcgValue (expectedSeed);
        lcgValue (expectedSeed);
        // The two draws before this one are dropped: after the block the engine reports only the
        // value of its latest interval.
        const float third = lcgValue (expectedSeed);
        engine.processStereo (left.data(), right.data(), 0.0f, 48);
        EXPECT_FLOAT_EQ (engine.getModulationValue (SK_ModulationMatrix::smear), third);
    }
}

TEST (OmbrelleModulation, ResonanceAndSaturationDestinationsChangeNothing)
{
    // Renders ten passes in place, each fed with the output of the one before, so a small
    // difference in an early pass can build up. Only slot, amount and destination vary between
    // calls; the seeds and settings are fixed, which allows an exact comparison.
    auto render = [] (int destination, float amount, int slot)
    {
        SK_GrainEngine engine;
        engine.setSampleRate (44100.0);
        engine.setNumGrains (32);
        engine.setRandomSeeds (3);
        engine.setFilterType (SK_GrainFilter::lpf12);
        engine.setFilterFrequency (2000.0f);
        engine.setFilterResonance (0.5f);
        engine.setSaturation (0.3f);
        engine.setLfoFrequency (0, 7.0f);
        engine.modulation.setAmount (slot, amount);
        engine.modulation.setDestination (slot, destination);

        std::vector<float> l (4410), r (4410);
        for (int i = 0; i < 4410; ++i)
        {
            l[(size_t) i] = 0.5f * (float) std::sin (i * 0.0628);
            r[(size_t) i] = 0.4f * (float) std::sin (i * 0.0311);
        }

        for (int b = 0; b < 10; ++b)
            engine.processStereo (l.data(), r.data(), 1.0f, (int) l.size());

        // What the random sources still hold shows whether they were read.
        return std::make_pair (l, engine.random1.random.nextInt() ^ engine.random2.random.nextInt());
    };

    for (int slot : { 0, 2, 3 })
    {
        // With amount 0 the slot contributes nothing, so this is the unmodulated sound that full
        // amount has to reproduce.
        const auto reference = render (SK_ModulationMatrix::filterResonance, 0.0f, slot);

        for (int destination : { (int) SK_ModulationMatrix::filterResonance, (int) SK_ModulationMatrix::filterSaturation })
        {
            const auto modulated = render (destination, 1.0f, slot);
            EXPECT_EQ (modulated.first, reference.first) << "slot " << slot << " destination " << destination;
            EXPECT_EQ (modulated.second, reference.second) << "slot " << slot << " destination " << destination;
        }
    }
}

TEST (OmbrelleModulation, UnipolarLfoOnFeedbackOnlyRaisesIt)
{
    for (bool unipolar : { true, false })
    {
        SK_GrainEngine engine;
        engine.setSampleRate (44100.0);
        engine.setFeedbackBase (0.3f);
        engine.setLfoFrequency (0, 5.0f);
        engine.lfo1.unipolar = unipolar;
        engine.modulation.setAmount (0, 0.5f);
        engine.modulation.setDestination (0, SK_ModulationMatrix::feedback);

        std::vector<float> l (64, 0.0f), r (64, 0.0f);
        // Both start at the far end of the feedback range, so that the first readings replace
        // them.
        float lowest = 1.0f, highest = 0.0f;

        // 689 blocks of 64 samples are just under a second, about five LFO cycles. One cycle spans
        // 8820 samples, some 138 readings, close enough together to catch the peak within 0.01.
        for (int b = 0; b < 44100 / 64; ++b)
        {
            engine.processStereo (l.data(), r.data(), 1.0f, 64);
            lowest = std::min (lowest, engine.getFeedback());
            highest = std::max (highest, engine.getFeedback());
        }

        if (unipolar)
        {
            // The unipolar LFO spans 0..1, so the feedback runs from 0.3 to 0.3 + 0.5 = 0.8 and
            // needs no tolerance at the bottom.
            EXPECT_GE (lowest, 0.3f);
            EXPECT_NEAR (highest, 0.8f, 0.01f);
        }
        else
        {
            EXPECT_NEAR (lowest, 0.0f, 0.01f);   // 0.3 - 0.5, held at 0
            EXPECT_NEAR (highest, 0.8f, 0.01f);
        }
    }
}

TEST (OmbrelleModulation, FeedbackIsHeldToItsRange)
{
    SK_GrainEngine engine;
    engine.setFeedbackBase (0.95f);
    engine.modulation.setAmount (0, 1.0f);
    engine.modulation.setDestination (0, SK_ModulationMatrix::feedback);
    // A square wave is at full level from the start, so one interval of 16 samples is enough to
    // push the sum past the limit.
    engine.lfo1.shape = sonderik::SK_QuadratureOsc::square;

    std::vector<float> l (16, 0.0f), r (16, 0.0f);
    engine.processStereo (l.data(), r.data(), 1.0f, 16);
    EXPECT_FLOAT_EQ (engine.getFeedback(), 0.95f);
}
}
