/*
 * Checks a wavetable oscillator and the name, multiplier and frequency lists used for tempo and
 * notes. The oscillator tests write its public fields directly: shape picks a table, a tick reads
 * it at phase and then moves phase by increment, and getValue returns the result. The random
 * shapes draw a new value once per table period instead of reading a table. All oscillators share
 * one table set, so the tests compare table addresses as well as contents.
 */
#include <gtest/gtest.h>
#include "SK_QuadratureOsc.h"
#include "SK_TempoNoteTables.h"
#include "AllocationCounter.h"

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

using sonderik::SK_QuadratureOsc;

namespace
{
constexpr double pi = 3.141592653589793;

struct TableEntry { int shape; int index; double expected; };
}

TEST (QuadratureOsc, TablesHoldTheDocumentedShapes)
{
    SK_QuadratureOsc osc;
    const double n = 4096.0;

    // The second half of the upward ramp is (i - 2047) / 2048 - 1, so it ends at exactly 0 on
    // entry 4095. The blips follow 2 sin (x) / x - 1 with x = pi i / 4096: entry 2048 has x = pi /
    // 2 and gives 4 / pi - 1, about 0.273. The upward blip is checked at the mirrored positions,
    // 4095 - i.
    const TableEntry entries[] = {
        { SK_QuadratureOsc::sine,       1024, 1.0 },
        { SK_QuadratureOsc::cosine,     2048, -1.0 },
        { SK_QuadratureOsc::triangle,      0, 0.0 },
        { SK_QuadratureOsc::triangle,   1024, 1.0 },
        { SK_QuadratureOsc::triangle,   3072, -1.0 },
        { SK_QuadratureOsc::rampUp,     2047, 2047.0 / 2048.0 },
        { SK_QuadratureOsc::rampUp,     2048, 1.0 / 2048.0 - 1.0 },
        { SK_QuadratureOsc::rampUp,     4095, 0.0 },
        { SK_QuadratureOsc::rampDown,   2047, -2047.0 / 2048.0 },
        { SK_QuadratureOsc::square,     2047, 1.0 },
        { SK_QuadratureOsc::square,     2048, -1.0 },
        { SK_QuadratureOsc::squareSmooth,  0, 0.005 },
        { SK_QuadratureOsc::blipDown,      0, 0.0 },
        { SK_QuadratureOsc::blipDown,      1, 2.0 * std::sin (pi / n) / (pi / n) - 1.0 },
        { SK_QuadratureOsc::blipDown,   2048, 4.0 / pi - 1.0 },
        { SK_QuadratureOsc::blipUp,     4095, 0.0 },
        { SK_QuadratureOsc::blipUp,     2047, 4.0 / pi - 1.0 },
    };

    for (const auto& e : entries)
        EXPECT_NEAR (osc.getTable (e.shape)[e.index], e.expected, 1.0e-6)
            << osc.shapeNames[e.shape] << " entry " << e.index;

    // The formula gives about 1 - 2e-7 here, while entry 0 is 0, so the blip jumps to its top
    // within one entry.
    EXPECT_NEAR (osc.getTable (SK_QuadratureOsc::blipDown)[1], 1.0, 1.0e-6);

    // the smoothed square lags the square and ends close to -1
    const auto* smooth = osc.getTable (SK_QuadratureOsc::squareSmooth);
    EXPECT_GT (smooth[2047], 0.99);
    EXPECT_LT (smooth[2048], smooth[2047]);
    EXPECT_LT (smooth[4095], -0.99);

    // A shape number also indexes the names, so their order must stay in step with the shape
    // constants.
    ASSERT_EQ (osc.shapeNames.size(), 11);
    EXPECT_EQ (osc.shapeNames[3], "Ramp Up");
    EXPECT_EQ (osc.shapeNames[7], "Blip Down");
    EXPECT_EQ (osc.shapeNames[10], "Rand Smooth");
}

