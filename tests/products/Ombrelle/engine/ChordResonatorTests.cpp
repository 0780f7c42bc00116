#include <gtest/gtest.h>
#include "SK_ChordResonator.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace
{
double noteHz (int note) { return 440.0 * std::pow (2.0, (note - 69) / 12.0); }

// The note's period in whole samples (truncated).
int periodSamples (int note, double fs) { return (int) (fs / noteHz (note)); }

// A resonator as the processor drives it, run long enough in silence for
// every glide to settle.
std::unique_ptr<SK_ChordResonator> settled (double fs, int root, int row, float decayPercent, float mix, float gainDb = 0.0f)
{
    auto r = std::make_unique<SK_ChordResonator>();
    r->setSampleRate (fs);
    r->setRootNote (root);
    r->setChordType (row);
    r->dampingBase = 1.0f - decayPercent / 100.0f;
    r->chordGain = SK_ChordResonator::gainForDb (gainDb);
    r->mix.target = mix;
    r->applyModulation (0.0f, 0.0f, 0.0f, 0.0f);
    for (int i = 0; i < (int) fs; ++i)
        r->processSample (0.0f);
    return r;
}

// The float smoothers settle within about 0.01 sample of the whole delay, so
// the line's linear read splits each echo over two neighbours: echoes are
// measured as the sum of a few samples around their lag.
double echo (const std::vector<float>& y, int lag, int half = 3)
{
    double sum = 0.0;
    for (int i = std::max (0, lag - half); i <= lag + half && i < (int) y.size(); ++i)
        sum += y[(size_t) i];
    return sum;
}

std::vector<float> impulseResponse (SK_ChordResonator& r, int n)
{
    std::vector<float> y ((size_t) n);
    for (int i = 0; i < n; ++i)
        y[(size_t) i] = r.processSample (i == 0 ? 1.0f : 0.0f);
    return y;
}

struct ExpectedRow { const char* name; int count; std::array<int, 4> intervals; };

constexpr ExpectedRow expectedRows[] {
    { "None",    1, {{ 0, 0, 0, 0 }} },
    { "Maj",     3, {{ 4, 7, 0, 0 }} },
    { "Min",     3, {{ 3, 7, 0, 0 }} },
    { "Dim",     3, {{ 3, 6, 0, 0 }} },
    { "Maj 7th", 4, {{ 4, 7, 11, 0 }} },
    { "Min 7th", 4, {{ 3, 7, 10, 0 }} },
    { "Dom 7th", 4, {{ 4, 7, 10, 0 }} },
    { "Sus2",    3, {{ 2, 7, 0, 0 }} },
    { "Sus4",    3, {{ 5, 7, 0, 0 }} },
    { "Augm",    3, {{ 4, 8, 0, 0 }} },
    { "Dom 9th", 5, {{ 4, 5, 10, 14 }} },
};
}

// Each row's count and intervals, and the combs it tunes: comb k sits at the
// truncated period of root + interval (the root for cells past the count),
// at both common rates and for several roots.
TEST (ChordResonator, ChordRowsTuneTheirCombsToTruncatedNotePeriods)
{
    ASSERT_EQ (SK_ChordResonator::chordTable.size(), std::size (expectedRows));

    auto r = std::make_unique<SK_ChordResonator>();
    for (double fs : { 44100.0, 48000.0 })
    {
        r->setSampleRate (fs);
        for (int root : { 36, 57, 60, 72, 84 })
        {
            r->setRootNote (root);
            for (int row = 0; row < (int) std::size (expectedRows); ++row)
            {
                const auto& e = expectedRows[row];
                const auto& actual = SK_ChordResonator::chordTable[(size_t) row];
                EXPECT_EQ (actual.count, e.count) << e.name;
                EXPECT_EQ (actual.intervals, e.intervals) << e.name;

                r->setChordType (row);
                EXPECT_EQ (r->combCount, e.count) << e.name;
                EXPECT_FLOAT_EQ (r->inverseCount, 1.0f / (float) e.count) << e.name;

                for (int k = 0; k < SK_ChordResonator::maxCombs; ++k)
                {
                    const int note = root + (k == 0 ? 0 : e.intervals[(size_t) k - 1]);
                    const auto& comb = r->combs[(size_t) k];
                    EXPECT_EQ (comb.delay, (float) periodSamples (note, fs)) << e.name << " comb " << k << " root " << root << " at " << fs;
                    EXPECT_EQ (comb.baseSmoother.target, comb.delay);
                    EXPECT_NEAR (comb.delayTime, 1000.0 / noteHz (note), 1.0e-4);
                }
            }
        }
    }

    // a row index out of the table takes the nearest row
    r->setChordType (42);
    EXPECT_EQ (r->chordType, 10);
    r->setChordType (-3);
    EXPECT_EQ (r->chordType, 0);
}

