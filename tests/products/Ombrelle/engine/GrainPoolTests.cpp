/*
 * Tests granular playback at two levels. Single voices read hand-made buffers, so window,
 * interpolation, start position and wrapping can be computed beside them. The pool is driven
 * through a fixture that writes one sample to a recorder and then asks the pool for one output,
 * with the scheduler's public fields setting grain length, spacing and limits. A plain
 * slot-by-slot model then runs on the same recorder and scheduler, and its output must equal the
 * pool's exactly. The last tests hold block shortcuts for the window and the shared playhead to
 * their one-at-a-time results.
 */
#include "SK_GrainPool.h"

#include <gtest/gtest.h>

#include <array>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// The raised cosine reaches 1 at a quarter of the grain, where the cosine crosses zero, and min()
// cuts the part above 1 until three quarters. For n = 64, k = 8 gives 1 - cos (pi / 4), about
// 0.293.
float expectedWindow (int k, int n)
{
    return (float) std::min (1.0, 1.0 - std::cos (6.283185307179586 * k / n));
}

TEST (OmbrelleGrainVoice, WindowRisesOverAQuarterHoldsTheMiddleHalfAndFalls)
{
    for (int n : { 10, 64, 101, 1000, 4410, 22050 })
    {
        SK_GrainVoice voice;
        voice.setSampleRate (44100.0, 22051);
        voice.setLength (n);

        const int L = n + 20;
        // With a buffer of ones, interpolation yields 1 at any position, so the voice's output is
        // the window itself.
        const std::vector<float> ones ((size_t) L, 1.0f);
        voice.start (0.0f, 0, 1.0f, true, 3, L, false);

        for (int k = 0; k < n; ++k)
        {
            const float w = voice.process (ones.data(), L);
            ASSERT_NEAR (w, expectedWindow (k, n), 1.0e-6f) << "n " << n << " k " << k;

            // Comparing in integers avoids rounding at the borders. For n = 10 the held part is k
            // = 3 to 7, as 12 >= 10 and 28 <= 30.
            if (4 * k >= n && 4 * k <= 3 * n)
                ASSERT_EQ (w, 1.0f) << "n " << n << " k " << k;
            else
                ASSERT_LT (w, 1.0f) << "n " << n << " k " << k;
        }

        // The age counts processed samples; the pool model below ends a grain once it reaches the
        // length.
        EXPECT_EQ (voice.age, n);
    }
}

TEST (OmbrelleGrainVoice, ReadsBetweenThePreviousAndTheCurrentSample)
{
    constexpr int L = 64;
    std::vector<float> ramp ((size_t) L);
    for (int i = 0; i < L; ++i)
        ramp[(size_t) i] = (float) (i * i);   // not linear, so the interpolation shows

    struct Case { int writeIndex; float increment; };
    constexpr Case cases[] = { { 10, 0.25f }, { 40, 0.7f }, { 60, 1.0f }, { 50, 1.9f } };

    for (const auto& c : cases)
    {
        SK_GrainVoice voice;
        voice.setSampleRate (44100.0, 1000);
        voice.setLength (40);
        voice.start (0.0f, 0, c.increment, true, c.writeIndex, L, false);

        // With both offsets zero and no reverse, the read starts exactly at the write index.
        double position = c.writeIndex;

        for (int k = 0; k < 40; ++k)
        {
            // The fraction leads from the previous sample to the current one, not on to the next.
            // At 10.25 that is 81 + 0.25 * (100 - 81) = 85.75.
            const int i = (int) position;
            const float s0 = ramp[(size_t) (i % L)];
            const float s1 = ramp[(size_t) ((i - 1 + L) % L)];
            const float expected = s1 + (float) (position - i) * (s0 - s1);

            const float y = voice.process (ramp.data(), L);
            // The tolerance grows with the value because the squares reach 3969, where float
            // rounding is far coarser than near zero.
            ASSERT_NEAR (y, expectedWindow (k, 40) * expected, 1.0e-3f * std::abs (expected) + 1.0e-4f)
                << "W " << c.writeIndex << " k " << k;

            position += c.increment;
            // A legacy voice wraps only above L, so the position may equal 64 for one sample, as
            // it does when starting at 60 with increment 1. The modulo in the sample lookup then
            // turns index 64 into 0.
            if (position > L)
                position -= L;
        }
    }
}