// Oscillators made at the same time on several threads all read one table
// set, complete, whichever thread built it.
TEST (QuadratureOsc, EveryOscillatorReadsOneTableSetBuiltOnce)
{
    constexpr int threads = 8;
    std::vector<std::unique_ptr<SK_QuadratureOsc>> made (threads);
    std::atomic<int> ready { 0 };
    std::vector<std::thread> makers;

    for (int t = 0; t < threads; ++t)
        makers.emplace_back ([&, t]
        {
            ++ready;
            // Each thread spins until all eight have started, so the constructors overlap. Without
            // this the first thread could finish the tables before the last one exists.
            while (ready.load() < threads) {}
            made[(size_t) t] = std::make_unique<SK_QuadratureOsc>();
        });

    // The joins must come before the reads of made, since each thread fills its own slot without a
    // lock.
    for (auto& m : makers)
        m.join();

    SK_QuadratureOsc later;

    // getTable returns a pointer, so this compares addresses: equal contents in separate copies
    // would fail.
    for (int shape = 0; shape < SK_QuadratureOsc::numTables; ++shape)
        for (const auto& osc : made)
            EXPECT_EQ (osc->getTable (shape), later.getTable (shape)) << later.shapeNames[shape];

    const auto* sine = later.getTable (SK_QuadratureOsc::sine);

    // The comparison is exact, so even a mathematically equal formula that rounds differently
    // would fail. The stride of 97 samples 43 entries.
    for (int i = 0; i < SK_QuadratureOsc::tableSize; i += 97)
        EXPECT_EQ (sine[i], std::sin (juce::MathConstants<double>::twoPi * i / SK_QuadratureOsc::tableSize)) << i;
}

TEST (QuadratureOsc, LinearAndCubicReadsInterpolateAndWrap)
{
    // squares: linear reads lie on chords, the Catmull-Rom cubic is exact for a parabola
    std::vector<double> squares (8);
    for (int i = 0; i < 8; ++i)
        squares[(size_t) i] = i * i;

    // The chord between 4 and 9 gives 5.25 at 2.25, where the parabola itself is 5.0625.
    EXPECT_FLOAT_EQ (SK_QuadratureOsc::interpolateLinear (squares.data(), 8, 2.25f), 0.75f * 4.0f + 0.25f * 9.0f);
    // The cubic uses the four entries 1, 4, 9 and 16: (-1 + 9 * 4 + 9 * 9 - 16) / 16 = 6.25.
    EXPECT_FLOAT_EQ (SK_QuadratureOsc::interpolateCubic (squares.data(), 8, 2.5f), 6.25f);
    EXPECT_FLOAT_EQ (SK_QuadratureOsc::interpolateCubic (squares.data(), 8, 3.0f), 9.0f);

    // past the last entry the neighbour is entry 0
    EXPECT_FLOAT_EQ (SK_QuadratureOsc::interpolateLinear (squares.data(), 8, 7.5f), 0.5f * 49.0f);
    // At position 0 the entry before is the wrapped entry 7, 49, whose weight must vanish at a
    // whole position.
    EXPECT_FLOAT_EQ (SK_QuadratureOsc::interpolateCubic (squares.data(), 8, 0.0f), 0.0f);

    // on the sine table both reads follow sin() between entries
    SK_QuadratureOsc osc;
    // The last position lies between entry 4095 and entry 0. The chord error on this table is at
    // most (2 pi / 4096)^2 / 8, about 3e-7, which fits the tolerance.
    for (float pos : { 100.3f, 1500.5f, 4095.7f })
    {
        const double expected = std::sin (2.0 * pi * pos / 4096.0);
        EXPECT_NEAR (SK_QuadratureOsc::interpolateLinear (osc.getTable (0), 4096, pos), expected, 1.0e-6);
        EXPECT_NEAR (SK_QuadratureOsc::interpolateCubic (osc.getTable (0), 4096, pos), expected, 1.0e-6);
    }
}

TEST (QuadratureOsc, TickReadsThenAdvancesAndWrapsAtTableSize)
{
    SK_QuadratureOsc osc;
    osc.shape = SK_QuadratureOsc::rampUp;
    osc.increment = 1.0f;
    osc.phase = 10.25f;

    osc.tick();
    // The value belongs to the old phase, 10.25 / 2048. Advancing first would give 11.25 / 2048.
    EXPECT_FLOAT_EQ (osc.getValue(), (float) ((0.75 * 10 + 0.25 * 11) / 2048.0));
    EXPECT_FLOAT_EQ (osc.phase, 11.25f);

    // The scale multiplies the increment for this step alone: 11.25 + 2.5 * 1 = 13.75.
    osc.tickScaled (2.5f);
    EXPECT_FLOAT_EQ (osc.phase, 13.75f);

    osc.phase = 4095.0f;
    osc.tick();
    EXPECT_EQ (osc.phase, 0.0f);

    // a backwards rate keeps the phase inside the table
    osc.phase = 0.5f;
    // 0.5 - 1 = -0.5 wraps to 4095.5. A phase left negative would index before the table.
    osc.tickScaled (-1.0f);
    EXPECT_FLOAT_EQ (osc.phase, 4095.5f);
}