// Chord Decay 100 %: an impulse comes back every loop period, 0.98 of the
// last time; the loop is one sample longer than the truncated period (the
// line's read), which keeps it within 2 % of the note up to a few kHz.
TEST (ChordResonator, FullDecayRingsAtEachNoteWithFeedback098)
{
    for (double fs : { 44100.0, 48000.0 })
        for (int note : { 45, 60, 64, 65, 70, 74, 81 })
        {
            auto r = settled (fs, note, 0, 100.0f, 1.0f);
            const auto y = impulseResponse (*r, (int) (0.5 * fs));
            const int loop = periodSamples (note, fs) + 1;

            EXPECT_NEAR (fs / loop, noteHz (note), 0.02 * noteHz (note)) << note;
            EXPECT_NEAR (echo (y, loop), 1.0, 1.0e-4) << note;
            for (int k = 1; k < 20; ++k)
            {
                EXPECT_NEAR (echo (y, (k + 1) * loop) / echo (y, k * loop), 0.98, 1.0e-4) << note << " echo " << k;
                EXPECT_NEAR (y[(size_t) (k * loop + loop / 2)], 0.0f, 1.0e-4f) << note;   // nothing between the echoes
            }
        }

    // every comb of a chord rings at its own note
    auto r = settled (48000.0, 60, 10, 100.0f, 1.0f);
    const auto y = impulseResponse (*r, 48000);
    for (int k = 0; k < 5; ++k)
    {
        const int note = 60 + (k == 0 ? 0 : expectedRows[10].intervals[(size_t) k - 1]);
        EXPECT_NEAR (echo (y, periodSamples (note, 48000.0) + 1, 1), 0.2, 1.0e-4) << note;
    }
}

// Chord Decay 0 %: nothing is fed back, each comb delays its input once.
TEST (ChordResonator, ZeroDecayDelaysEachCombOnce)
{
    for (int row : { 0, 1, 10 })
    {
        auto r = settled (44100.0, 57, row, 0.0f, 1.0f);
        const auto y = impulseResponse (*r, 44100);
        const int count = expectedRows[row].count;

        double total = 0.0;
        for (int k = 0; k < count; ++k)
        {
            const int note = 57 + (k == 0 ? 0 : expectedRows[row].intervals[(size_t) k - 1]);
            const size_t lag = (size_t) periodSamples (note, 44100.0) + 1;
            EXPECT_NEAR (echo (y, (int) lag, 1), 1.0 / count, 1.0e-5) << row << " comb " << k;
            total += echo (y, (int) lag, 1);
        }

        double all = 0.0;
        for (float v : y)
            all += std::abs (v);
        EXPECT_NEAR (all, total, 1.0e-3) << row;   // nothing else, no repeats
    }
}

// Mix 0 returns the input unchanged, whatever the combs hold and however the
// other settings and modulations stand.
TEST (ChordResonator, MixZeroReturnsTheInputUnchanged)
{
    struct Case { int row; float decay, gainDb, mixModulation; };
    constexpr Case cases[] { { 0, 100.0f, 0.0f, 0.0f }, { 10, 50.0f, 12.0f, 0.0f }, { 4, 100.0f, -12.0f, -0.7f } };

    juce::Random random (5);
    for (const auto& c : cases)
    {
        auto r = settled (48000.0, 60, c.row, c.decay, 0.0f, c.gainDb);
        r->applyModulation (0.3f, 0.1f, 0.5f, c.mixModulation);
        for (int i = 0; i < 48000; ++i)
        {
            const float x = random.nextFloat() - 0.5f;
            ASSERT_EQ (r->processSample (x), x) << c.row << " sample " << i;
        }
    }
}