TEST (OmbrelleGrainVoice, LegacyStartIsUnsmoothedAndItsReadWrapsOnceUpward)
{
    constexpr int L = 100;
    const std::vector<float> buffer ((size_t) L, 0.5f);

    // Start: legacy takes W - (int) A + B; otherwise one 1 ms smoother step
    // from rest of each offset.
    struct StartCase { bool legacy; float a; int b; int w; bool reverse; };
    constexpr StartCase starts[] =
    {
        { true, 3.7f, 10, 98, false }, { false, 3.7f, 10, 98, false },
        { true, 20.0f, 0, 5, false },  { false, 20.0f, 0, 5, false },
        { true, 0.0f, 30, 10, true },  { false, 0.0f, 30, 10, true },
    };

    for (const auto& c : starts)
    {
        SK_GrainVoice voice;
        voice.setSampleRate (44100.0, 1000);
        voice.setLength (50);
        voice.start (c.a, c.b, 1.0f, c.legacy, c.w, L, c.reverse);

        // One step of the 1 ms smoother covers about 0.133 of the way. For A = 3.7, B = 10, W = 98
        // the smoothed start is 98 - 0.491 + 1.328 = 98.84, while legacy gives 98 - 3 + 10 = 105,
        // which wraps to 5.
        const float step = 1.0f - (float) std::exp (-6.2831855f / 44.1f);
        float expected = c.legacy ? (float) c.w - (float) (int) c.a + (float) c.b
                                  : (float) c.w - step * c.a + step * (float) c.b;
        // Reverse mirrors the start within the buffer before wrapping: legacy with W = 10 and B =
        // 30 gives 40, mirrored to 60.
        if (c.reverse)
            expected = (float) L - expected;
        // std::fmod keeps the sign of its first argument, so a length is added first. The legacy
        // case 5 - 20 = -15 becomes 85.
        expected = std::fmod (expected + (float) L, (float) L);

        EXPECT_NEAR (voice.readPosition, expected, 1.0e-3f) << "legacy " << c.legacy << " A " << c.a;
    }

    // Reads: legacy subtracts the length only when the position exceeds it.
    struct ReadCase { bool legacy; int w; float increment; float after; };
    // The two modes part only when the sum lands exactly on the length: 99 + 1 stays 100 in legacy
    // and becomes 0 otherwise. 90 + 16 = 106 gives 6 in both.
    constexpr ReadCase reads[] =
    {
        { true, 99, 1.5f, 0.5f }, { false, 99, 1.5f, 0.5f },
        { true, 99, 1.0f, 100.0f }, { false, 99, 1.0f, 0.0f },
        { true, 90, 16.0f, 6.0f }, { false, 90, 16.0f, 6.0f },
    };

    for (const auto& c : reads)
    {
        SK_GrainVoice voice;
        voice.setSampleRate (44100.0, 1000);
        voice.setLength (50);
        voice.start (0.0f, 0, c.increment, c.legacy, c.w, L, false);
        voice.process (buffer.data(), L);
        EXPECT_FLOAT_EQ (voice.readPosition, c.after) << "legacy " << c.legacy << " inc " << c.increment;
    }
}

// A pool reading a recorder of the given length; the scheduler's bounds are
// opened up so the timing under test is not hidden by them.
struct PoolFixture
{
    explicit PoolFixture (float bufferMs = 1000.0f, int grains = 32)
    {
        recorder.setSampleRate (44100.0f, bufferMs);
        scheduler.setSampleRate (44100.0);
        pool.setSampleRate (44100.0);
        pool.setNumGrains (grains);
    }