TEST (QuadratureOsc, UnipolarMapsTheBipolarRange)
{
    SK_QuadratureOsc osc;
    osc.shape = SK_QuadratureOsc::square;
    osc.unipolar = true;

    osc.phase = 100.0f;
    osc.tick();
    EXPECT_FLOAT_EQ (osc.getValue(), 1.0f);

    osc.phase = 3000.0f;
    osc.tick();
    EXPECT_FLOAT_EQ (osc.getValue(), 0.0f);

    osc.shape = SK_QuadratureOsc::sine;
    osc.phase = 0.0f;
    osc.tick();
    EXPECT_FLOAT_EQ (osc.getValue(), 0.5f);

    // No tick happens between the two reads, so the mapping (v + 1) / 2 is applied in getValue and
    // the stored value stays bipolar.
    osc.unipolar = false;
    EXPECT_FLOAT_EQ (osc.getValue(), 0.0f);
}

TEST (QuadratureOsc, RandomShapesChangeOncePerPeriod)
{
    SK_QuadratureOsc osc;
    osc.setRandomSeed (1234);
    osc.sampleRate = 44100.0;
    osc.frequency = 0.5f;
    // The step is about 0.0464 entries per sample, so a period takes 44100 / 0.5 = 88200 samples
    // and the seven seconds below span 3.5 periods.
    osc.increment = (float) (4096.0 * 0.5 / 44100.0);

    std::vector<int> changes;
    // Room is reserved before the counter starts, so that push_back does not add allocations of
    // its own.
    changes.reserve (16);
    double last = osc.value;
    double lowest = 1.0, highest = -1.0;

    AllocationCounter allocations;

    for (int i = 0; i < 44100 * 7; ++i)
    {
        osc.nextValue (SK_QuadratureOsc::randomHeld);

        if (osc.value != last)
            changes.push_back (i);

        last = osc.value;
        lowest = std::min (lowest, osc.value);
        highest = std::max (highest, osc.value);
    }

    EXPECT_EQ (allocations.count(), 0u);

    ASSERT_GE (changes.size(), 3u);
    // the phase accumulates in single precision, which stretches a period by
    // well under 0.1 %
    for (size_t k = 1; k < changes.size(); ++k)
        EXPECT_NEAR (changes[k] - changes[k - 1], 88200, 88);

    EXPECT_GE (lowest, -1.0);
    EXPECT_LT (highest, 1.0);
    EXPECT_FLOAT_EQ (osc.heldRandomFloat, (float) osc.heldRandom);
    EXPECT_GE (osc.secondRandom, 0.0);
    EXPECT_LT (osc.secondRandom, 1.0);
}

TEST (QuadratureOsc, SmoothRandomGlidesAndSeedFixesTheSequence)
{
    auto run = [] (juce::int64 seed)
    {
        SK_QuadratureOsc osc;
        osc.setRandomSeed (seed);
        // 4096 / 512 = 8, so the 64 steps below cover eight periods, enough for two seeds to
        // diverge.
        osc.increment = 512.0f;     // a new value every 8 steps
        osc.smoothCoefficient = 0.9f;
        osc.smoothComplement = 0.1f;

        std::vector<float> out;
        for (int i = 0; i < 64; ++i)
        {
            osc.nextValue (SK_QuadratureOsc::randomSmooth);
            out.push_back (osc.getValue());
        }
        return out;
    };

    const auto a = run (7), b = run (7), c = run (8);
    EXPECT_EQ (a, b);
    EXPECT_NE (a, c);

    // the smoothed shape moves a step of 10 % toward its target each sample
    SK_QuadratureOsc osc;
    // With the held value set by hand, the output follows 0.9 * old + 0.1 * target: 0.1, then 0.09
    // + 0.1 = 0.19.
    osc.heldRandomFloat = 1.0f;
    osc.smoothCoefficient = 0.9f;
    osc.smoothComplement = 0.1f;
    osc.nextValue (SK_QuadratureOsc::randomSmooth);
    EXPECT_FLOAT_EQ (osc.getValue(), 0.1f);
    osc.nextValue (SK_QuadratureOsc::randomSmooth);
    EXPECT_FLOAT_EQ (osc.getValue(), 0.19f);
}