// The chord gain times the gain modulation is held to 0.2512 .. 3.98 (the
// impulse's first echo at Chord Decay 0 is the applied gain).
TEST (ChordResonator, GainIsClampedBetween02512And398)
{
    struct Case { float gainDb; float modulation; float expected; };
    const Case cases[] {
        { 0.0f,    0.0f,  1.0f },
        { -6.0f,   0.0f,  0.5011872f },
        { 12.0f,   0.0f,  3.98f },
        { -12.0f,  0.0f,  0.2512f },
        { -100.0f, 0.0f,  0.2512f },     // chord gain exactly 0
        { 0.0f,    1.0f,  3.98f },       // +12 dB modulation
        { 0.0f,    -1.0f, 0.2512f },
        { 6.0f,    0.5f,  3.98f },
        { 0.0f,    -10.0f, 0.2512f },    // modulation gain 0
        { 0.0f,    1.0e6f, 3.98f },
    };

    EXPECT_EQ (SK_ChordResonator::gainForDb (-100.0f), 0.0f);
    EXPECT_EQ (SK_ChordResonator::gainForDb (-250.0f), 0.0f);
    EXPECT_GT (SK_ChordResonator::gainForDb (-99.0f), 0.0f);

    for (const auto& c : cases)
    {
        auto r = settled (44100.0, 69, 0, 0.0f, 1.0f, c.gainDb);
        r->applyModulation (0.0f, 0.0f, c.modulation, 0.0f);
        for (int i = 0; i < 4410; ++i)
            r->processSample (0.0f);

        const auto y = impulseResponse (*r, 200);
        EXPECT_NEAR (echo (y, 100, 100), c.expected, 1.0e-4) << c.gainDb << " dB, modulation " << c.modulation;
        for (float v : y)
            ASSERT_TRUE (std::isfinite (v));
    }
}

// Tune modulation moves the chord by 127 x tune semitones, every note held
// within 0..127 (the root too); a non-finite or huge tune is harmless.
TEST (ChordResonator, TuneModulationKeepsEveryNoteWithinMidiRange)
{
    struct Case { int root; int row; float tune; std::array<int, 5> notes; };
    const Case cases[] {
        { 60,  10, 0.0f,    {{ 60, 64, 65, 70, 74 }} },
        { 127, 10, 0.0f,    {{ 127, 127, 127, 127, 127 }} },
        { 120, 1,  0.0f,    {{ 120, 124, 127, 120, 120 }} },
        { 60,  1,  0.1f,    {{ 72, 76, 79, 72, 72 }} },           // (int) 12.7 = 12
        { 60,  10, 0.5f,    {{ 123, 127, 127, 127, 127 }} },
        { 60,  10, -0.5f,   {{ 0, 1, 2, 7, 11 }} },               // 60 - 63 = -3
        { 0,   6,  -1.0f,   {{ 0, 0, 0, 0, 0 }} },
        { 64,  10, 1.0f,    {{ 127, 127, 127, 127, 127 }} },
        { 60,  3,  std::numeric_limits<float>::quiet_NaN(),  {{ 60, 63, 66, 60, 60 }} },
        { 60,  3,  std::numeric_limits<float>::infinity(),   {{ 60, 63, 66, 60, 60 }} },
        { 60,  3,  1.0e30f, {{ 127, 127, 127, 127, 127 }} },
        { 60,  3,  -1.0e30f, {{ 0, 0, 0, 0, 0 }} },
    };

    for (double fs : { 44100.0, 48000.0 })
        for (const auto& c : cases)
        {
            auto r = std::make_unique<SK_ChordResonator>();
            r->setSampleRate (fs);
            r->setRootNote (c.root);
            r->setChordType (c.row);
            r->applyModulation (0.0f, c.tune, 0.0f, 0.0f);

            for (int k = 0; k < 5; ++k)
                EXPECT_EQ (r->combs[(size_t) k].delay, (float) periodSamples (c.notes[(size_t) k], fs))
                    << "root " << c.root << " tune " << c.tune << " comb " << k;

            // and the line holds the longest of them
            EXPECT_GT (r->combs[0].line.size, periodSamples (0, fs) + 1);
        }
}