    // The sample is recorded before the pool runs, so the pool sees the write index as it stands
    // after this sample. The model comparison below keeps the same order.
    float step (float x = 0.1f)
    {
        recorder.write (x, false);
        return pool.process (recorder, scheduler, 44100.0);
    }

    SK_GrainRecorder recorder;
    SK_GrainScheduler scheduler;
    SK_GrainPool pool;
};

TEST (OmbrelleGrainPool, GrainLengthIsHeldBelowTheBufferLength)
{
    PoolFixture f (20.0f);   // 882 samples
    // With the scheduler allowing up to 10000, only the buffer's 882 samples can hold the
    // requested 5000 down, to 881.
    f.scheduler.grainLength = 5000;
    f.scheduler.minLength = 1;
    f.scheduler.maxLength = 10000;
    f.step();

    ASSERT_EQ (f.pool.getActiveCount(), 1);
    // Slots are visited from the highest down, so the first grain of a 32-slot pool lands in slot
    // 31.
    EXPECT_EQ (f.pool.getVoice (31).length, f.recorder.getLength() - 1);
}

TEST (OmbrelleGrainPool, GainTableIsOneOverTheRootOfTheGrainCount)
{
    SK_GrainPool pool;
    pool.setNumGrains (32);

    for (int k = 1; k <= 32; ++k)
        EXPECT_NEAR (pool.getGainTableEntry (k - 1), 1.0 / std::sqrt ((double) k), 1.0e-4) << k;
}

TEST (OmbrelleGrainPool, OutputGainIsOneUpToTwoGrainsThenOneOverTheirRoot)
{
    struct Case { int maxActive; float expected; };
    constexpr Case cases[] = { { 1, 1.0f }, { 2, 1.0f }, { 4, 0.5f }, { 8, 0.35355f }, { 32, 0.17678f } };

    for (const auto& c : cases)
    {
        PoolFixture f;
        f.scheduler.maxActiveGrains = c.maxActive;
        f.scheduler.minLength = 1;
        f.scheduler.grainLength = 441;
        // Grains of 441 samples started every 441 / n samples overlap about n deep, which keeps
        // the active count near its limit.
        f.scheduler.spacing = 441.0 / c.maxActive;

        for (int i = 0; i < 44100; ++i)
        {
            f.step();
            ASSERT_LE (f.pool.getActiveCount(), c.maxActive);
        }

        // The gain is smoothed by 0.0005 per sample, a time constant of 2000 samples, so after
        // 44100 samples it has settled.
        EXPECT_NEAR (f.pool.getOutputGain(), c.expected, 0.01f) << c.maxActive;
    }
}

TEST (OmbrelleGrainPool, PitchRatiosAreHeldToASixteenthAndSixteen)
{
    // Without a scale the ratio is 2^(steps / 12) plus 1.75 times the modulation, clamped
    // afterwards: -60 steps give 0.03125, raised to 0.0625, and -48 steps with modulation -1 give
    // a negative sum, also raised to 0.0625.
    struct Case { float steps; int scale; float modulation; float expected; };
    const Case cases[] =
    {
        { 0.0f, 0, 0.0f, 1.0f }, { 12.0f, 0, 0.0f, 2.0f }, { -12.0f, 0, 0.0f, 0.5f },
        { -60.0f, 0, 0.0f, 0.0625f }, { -48.0f, 0, 0.0f, 0.0625f }, { 60.0f, 0, 0.0f, 16.0f },
        { 0.0f, 0, 1.0f, 2.75f }, { -48.0f, 0, -1.0f, 0.0625f },   // no scale: 1.75 m is added
        { 0.0f, 5, 0.0f, 1.0f }, { 7.0f, 5, 0.0f, 2.0f },          // Major: 7 steps = 12 semitones
        { 30.0f, 3, 0.0f, 16.0f },
    };

    for (const auto& c : cases)
    {
        PoolFixture f;
        f.pool.setScale (c.scale);
        f.pool.setPitch (c.steps);
        f.pool.setPitchModulation (c.modulation);
        f.step();

        ASSERT_EQ (f.pool.getActiveCount(), 1);
        EXPECT_NEAR (f.pool.getVoice (31).increment, c.expected, 1.0e-5f)
            << "steps " << c.steps << " scale " << c.scale << " mod " << c.modulation;
    }
}