TEST (QuadratureOsc, BaseClassSlotsReachTheOscillator)
{
    SK_QuadratureOsc osc;
    sonderik::SK_ModSource& source = osc;
    osc.shape = SK_QuadratureOsc::cosine;
    osc.increment = 1024.0f;

    // The calls go through a base reference and must still reach the cosine: entry 0 gives 1, then
    // entry 1024 gives 0.
    source.tick();
    EXPECT_FLOAT_EQ (source.getValue(), 1.0f);
    source.tick();
    EXPECT_NEAR (source.getValue(), 0.0f, 1.0e-6f);

    // The base class itself is a silent source whose ticks leave the value at 0.
    sonderik::SK_ModSource base;
    base.tick();
    base.tickScaled (2.0f);
    EXPECT_EQ (base.getValue(), 0.0f);
}

TEST (TempoNoteTables, ListsPairNamesWithMultipliers)
{
    SK_TempoNoteTables t;

    ASSERT_EQ (t.tempoDivisionNames.size(), 15);
    ASSERT_EQ ((int) t.tempoMultipliers.size(), 15);
    ASSERT_EQ (t.rateDivisionNames.size(), 23);
    ASSERT_EQ ((int) t.rateMultipliers.size(), 23);
    ASSERT_EQ (t.noteNames.size(), 12);

    struct Pair { const char* name; float multiplier; };

    // Straight lengths count quarter notes, so 1/16 is 0.25 and 1/1 is 4. A dotted length is 1.5
    // times that: 1/8d is 0.5 * 1.5 = 0.75.
    const Pair tempo[] = { { "1/16", 0.25f }, { "1/1", 4.0f }, { "1/8d", 0.75f }, { "1/1d", 6.0f },
                           { "1/16t", 0.166f }, { "1/1t", 1.666f } };
    for (const auto& p : tempo)
    {
        const int i = t.tempoDivisionNames.indexOf (p.name);
        // indexOf returns -1 for an absent name, and the cast to size_t would turn that into a
        // huge index, so the test must stop here.
        ASSERT_GE (i, 0) << p.name;
        EXPECT_FLOAT_EQ (t.tempoMultipliers[(size_t) i], p.multiplier) << p.name;
    }

    // The x names are multiples of a whole note: 2x is 2 * 4 = 8 and 16x is 64.
    const Pair rate[] = { { "1/32", 0.125f }, { "1/1", 4.0f }, { "2x", 8.0f }, { "3x", 12.0f }, { "16x", 64.0f },
                          { "1/1d", 6.0f }, { "1/32d", 0.1875f }, { "1/1t", 1.666f }, { "1/32t", 0.08333f } };
    for (const auto& p : rate)
    {
        const int i = t.rateDivisionNames.indexOf (p.name);
        ASSERT_GE (i, 0) << p.name;
        EXPECT_FLOAT_EQ (t.rateMultipliers[(size_t) i], p.multiplier) << p.name;
    }

    EXPECT_EQ (t.noteNames[0], "C");
    EXPECT_EQ (t.noteNames[9], "A");
}

TEST (TempoNoteTables, NoteFrequenciesFollowEqualTemperament)
{
    SK_TempoNoteTables t;
    // The list ends at note 126, so index 127 is out of range. Entries follow 440 * 2^((n - 69) /
    // 12); note 57, twelve below 69, gives 220.
    ASSERT_EQ ((int) t.noteFrequencies.size(), 127);
    EXPECT_FLOAT_EQ (t.noteFrequencies[69], 440.0f);
    EXPECT_FLOAT_EQ (t.noteFrequencies[57], 220.0f);
    EXPECT_FLOAT_EQ (t.noteFrequencies[60], 261.62557f);
    EXPECT_NEAR (t.noteFrequencies[126], 11839.82f, 0.01f);
    EXPECT_NEAR (t.noteFrequencies[0], 8.1757989f, 1.0e-5f);
}