// A retune glides: the base delay follows a 100 ms one-pole and the read
// delay a 10 ms one-pole behind it.
TEST (ChordResonator, RetuneGlidesWithTheTenAndHundredMillisecondSmoothers)
{
    for (double fs : { 44100.0, 48000.0 })
    {
        auto r = settled (fs, 60, 0, 100.0f, 1.0f);
        auto& comb = r->combs[0];
        double base = comb.baseSmoother.value, read = comb.delaySmoother.value;
        EXPECT_NEAR (read, periodSamples (60, fs), 0.02);

        r->setRootNote (48);
        const double target = periodSamples (48, fs);
        const double a100 = std::exp (-2.0 * 3.141592653589793 / (0.1 * fs));
        const double a10 = std::exp (-2.0 * 3.141592653589793 / (0.01 * fs));

        double worst = 0.0, firstStep = 0.0;
        for (int i = 0; i < (int) (0.5 * fs); ++i)
        {
            r->processSample (0.0f);
            base = a100 * base + (1.0 - a100) * target;
            read = a10 * read + (1.0 - a10) * base;
            worst = std::max (worst, std::abs (comb.delaySmoother.value - read));
            if (i == 0)
                firstStep = comb.delaySmoother.value - periodSamples (60, fs);
        }

        EXPECT_LT (worst, 0.05) << fs;
        EXPECT_LT (std::abs (firstStep), 0.01) << fs;   // no jump
        EXPECT_NEAR (comb.delaySmoother.value, target, 0.02) << fs;
    }
}

// A read position at or below -9.94626945e17, or not finite, reads as no
// delay; the comb stays finite.
TEST (ChordResonator, CombFloorGuardAlsoCatchesNonFiniteDelays)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    struct Case { float in, out; };
    const Case cases[] {
        { 12.5f, 12.5f }, { 0.0f, 0.0f }, { -3.0f, -3.0f }, { -9.0e17f, -9.0e17f },
        { -1.0e18f, 0.0f }, { -inf, 0.0f }, { inf, 0.0f }, { std::numeric_limits<float>::quiet_NaN(), 0.0f },
    };
    for (const auto& c : cases)
        EXPECT_EQ (SK_ChordComb::guardDelay (c.in), c.out) << c.in;

    // a runaway read delay held by the smoother
    SK_ChordComb comb;
    comb.setSampleRate (44100.0);
    comb.delaySmoother.coefficient = 1.0f;
    comb.delaySmoother.complement = 0.0f;
    comb.delaySmoother.value = -1.0e18f;
    comb.process (1.0f, 0.0f);
    EXPECT_EQ (comb.process (0.0f, 0.0f), 1.0f);   // delay 0: the last input

    // non-finite input never enters the loop
    auto r = settled (44100.0, 60, 10, 100.0f, 1.0f);
    for (float x : { std::numeric_limits<float>::quiet_NaN(), inf, -inf, 0.5f })
        EXPECT_TRUE (std::isfinite (r->processSample (x)));
    for (int i = 0; i < 44100; ++i)
        ASSERT_TRUE (std::isfinite (r->processSample (0.0f)));
}

// Setting the chord, the root and the modulation never reallocates the lines.
TEST (ChordResonator, BuffersAreAllocatedOnlyByTheRateSetUp)
{
    auto r = std::make_unique<SK_ChordResonator>();
    r->setSampleRate (96000.0);
    std::array<const float*, 5> data {};
    for (int k = 0; k < 5; ++k)
        data[(size_t) k] = r->combs[(size_t) k].line.buffer.data();

    for (int row = 0; row < 11; ++row)
    {
        r->setChordType (row);
        r->setRootNote (row * 12);
        r->applyModulation (0.2f, -1.0f + 0.2f * (float) row, 0.1f, 0.5f);
        for (int i = 0; i < 256; ++i)
            r->processSample (0.1f);
    }

    for (int k = 0; k < 5; ++k)
        EXPECT_EQ (r->combs[(size_t) k].line.buffer.data(), data[(size_t) k]);
    EXPECT_EQ (r->combs[0].line.size, (int) (96000 * 0.16));
}

// Chord Decay set to 0 (or a decay modulation reaching full damping) while
// the combs ring: nothing is fed back from then on, so the output falls
// silent after one loop instead of holding the damping low-pass's last value
// as a constant offset.
TEST (ChordResonator, FullDampingWhileRingingLeavesNoHeldOffset)
{
    struct Case { float dampingBase; float decayModulation; };
    constexpr Case cases[] { { 1.0f, 0.0f }, { 0.0f, 1.0f }, { 0.5f, 3.0f } };

    for (const auto& c : cases)
    {
        auto r = settled (44100.0, 40, 0, 100.0f, 1.0f);
        juce::Random random (12);
        for (int i = 0; i < 4410; ++i)
            r->processSample (random.nextFloat() - 0.25f);   // leaves the low-pass away from 0

        r->dampingBase = c.dampingBase;
        r->applyModulation (c.decayModulation, 0.0f, 0.0f, 0.0f);
        for (int i = 0; i < 4410; ++i)
            r->processSample (0.0f);

        float peak = 0.0f;
        for (int i = 0; i < 4410; ++i)
            peak = std::max (peak, std::abs (r->processSample (0.0f)));
        EXPECT_EQ (peak, 0.0f) << c.dampingBase << " + " << c.decayModulation;
    }
}