TEST (OmbrelleGrainPool, ScaledPitchModulationMultipliesThePitchRatio)
{
    // With a scale set, modulation counts in scale steps, twelve per unit, and its ratio
    // multiplies that of the pitch. Seven Major steps with 1/12 give 2 * 2^(2/12), about 2.245.
    // One step down from the root is a single semitone, hence the -1/12 in the last row.
    struct Case { float steps; float modulation; float expected; };
    const Case cases[] =
    {
        { 0.0f, 0.0f, 1.0f },                                   // Major, "Pitch" 0: unison
        { 7.0f, 0.0f, 2.0f },                                   // an octave, not an octave + 1
        { 0.0f, 1.0f / 12.0f, std::pow (2.0f, 2.0f / 12.0f) },  // one step up: 2 semitones
        { 7.0f, 1.0f / 12.0f, 2.0f * std::pow (2.0f, 2.0f / 12.0f) },
        { 7.0f, -1.0f / 12.0f, 2.0f * std::pow (2.0f, -1.0f / 12.0f) },
    };

    for (const auto& c : cases)
    {
        PoolFixture f;
        f.pool.setScale (5);
        f.pool.setPitch (c.steps);
        f.pool.setPitchModulation (c.modulation);
        f.step();
        EXPECT_NEAR (f.pool.getVoice (31).increment, c.expected, 1.0e-5f) << c.steps << " " << c.modulation;
    }

    // The modulation leaves the remembered step count alone: a scale change
    // re-tunes "Pitch" (2 steps: Major 4, Minor 3), not the modulation's 6.
    SK_GrainPool pool;
    pool.setScale (5);
    pool.setPitch (2.0f);
    pool.setPitchModulation (0.5f);
    EXPECT_EQ (pool.getScale().getLastStepCount(), 2);
    pool.setScale (6);
    EXPECT_EQ (pool.getQuantisedPitch(), 3);
}

TEST (OmbrelleGrainPool, StretchDeadBandZeroesEveryPlayhead)
{
    // Strictly between 0.47 and 0.53 stretching is off. From 0.53 up the speed is the value
    // itself; at 0.47 and below it is the value plus 0.03, so 0.47 moves by 0.5 and 0 still creeps
    // by 0.03.
    struct Case { float stretch; bool active; float speed; };
    constexpr Case cases[] =
    {
        { 0.5f, false, 0.0f }, { 0.48f, false, 0.0f }, { 0.52f, false, 0.0f },
        { 0.53f, true, 0.53f }, { 0.47f, true, 0.5f }, { 1.0f, true, 1.0f }, { 0.0f, true, 0.03f },
        { -0.5f, true, -0.47f },
    };

    for (const auto& c : cases)
    {
        PoolFixture f;
        // Per-grain mode makes each slot advance its own playhead, so the whole array can be
        // checked.
        f.pool.setPerGrainStretch (true);
        f.pool.setStretch (0.9f);
        // A hundred samples at 0.9 carry the playheads to about 90, so that a later zero proves a
        // reset and not an untouched start value.
        for (int i = 0; i < 100; ++i)
            f.step();

        float before[SK_GrainPool::maxSlots];
        for (int j = 0; j < SK_GrainPool::maxSlots; ++j)
        {
            before[j] = f.pool.getStretchPlayhead (j);
            ASSERT_GT (before[j], 0.0f);
        }

        f.pool.setStretch (c.stretch);
        f.step();
        EXPECT_EQ (f.pool.isStretchActive(), c.active) << c.stretch;

        for (int j = 0; j < SK_GrainPool::maxSlots; ++j)
            EXPECT_NEAR (f.pool.getStretchPlayhead (j), c.active ? before[j] + c.speed : 0.0f, 1.0e-4f)
                << c.stretch << " slot " << j;
    }

    // The modulation moves the same dead band.
    PoolFixture f;
    f.pool.setStretch (0.9f);
    f.step();
    // 0.9 - 0.4 = 0.5 falls in the middle of the dead band.
    f.pool.setStretchModulation (-0.4f);
    f.step();
    EXPECT_FALSE (f.pool.isStretchActive());
    EXPECT_EQ (f.pool.getStretchPlayhead (0), 0.0f);
}

TEST (OmbrelleGrainPool, PlayheadsWrapIntoTheBufferInBothDirections)
{
    for (float stretch : { 1.0f, -1.0f })
    {
        PoolFixture f (10.0f);   // 441 samples
        f.pool.setStretch (stretch);

        // 2000 samples at speed 1 or -0.97 go round the 441-sample buffer more than four times.
        for (int i = 0; i < 2000; ++i)
        {
            f.step();
            const float p = f.pool.getStretchPlayhead (0);
            ASSERT_GE (p, 0.0f);
            ASSERT_LT (p, 441.0f);
        }
    }
}

TEST (OmbrelleGrainPool, AtMostOneGrainStartsPerSampleAtTheSpacing)
{
    struct Case { double spacing; int minLength; int expectedGap; };
    // The spacing is clamped to the length limits and truncated: 0.2 becomes 1, 100.7 becomes 100,
    // 100 is raised to the minimum of 300, and 5000 is cut to 4410.
    constexpr Case cases[] = { { 0.2, 1, 1 }, { 1.0, 1, 1 }, { 100.7, 1, 100 }, { 100.0, 300, 300 }, { 5000.0, 1, 4410 } };

    for (const auto& c : cases)
    {
        PoolFixture f;
        f.scheduler.grainLength = 441;
        f.scheduler.minLength = c.minLength;
        f.scheduler.maxLength = 4410;
        f.scheduler.spacing = c.spacing;
        f.scheduler.maxActiveGrains = 32;

        std::vector<int> startSamples;
        uint64_t starts = 0;

        for (int i = 0; i < 20000; ++i)
        {
            f.step();
            const auto now = f.pool.getGrainStartCount();
            ASSERT_LE (now - starts, 1u) << "sample " << i;
            if (now != starts)
                startSamples.push_back (i);
            starts = now;
        }

        // Two starts would give just one gap, so at least three are wanted. At a gap of 1 the 32
        // grains fill up long before the first one ends, the starts then wait for free slots, and
        // only the active count is checked.
        ASSERT_GT (startSamples.size(), 2u);

        // While fewer than the maximum are active, starts follow the spacing.
        if (c.expectedGap * 32 > 441)
            for (size_t s = 1; s < startSamples.size(); ++s)
                ASSERT_EQ (startSamples[s] - startSamples[s - 1], c.expectedGap) << c.spacing;
        else
            EXPECT_LE (f.pool.getActiveCount(), 32);
    }
}
}

namespace
{
// The pool's sample step written plainly: every slot visited in descending
// order, each voice through SK_GrainVoice::process. The pool must give the
// same bits (pitch without a scale, so the modulation adds to the ratio).
struct ReferencePool
{
    static constexpr int maxSlots = SK_GrainPool::maxSlots;

    ReferencePool (double fs, int grains)
    {
        const int longest = (int) (fs * SK_GrainScheduler::longestGrainMs / 1000.0) + 1;
        for (auto& v : voices)
            v.setSampleRate (fs, longest);
        slots = grains;
        for (int k = 1; k <= maxSlots + 1; ++k)
            gainTable[(size_t) (k - 1)] = (float) (1.0 / std::sqrt ((double) k));
        rate = fs;
    }