// The block form gives processSample's bits, through glides (a tune move,
// decay, gain and mix modulation) and the settled stretches between them;
// high roots keep the combs' loops shorter than a block, low ones longer.
TEST (SK_ChordResonator, BlockFormGivesTheSampleFormsBits)
{
    for (const auto& [row, root] : { std::pair { 1, 96 }, std::pair { 10, 96 }, std::pair { 1, 40 }, std::pair { 10, 30 } })
    {
        SK_ChordResonator a, b;

        for (auto* r : { &a, &b })
        {
            r->setSampleRate (48000.0);
            r->setRootNote (root);
            r->setChordType (row);
            r->dampingBase = 0.3f;
            r->mix.target = 0.7f;
        }

        uint32_t noise = 5u;
        const int sizes[] = { 64, 13, 64, 1, 40 };

        for (int block = 0; block < 1500; ++block)
        {
            const int n = sizes[block % 5];
            const float tune = block < 200 ? 0.0f : (block < 400 ? 0.1f : -0.05f);
            const float moves = block % 150 < 20 ? 0.2f : 0.0f;
            a.applyModulation (moves, tune, -moves, moves);
            b.applyModulation (moves, tune, -moves, moves);

            float x[64], y[64];

            for (int i = 0; i < n; ++i)
            {
                noise = noise * 1664525u + 1013904223u;
                x[i] = (float) ((int32_t) noise) * 2.0e-10f;
            }

            b.processBlock (x, y, n);

            for (int i = 0; i < n; ++i)
                ASSERT_EQ (a.processSample (x[i]), y[i]) << "row " << row << " block " << block << " sample " << i;
        }
    }
}

// Two resonators run as one pair give the bits of each run on its own:
// settled combs on loops longer than the block (the lanes), glides and short
// loops (one comb at a time), and chords of five combs.
TEST (SK_ChordResonator, PairGivesTheBitsOfEachOnItsOwn)
{
    struct Case { int rowA, rootA, rowB, rootB; };
    constexpr Case cases[] { { 1, 40, 2, 45 }, { 4, 30, 0, 50 }, { 10, 36, 1, 40 }, { 1, 96, 1, 40 } };

    for (const auto& c : cases)
    {
        SK_ChordResonator a, b, pa, pb;

        for (auto* r : { &a, &b, &pa, &pb })
        {
            r->setSampleRate (48000.0);
            r->dampingBase = 0.3f;
            r->mix.target = 0.7f;
        }

        for (auto* r : { &a, &pa })  { r->setChordType (c.rowA); r->setRootNote (c.rootA); }
        for (auto* r : { &b, &pb })  { r->setChordType (c.rowB); r->setRootNote (c.rootB); }

        uint32_t noise = 9u;
        const int sizes[] = { 64, 13, 64, 64, 40 };

        for (int block = 0; block < 1200; ++block)
        {
            const int n = sizes[block % 5];
            const float tune = block < 300 ? 0.0f : (block < 700 ? 0.05f : -0.02f);
            const float moves = block % 200 < 10 ? 0.2f : 0.0f;

            for (auto* r : { &a, &b, &pa, &pb })
                r->applyModulation (moves, tune, -moves, moves);

            float xa[64], xb[64], ya[64], yb[64], za[64], zb[64];

            for (int i = 0; i < n; ++i)
            {
                noise = noise * 1664525u + 1013904223u;
                xa[i] = (float) ((int32_t) noise) * 2.0e-10f;
                xb[i] = -0.5f * xa[i];
            }

            a.processBlock (xa, ya, n);
            b.processBlock (xb, yb, n);
            SK_ChordResonator::processBlockPair (pa, xa, za, pb, xb, zb, n);

            ASSERT_EQ (std::memcmp (ya, za, (size_t) n * sizeof (float)), 0) << c.rowA << " block " << block;
            ASSERT_EQ (std::memcmp (yb, zb, (size_t) n * sizeof (float)), 0) << c.rowB << " block " << block;
        }
    }
}