    // Plays one sample. Values shared by the slots are worked out first, then each slot steps a
    // playhead and either reads its grain or, if free, may start one. The active count and
    // countdown change during the walk, so the slot order affects the result.
    float process (const SK_GrainRecorder& buffer, const SK_GrainScheduler& scheduler) noexcept
    {
        const int L = buffer.getLength();
        const int W = buffer.getWriteIndex();
        const float* data = buffer.getData();
        const float span = (float) L;

        int len = scheduler.grainLength;
        if (len >= L)  len = L - 1;
        // A length of zero or less falls back to 16 ms, 705 samples at 44100 Hz.
        if (len <= 0)  len = (int) (rate * 16.0 / 1000.0);

        const float pos = juce::jlimit (-1.0f, 1.0f, position + positionModulation);
        const int offset = (int) std::floor (std::abs (pos) * span);
        // The direction follows the position without its modulation, whereas the offset uses the
        // size of the sum. Position 0.1 with modulation -0.3 reads forward at an offset of 0.2
        // buffers.
        const bool reverse = position < 0.0f;

        const float v = juce::jlimit (-1.0f, 1.0f, stretch + stretchModulation);
        float speed = 0.0f;

        if (v >= 0.53f)     { speed = v; stretchActive = true; }
        else if (v > 0.47f) { stretchActive = false; stretchPlayheads.fill (0.0f); }
        else                { speed = v + 0.03f; stretchActive = true; }

        // The count is still that of the previous sample here, so a grain started below affects
        // the gain from the next sample on.
        const float target = active > 2 ? gainTable[(size_t) (active - 1)] : 1.0f;
        outputGain += (target - outputGain) * 0.0005f;

        float out = 0.0f;

        for (int k = slots - 1; k >= 0; --k)
        {
            // When shared, the playhead of slot 0 is stepped once per slot, not once per sample:
            // 16 slots at speed 0.8 move it by 12.8, and each slot sees a different intermediate
            // value.
            auto& playhead = stretchPlayheads[(size_t) (perGrainStretch ? k : 0)];
            playhead += speed;
            if (playhead >= span || playhead < 0.0f)
                playhead = SK_GrainVoice::wrapPosition (playhead, span);

            auto& voice = voices[(size_t) k];

            if (voice.active)
            {
                out += voice.process (data, L) * outputGain;

                if (voice.age >= voice.length)
                {
                    // The freed slot itself is not refilled in this visit, but the lowered count
                    // lets a slot further down start a grain in the same sample.
                    voice.reset();
                    --active;
                }
            }
            else if (countdown == 0 && active < scheduler.maxActiveGrains)
            {
                // Size modulation covers the distance to the maximum and is truncated: 2205 +
                // (int) (3795 * 0.5) = 4102.
                int n = len + (int) ((float) (scheduler.maxLength - len) * sizeModulation);
                n = juce::jlimit (scheduler.minLength, scheduler.maxLength, n);
                if (n > 0)
                    voice.setLength (n);

                float p = pitchModulation + pitchRatio;
                p = p < 0.0625f ? 0.0625f : std::min (16.0f, p);

                // The read-ahead uses the voice's length, so setLength must come first; otherwise
                // it would be computed for the previous grain.
                float a = stretchActive ? playhead : SK_GrainPool::pitchReadAhead (voice.length, p);
                if (a >= span)
                    a = SK_GrainVoice::wrapPosition (a, span);

                voice.start (a, offset, p, legacy, W, L, reverse);

                // Adding at least the minimum length of 1 makes the countdown nonzero, which stops
                // the remaining slots from starting a second grain in this sample.
                countdown += (int) juce::jlimit ((double) scheduler.minLength, (double) scheduler.maxLength,
                                                 scheduler.spacing);
                ++active;
            }
        }

        // The starting sample counts too: a spacing of 120 leaves 119 here, and the next start
        // falls exactly 120 samples later.
        countdown = std::max (0, countdown - 1);
        return out;
    }

    double rate = 44100.0;
    int slots = 1, countdown = 0, active = 0;
    std::array<float, maxSlots> stretchPlayheads {};
    std::array<float, maxSlots + 1> gainTable {};
    std::array<SK_GrainVoice, maxSlots> voices;
    float stretch = 0.0f, stretchModulation = 0.0f, position = 0.0f, positionModulation = 0.0f;
    float pitchRatio = 1.0f, pitchModulation = 0.0f, sizeModulation = 0.0f, outputGain = 0.0f;
    bool stretchActive = false, perGrainStretch = false, legacy = false;
};

TEST (OmbrelleGrainPool, GivesTheBitsOfThePlainSlotWalk)
{
    struct Case
    {
        float stretch, stretchModulation, position, pitch, pitchModulation, sizeModulation;
        bool perGrain, legacy;
        int grains, laterGrains;
        double spacing;
    };

    constexpr Case cases[] = {
        { 0.0f,   0.0f,  0.0f,   0.0f,  0.0f,  0.0f, false, false, 32, 32,  120.0 },
        { 0.8f,   0.0f,  0.3f,   7.0f,  0.0f,  0.2f, false, false, 16, 16,   40.0 },
        { -0.6f,  0.1f, -0.4f, -12.0f,  0.3f,  0.0f, true,  false, 24,  9,   25.0 },
        { 0.9f,  -0.2f,  0.7f,  12.0f, -0.2f,  0.5f, true,  true,  32, 12,   60.0 },
        { 0.5f,   0.0f, -0.9f,   3.0f,  0.0f,  1.0f, false, true,   8, 32,    3.0 },
        { -1.0f,  0.0f,  0.1f,  24.0f,  0.5f, -0.3f, false, false, 32,  4,    1.0 },
    };

    for (const auto& c : cases)
    {
        PoolFixture f (300.0f, c.grains);
        ReferencePool reference (44100.0, c.grains);

        f.scheduler.grainLength = 2205;
        f.scheduler.minLength = 1;
        f.scheduler.maxLength = 6000;
        f.scheduler.spacing = c.spacing;
        f.scheduler.maxActiveGrains = 32;

        f.pool.setStretch (c.stretch);
        f.pool.setStretchModulation (c.stretchModulation);
        f.pool.setPosition (c.position);
        f.pool.setPitch (c.pitch);
        f.pool.setPitchModulation (c.pitchModulation);
        f.pool.setSizeModulation (c.sizeModulation);
        f.pool.setPerGrainStretch (c.perGrain);
        f.pool.setLegacy (c.legacy);

        reference.stretch = c.stretch;
        reference.stretchModulation = c.stretchModulation;
        reference.position = c.position;
        // The ratio is taken from the pool, so the comparison covers the sample step and not the
        // pitch calculation.
        reference.pitchRatio = f.pool.getPitchRatio();
        reference.pitchModulation = 1.75f * c.pitchModulation;
        reference.sizeModulation = c.sizeModulation;
        reference.perGrainStretch = c.perGrain;
        reference.legacy = c.legacy;

        float last = 0.0f;

        for (int i = 0; i < 40000; ++i)
        {
            // Changing the slot count mid-run tests both directions. After going from 24 to 9 the
            // model no longer visits slots 9 to 23, yet their grains still count as active, and
            // the pool must report the same number.
            if (i == 20000)
            {
                f.pool.setNumGrains (c.laterGrains);
                reference.slots = c.laterGrains;
            }

            // fed back, so any difference would grow rather than fade
            const float x = 0.5f * std::sin (0.0123f * (float) i) + 0.6f * last;
            // One write serves both, so pool and model read identical data and write index.
            f.recorder.write (x, false);
            const float y = f.pool.process (f.recorder, f.scheduler, 44100.0);
            const float r = reference.process (f.recorder, f.scheduler);

            ASSERT_EQ (y, r) << "sample " << i << " stretch " << c.stretch << " grains " << c.grains;
            ASSERT_EQ (f.pool.getActiveCount(), reference.active) << "sample " << i;
            last = y;
        }

        // Guards against the two agreeing merely because hardly any grains played.
        EXPECT_GT (f.pool.getGrainStartCount(), 100u);
    }
}
}

// The window of a run, piece by piece, is the window point by point.
TEST (SK_GrainVoice, WindowRunMatchesThePointwiseWindow)
{
    SK_GrainVoice voice;
    voice.setSampleRate (48000.0, 4000);

    for (const int n : { 10, 11, 13, 16, 64, 101, 2880 })
    {
        voice.setLength (n);
        float gain[16], out[16];

        // The gains all differ, so a window value paired with the wrong gain would show.
        for (int j = 0; j < 16; ++j)
            gain[j] = 0.5f + 0.03f * (float) j;

        // Starting at each age lets the 16-sample run straddle the borders between rise, hold and
        // fall at each possible offset. Near the end the run is shortened so it never passes the
        // grain.
        for (int age = 0; age < n; ++age)
        {
            const int count = std::min (16, n - age);
            voice.age = age;
            voice.windowRun (gain, out, count);

            for (int j = 0; j < count; ++j)
                ASSERT_EQ (out[j], voice.windowAt (age + j) * gain[j]) << "length " << n << " age " << age << " j " << j;
        }
    }
}

namespace
{
// The shared stretch playhead's steps, one addition and wrap at a time.
TEST (OmbrelleGrainPool, SharedPlayheadStepsGiveTheOneByOneBits)
{
    uint32_t noise = 99u;
    // Unsigned overflow wraps by definition, so the sequence repeats on each run. The top 24 bits
    // over 2^24 give values from 0 to just below 1, all exact in a float.
    const auto next = [&noise] { noise = noise * 1664525u + 1013904223u; return (float) (noise >> 8) / 16777216.0f; };
    // Includes both directions, standstill, and a step so small that adding it to a large position
    // changes nothing.
    const float speeds[] = { 0.03f, -0.03f, 0.53f, 1.0f, -0.97f, 0.75f, 0.0f, 1.0e-7f, 0.5f, 0.25f };
    int tested = 0;

    for (const float span : { 441.0f, 4800.0f, 96000.0f, 288000.0f })
    {
        for (int round = 0; round < 20000; ++round)
        {
            const float speed = speeds[(size_t) round % 10];
            const int steps = 1 + round % 32;
            float start = next() * span;

            // Float spacing changes at powers of two, so rounding differs just below and above
            // them. The exponents run up to 2^17, beyond the smaller spans.
            if (round % 7 == 0)   // close to the binade edges and the wraps
                start = std::ldexp (1.0f, 1 + round % 17) - 0.5f * next();
            if (round % 11 == 0)
                start = span - next() * 2.0f;

            // Starts outside the buffer are skipped, since a playhead is expected to lie in it
            // already.
            if (! (start >= 0.0f && start < span))
                continue;

            float expected = start;
            for (int k = 0; k < steps; ++k)
            {
                expected += speed;
                if (expected >= span || expected < 0.0f)
                    expected = SK_GrainVoice::wrapPosition (expected, span);
            }

            const float got = SK_GrainPool::advanceSharedPlayhead (start, speed, steps, span);
            // Comparing bytes also tells -0.0 from 0.0, which == would treat as equal.
            ASSERT_EQ (std::memcmp (&got, &expected, sizeof (float)), 0)
                << start << " + " << steps << " x " << speed << " in " << span << ": " << got << " vs " << expected;
            ++tested;
        }
    }

    // Of the 80000 rounds more than 60000 must survive the skip, or the test would have lost its
    // coverage.
    EXPECT_GT (tested, 60000);
}
}
