/*
 * Checks the ground the engine stands on: what setSampleRate sizes and restores, how the delay
 * memory is read at any delay, how the setters turn milliseconds and hertz into values per frame,
 * and what non-finite input does. The set-up test walks a table that pairs expected figures with
 * small reader functions. Other tests change settings and read the stored target, or run frames
 * and judge the output. Levels and times are targets that smoothed values approach frame by frame,
 * so tests of settled sound run silence first. Two plain tests stand outside the rate suite, since
 * they need a sequence of rates or an engine that was never prepared.
 */
#include "KestraneEngineTestSupport.h"
#include "AllocationCounter.h"

#include <functional>
#include <limits>
#include <string>

using namespace kestranetest;

class KestraneCore : public EngineTest {};

namespace
{
// Coefficient of a one-pole smoother, exp (-2 pi / (time * rate)). 10 ms at 44100 Hz are 441
// samples and give about 0.9859. It is computed in float because the rows that use it have a
// tolerance of 0 and must round as the engine does.
float coefficient (double seconds, double rate)
{
    return std::exp (-6.2831855f / ((float) seconds * (float) rate));
}

// One figure of the set-up state. actual is called on the engine after setSampleRate, and a
// tolerance of 0 asks for exact equality.
struct SetupRow
{
    std::string name;
    double expected;
    std::function<double (const SK_KestraneEngine&)> actual;
    double tolerance = 0.0;
};

std::vector<SetupRow> setupRows (double fs)
{
    using E = const SK_KestraneEngine&;
    // The time rows follow from one default: a 5 ms echo is 220.5 samples at 44100 Hz and gives
    // 200 pan cycles a second. With 4096 phase steps to a cycle that is an increment of about
    // 18.58 per frame. Sizes are truncated to whole samples, not rounded.
    std::vector<SetupRow> rows {
        { "memory size", std::trunc (5010.0 * fs * 0.001), [] (E e) { return (double) e.buffer.size(); } },
        { "capacity", std::trunc (5010.0 * fs * 0.001), [] (E e) { return (double) e.capacity; } },
        { "write index", 0.0, [] (E e) { return (double) e.writeIndex; } },
        { "ms per sample", 1000.0 / fs, [] (E e) { return (double) e.msPerSample; }, 1.0e-9 },
        { "pre-delay line size", std::trunc (fs * 1010.0 * 0.001), [] (E e) { return (double) e.preDelayLine.size; } },
        { "pre-delay line delay", 0.1, [] (E e) { return (double) e.preDelayLine.targetDelay; }, 1.0e-7 },
        { "pre-delay smoother", (double) coefficient (0.050, fs), [] (E e) { return (double) e.preDelaySmoother.coefficient; } },
        { "pre-delay state", 0.0, [] (E e) { return (double) e.preDelaySmoother.value; } },
        { "shifter pitch", 12.0, [] (E e) { return (double) e.shifter.semitones; } },
        { "shifter mix", 1.0, [] (E e) { return (double) e.shifter.mix; } },
        { "shifter window", std::trunc (0.114 * fs), [] (E e) { return (double) e.shifter.window; } },
        { "echo time", 5.0, [] (E e) { return (double) e.echoTimeMs.load(); } },
        { "echo target", 5.0 * fs * 0.001, [] (E e) { return (double) e.echoTarget.load(); }, 1.0e-4 },
        { "echo active", 1.0, [] (E e) { return e.echoActive.load() ? 1.0 : 0.0; } },
        { "echo smoother", (double) coefficient (0.001, fs), [] (E e) { return (double) e.echoSmoothCoefficient.load(); } },
        { "echo state", 0.0, [] (E e) { return (double) e.echoSmoother.value; } },
        { "pan increment", 200.0 * 4096.0 / fs, [] (E e) { return (double) e.panIncrement.load(); }, 1.0e-4 },
        { "pan phase", 0.0, [] (E e) { return (double) e.panOscillator.phase; } },
        { "mod phase", 0.0, [] (E e) { return (double) e.modOscillator.phase; } },
        { "mod random smoother", (double) std::exp (-6.2831855f / (float) fs), [] (E e) { return (double) e.modOscillator.smoothCoefficient; } },
        { "ER mix smoother", (double) coefficient (0.010, fs), [] (E e) { return (double) e.erMixSmoother.coefficient; } },
        { "diffusion smoother", (double) coefficient (0.010, fs), [] (E e) { return (double) e.diffusionSmoother.coefficient; } },
        { "low cut type", 5.0, [] (E e) { return (double) e.lowCut.type; } },
        { "low cut frequency", 300.0 / fs, [] (E e) { return e.lowCut.frequency; }, 1.0e-12 },
        { "low cut gain", 0.0, [] (E e) { return e.lowCut.gainDb; } },
        { "high cut type", 6.0, [] (E e) { return (double) e.highCut.type; } },
        { "high cut frequency", 2000.0 / fs, [] (E e) { return e.highCut.frequency; }, 1.0e-12 },
        { "high cut gain", 0.0, [] (E e) { return e.highCut.gainDb; } },
        { "feedback high-pass type", 1.0, [] (E e) { return (double) e.feedbackHighPass.type; } },
        { "feedback high-pass frequency", 30.0 / fs, [] (E e) { return e.feedbackHighPass.frequency; }, 1.0e-12 },
        { "EQ low type", 5.0, [] (E e) { return (double) e.eqLow.type; } },
        { "EQ low frequency", 1000.0 / fs, [] (E e) { return e.eqLow.frequency; }, 1.0e-12 },
        { "EQ low Q", 0.58, [] (E e) { return e.eqLow.q; }, 1.0e-6 },
        { "EQ low gain", 0.0, [] (E e) { return e.eqLow.gainDb; } },
        { "EQ mid type", 4.0, [] (E e) { return (double) e.eqMid.type; } },
        { "EQ mid frequency", 4000.0 / fs, [] (E e) { return e.eqMid.frequency; }, 1.0e-12 },
        { "EQ mid Q", 0.707, [] (E e) { return e.eqMid.q; }, 1.0e-6 },
        { "EQ mid gain", 0.0, [] (E e) { return e.eqMid.gainDb; } },
        { "EQ high type", 6.0, [] (E e) { return (double) e.eqHigh.type; } },
        { "EQ high frequency", 8000.0 / fs, [] (E e) { return e.eqHigh.frequency; }, 1.0e-12 },
        { "EQ high gain", 0.0, [] (E e) { return e.eqHigh.gainDb; } },
        { "swell follower", (double) coefficient (0.025, fs), [] (E e) { return (double) e.swellCoefficient.load(); } },
        { "swell state", 0.0, [] (E e) { return (double) e.swellFollower.value; } },
        { "dry smoother", (double) coefficient (0.010, fs), [] (E e) { return (double) e.drySmoother.coefficient; } },
        { "wet smoother", (double) coefficient (0.010, fs), [] (E e) { return (double) e.wetSmoother.coefficient; } },
        { "dry state", 0.0, [] (E e) { return (double) e.drySmoother.value; } },
        { "wet state", 0.0, [] (E e) { return (double) e.wetSmoother.value; } },
        { "dry target", 1.0, [] (E e) { return (double) e.dryLevel.load(); } },
        { "wet target", 0.25, [] (E e) { return (double) e.wetLevel.load(); } },
    };

    // The readers capture i by value, because they are called long after this loop has ended.
    for (int i = 0; i < SK_KestraneEngine::numErTaps; ++i)
    {
        rows.push_back ({ "ER time smoother " + std::to_string (i), (double) coefficient (0.025, fs),
                          [i] (E e) { return (double) e.erTimeSmoothers[(size_t) i].coefficient; } });
        rows.push_back ({ "ER time state " + std::to_string (i), 0.0,
                          [i] (E e) { return (double) e.erTimeSmoothers[(size_t) i].value; } });
    }

    for (int i = 0; i < SK_KestraneEngine::numDiffusers; ++i)
        rows.push_back ({ "diffuser time smoother " + std::to_string (i), (double) coefficient (0.025, fs),
                          [i] (E e) { return (double) e.diffuserTimeSmoothers[(size_t) i].coefficient; } });

    for (int i = 0; i < SK_KestraneEngine::numModulators; ++i)
    {
        // The phase gains 1 over one period. A period of 10 s at 44100 Hz would give about 2.27e-6
        // per frame, which is why the tolerance is as small as 1e-11.
        const double period = SK_KestraneEngine::modulatorPeriods[(size_t) i];
        rows.push_back ({ "modulator phase " + std::to_string (i), -1.0,
                          [i] (E e) { return (double) e.modulators[(size_t) i].phase; } });
        rows.push_back ({ "modulator increment " + std::to_string (i), 1.0 / period / fs,
                          [i] (E e) { return (double) e.modulators[(size_t) i].increment; }, 1.0e-11 });
    }

    return rows;
}
}

TEST_P (KestraneCore, SetSampleRateSizesTheMemoryAndRestoresTheSetUpValues)
{
    // The first rate is above the tested one in one case and below it in the other. From 96000 to
    // 44100 Hz the memory has to shrink, and from 22050 to 88200 Hz it has to grow.
    auto e = makeEngine (fs() == 44100.0 ? 96000.0 : 22050.0);

    // Settings a previous session left behind.
    e->setLowCut (-10.0f);
    e->setHighCut (-7.0f);
    e->setEqLow (200.0f, 6.0f);
    e->setEqMid (900.0f, 2.0f, -4.0f);
    e->setEqHigh (12000.0f, 3.0f);
    e->setEchoTime (300.0f);
    e->setSmoothing (40.0f);
    e->setDryLevel (0.2f);
    e->setWetLevel (0.9f);
    e->setPreDelay (80.0f);
    e->setErMix (1.0f);
    e->setErLevel (0, 1.0f);
    e->setDiffusion (1.0f);
    // Fills the lines and moves the smoothed states away from 0, so that the zeros checked after
    // the second set-up prove a reset.
    for (int i = 0; i < 3000; ++i)
        frame (*e, 0.3f, -0.2f, 1.0f, 0.5f);

    e->setSampleRate (fs());

    // EXPECT rather than ASSERT, so a single run names every row that is wrong.
    for (const auto& row : setupRows (fs()))
        EXPECT_NEAR (row.actual (*e), row.expected, row.tolerance) << row.name << " at " << fs();

    // Stops at the first sample left over, since a memory that was not cleared would otherwise
    // report hundreds of thousands of them.
    for (float v : e->buffer)
        ASSERT_EQ (v, 0.0f);
    for (float v : e->preDelayLine.buffer)
        ASSERT_EQ (v, 0.0f);
}

TEST_P (KestraneCore, MemoryLengthsMatchTheNamedFigures)
{
    auto e = makeEngine();
    // Plain numbers here guard the formula used in the set-up rows: 5010 ms are 220941 samples at
    // 44100 Hz and 441882 at 88200 Hz.
    EXPECT_EQ (e->capacity, fs() == 44100.0 ? 220941 : 441882);
    EXPECT_EQ (e->buffer.size(), (size_t) e->capacity);
}

TEST (KestraneEngine, SizedOnceForTheHighestRateLaterRateChangesAndFramesDoNotAllocate)
{
    juce::ScopedNoDenormals noDenormals;
    auto e = std::make_unique<SK_KestraneEngine>();
    // This call may allocate. It comes before the counter exists and uses the highest rate of the
    // test, so the later rates need no more memory.
    e->setSampleRate (88200.0);

    AllocationCounter counter;
    e->setSampleRate (44100.0);
    // A filter redesign belongs in the counted part, as it can happen while sound is running.
    e->setEqMid (700.0f, 1.5f, 6.0f);
    for (int i = 0; i < 2000; ++i)
        frame (*e, 0.5f, -0.5f, 1.0f, 0.89f);
    e->clear();
    e->setSampleRate (88200.0);
    // Turns the pitch shifter on, so its frames are counted too.
    e->setShimmer (1.0f);
    for (int i = 0; i < 2000; ++i)
        frame (*e, 0.5f, -0.5f, 1.0f, 0.89f);
    e->clear();

    EXPECT_EQ (counter.count(), 0u);
    // Shows that the memory really went back to full length without allocating.
    EXPECT_EQ (e->capacity, 441882);
}

TEST (KestraneEngine, UnpreparedEngineLeavesTheFrameAlone)
{
    // No setSampleRate, so there is no prepared memory to index. The frame has to come back
    // exactly as it went in.
    SK_KestraneEngine e;
    auto out = frame (e, 0.25f, -0.5f);
    EXPECT_EQ (out.first, 0.25f);
    EXPECT_EQ (out.second, -0.5f);
}

//==============================================================================
// readDelay: the memory holds its own index, so a read returns the position.
TEST_P (KestraneCore, ReadDelayWeighsNeighboursAndWrapsAnyDelay)
{
    auto e = makeEngine();
    const int n = e->capacity;
    // A float holds whole numbers exactly up to 16777216, far above the largest index of 441881,
    // so each stored position is exact.
    for (int i = 0; i < n; ++i)
        e->buffer[(size_t) i] = (float) i;

    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();

    // w is the write index, d the delay in samples, and the result is the position w - d, wrapped
    // into the memory. For w 100 and d 1.25 the read weighs 99 by 0.75 and 98 by 0.25, which gives
    // 98.75. The fractions survive the largest row as well: three lengths plus 1.25 at 88200 Hz is
    // 1325647.25, where floats are still 1/8 apart.
    struct Row { int w; float d; double expected; };
    const Row rows[] = {
        { 100, 1.0f, 99.0 },
        { 100, 1.25f, 98.75 },
        { 100, 1.75f, 98.25 },
        { 100, 0.0f, 100.0 },
        { 100, -2.5f, 102.5 },                                // ahead of the write index
        { 0, 0.5f, 0.5 * (n - 1) },                           // between the last and the first sample
        { n, 2.0f, n - 2.0 },                                 // index at N before the next write wraps
        { 100, (float) n + 1.25f, 98.75 },                    // one length beyond
        { 100, 3.0f * (float) n + 1.25f, 98.75 },             // several lengths beyond
        { 100, -(float) n - 2.5f, 102.5 },
        { 100, inf, 100.0 },                                  // not finite: no delay
        { 100, -inf, 100.0 },
        { 100, nan, 100.0 },
    };

    for (const auto& r : rows)
    {
        e->writeIndex = r.w;
        // The tolerance grows with the expected position, because floats get coarser: it is 0.001
        // at 98.75 and about 0.11 at 110470.
        EXPECT_NEAR (e->readDelay (r.d), r.expected, 1.0e-3 * std::max (1.0, std::abs (r.expected) * 1.0e-3))
            << "w " << r.w << " d " << r.d << " at " << fs();
    }

    // Enormous finite delays land somewhere inside the memory at once.
    e->writeIndex = 7;
    // Floats of this size have no fractional part left, and 16777217 itself rounds to 16777216.
    // Only a valid position is asked for, and quickly: wrapping by repeated subtraction would
    // practically never finish at 1e30.
    for (float d : { 1.0e30f, -1.0e30f, 3.4e38f, 16777217.0f })
    {
        const float v = e->readDelay (d);
        EXPECT_TRUE (v >= 0.0f && v <= (float) (n - 1)) << d;
    }
}

// A tempo below 1 beat per minute gives an infinite echo time. The engine keeps
// the last time; an infinite delay written straight into the echo path reads as
// no delay. Either way the frame finishes and stays finite.
TEST_P (KestraneCore, NonFiniteEchoTimeNeitherHangsNorPoisonsTheLoop)
{
    auto e = makeEngine();
    e->setEchoTime (250.0f);
    // Neither of these two calls may replace the stored 250 ms or the target derived from it,
    // 11025 samples at 44100 Hz.
    e->setEchoTime (std::numeric_limits<float>::infinity());
    e->setEchoTime (std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (e->echoTimeMs.load(), 250.0f);
    EXPECT_NEAR (e->echoTarget.load(), 250.0 * fs() * 0.001, 1.0e-2);

    // Writes past the setter, which would refuse the value, so that the read path itself meets an
    // infinite delay.
    e->echoTimeMs = std::numeric_limits<float>::infinity();
    e->echoTarget = std::numeric_limits<float>::infinity();
    e->setWetLevel (1.0f);
    for (int i = 0; i < samples (0.2); ++i)
    {
        auto out = frame (*e, 0.5f, 0.5f, 1.0f, 0.89f);
        ASSERT_TRUE (std::isfinite (out.first) && std::isfinite (out.second)) << i;
    }

    // A finite time again brings the echo back.
    e->setEchoTime (100.0f);
    runSilence (*e, samples (0.05));
    // A one-pole smoother that has taken in infinity cannot come back by itself, so this also
    // checks that the smoothed time did not keep it. The target is 4410 samples at 44100 Hz.
    EXPECT_NEAR (e->echoSmoother.value, 100.0 * fs() * 0.001, 1.0);
}

//==============================================================================
// The early-reflection gains live in a fixed array that clear leaves alone: a
// release followed by a prepare at the same rate keeps the reflections.
TEST_P (KestraneCore, ReflectionGainsSurviveClearAndARepeatedSetUp)
{
    auto e = makeEngine();
    for (int i = 0; i < SK_KestraneEngine::numErTaps; ++i)
        EXPECT_EQ (e->erGains[(size_t) i].load(), 0.0f);

    // Each tap gets its own gain, 0.1 for the first and 0.1 more for each one after it, so
    // exchanged or shifted entries would show.
    for (int i = 0; i < SK_KestraneEngine::numErTaps; ++i)
        e->setErLevel (i, 0.1f * (float) (i + 1));
    // Indices outside the array must be ignored; the loop after the set-up would show a
    // neighbouring gain that was overwritten.
    e->setErLevel (8, 1.0f);      // no ninth tap
    e->setErLevel (-1, 1.0f);

    e->clear();
    e->setSampleRate (fs());

    for (int i = 0; i < SK_KestraneEngine::numErTaps; ++i)
        EXPECT_FLOAT_EQ (e->erGains[(size_t) i].load(), 0.1f * (float) (i + 1));

    // and they sound: tap 1 (60 ms) answers an impulse on the left
    e->setDryLevel (0.0f);
    e->setWetLevel (1.0f);
    e->setErMix (1.0f);
    // An echo time of 0 switches the echo tap off, so it adds nothing to the sum.
    e->setEchoTime (0.0f);
    runSilence (*e, samples (0.3));
    frame (*e, 0.5f, 0.5f);
    // (the smoothed time may sit a fraction of a sample short: sum the split)
    float sum = 0.0f;
    // The window closes 5 ms after the 60 ms tap, which leaves room for the split impulse.
    for (int i = 1; i < samples (0.065); ++i)
        sum += frame (*e, 0.0f, 0.0f).first;
    // The impulse goes through the input tanh and then the tap's gain: 0.1 * 0.462 is about 0.046.
    EXPECT_NEAR (sum, 0.1f * std::tanh (0.5f), 1.0e-4f);
}

//==============================================================================
TEST_P (KestraneCore, OutputMixAppliesInputLevelToTheDrySignal)
{
    auto e = makeEngine();
    e->setWetLevel (0.0f);

    // The dry and wet levels start from 0: the first frame is nearly silent.
    const float a = std::exp (-6.2831855f / (0.010f * (float) fs()));
    // One frame moves the smoothed level by 1 - a, about 0.014 at 44100 Hz, so 0.8 comes out as
    // about 0.011.
    auto first = frame (*e, 0.8f, -0.8f);
    EXPECT_NEAR (first.first, 0.8f * (1.0f - a), 1.0e-6f);
    EXPECT_LT (std::abs (first.first), 0.02f);

    runSilence (*e, samples (0.2));
    // Each level is tried on a single frame, so the input level has to act at once, unlike the dry
    // level, which is smoothed.
    for (float level : { 1.0f, 0.5f, 0.0f })
    {
        auto out = frame (*e, 0.8f, -0.6f, level);
        EXPECT_NEAR (out.first, 0.8f * level, 1.0e-5f) << level;
        EXPECT_NEAR (out.second, -0.6f * level, 1.0e-5f) << level;
    }
}

// With every tap silent the output is dry only while the memory still takes
// in the processed input.
TEST_P (KestraneCore, SilentTapsLeaveDryOutputAndStillFillTheMemory)
{
    auto e = makeEngine();
    isolateTaps (*e);
    e->setDryLevel (1.0f);
    e->setWetLevel (1.0f);
    // Lets the dry and wet levels rise from 0 to their targets, as the comparison below allows an
    // error of only 1e-5.
    runSilence (*e, samples (0.1));

    for (int i = 0; i < 64; ++i)
    {
        const float x = 0.3f * (float) std::sin (0.1 * i);
        auto out = frame (*e, x, x, 1.0f, 0.89f);
        ASSERT_NEAR (out.first, x, 1.0e-5f);
        ASSERT_NEAR (out.second, x, 1.0e-5f);
        // The memory holds the limited input, while the dry output stays the unlimited x.
        ASSERT_NEAR (e->readDelay (1.0f), std::tanh (x), 1.0e-5f);
    }
}

//==============================================================================
// Setters convert at the engine rate.
TEST_P (KestraneCore, EchoTimeSetsTargetSwellFollowerAndPanRate)
{
    struct Row { float ms; bool active; double panMs; };
    const Row rows[] = {
        { 102.0f, true, 102.0 },
        { 2500.0f, true, 2500.0 },
        { 0.5f, true, 1.0 },           // the pan counts anything below 1 ms as 1 ms
        { 0.00005f, false, 1.0 },
        { 0.0f, false, 1.0 },
        { -20.0f, false, 1.0 },        // a negative time counts as 0
    };

    // One engine takes all the rows in turn, so each call also has to replace what the row before
    // it left behind, such as switching the echo off again.
    auto e = makeEngine();
    for (const auto& r : rows)
    {
        e->setEchoTime (r.ms);
        const double ms = std::max (0.0f, r.ms);
        EXPECT_EQ (e->echoActive.load(), r.active) << r.ms;
        EXPECT_NEAR (e->echoTarget.load(), ms * fs() * 0.001, 1.0e-3) << r.ms;
        // For 102 ms at 44100 Hz: 9.804 cycles a second times 4096 steps, divided by the rate, is
        // about 0.911 per frame.
        EXPECT_NEAR (e->panIncrement.load(), 1000.0 / r.panMs * 4096.0 / fs(), 1.0e-4) << r.ms;
        // An echo time of 0 would divide by zero in the exponent; the follower is then expected to
        // have a coefficient of 0.
        const double follower = ms > 0.0 ? std::exp (-2.0 * pi / (ms * 0.001 * fs())) : 0.0;
        EXPECT_NEAR (e->swellCoefficient.load(), follower, 1.0e-6) << r.ms;
        // A coefficient above 1 would let the follower grow without end. Long times come close:
        // 2500 ms at 44100 Hz gives about 0.99994.
        EXPECT_LE (e->swellCoefficient.load(), 1.0f) << r.ms;
    }
}

TEST_P (KestraneCore, ModulationSettersMapRateShapeAndAmount)
{
    auto e = makeEngine();
    e->setModRate (2.0f);
    EXPECT_NEAR (e->modIncrement.load(), 4096.0 * 2.0 / fs(), 1.0e-6);
    EXPECT_EQ (e->modFrequency.load(), 2.0f);

    struct Row { int wave; int shape; };
    // The order of the rows matters: 3 and -1 are unknown and must leave the 10 that wave 2 has
    // just set. The final 0 shows that a known wave still changes the shape afterwards.
    const Row rows[] = { { 1, 2 }, { 2, 10 }, { 3, 10 }, { -1, 10 }, { 0, 0 } };   // unknown waves keep the shape
    for (const auto& r : rows)
    {
        e->setModShape (r.wave);
        EXPECT_EQ (e->modShape.load(), r.shape) << r.wave;
    }

    e->setModAmount (0.4f, true);
    EXPECT_EQ (e->modAmount.load(), 0.4f);
    EXPECT_TRUE (e->modBoost.load());

    e->setSmoothing (100.0f);
    EXPECT_NEAR (e->echoSmoothCoefficient.load(), std::exp (-2.0 * pi / (0.1 * fs())), 1.0e-6);

    e->setSwell (6.6f, 0.5f);
    EXPECT_EQ (e->swellGain.load(), 6.6f);
    // The gain is stored as given, but the amount is not: 0.5 has to arrive as 1.0.
    EXPECT_EQ (e->swellAmount.load(), 1.0f);
}

// A sample that is not a number must not reach the memory, where it would
// circulate for ever.
TEST_P (KestraneCore, NonFiniteInputCountsAsSilence)
{
    auto e = makeEngine();
    e->setDiffusion (1.0f);
    e->setErMix (1.0f);
    e->setShimmer (1.0f);
    for (int n = 0; n < SK_KestraneEngine::numErTaps; ++n)
        e->setErLevel (n, 1.0f);

    // The largest float is finite, so it passes a plain test for finiteness, yet it overflows to
    // infinity when doubled.
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::max() };
    // Only the left channel gets the bad value, so a finite right channel must not hide it when
    // the two are combined.
    for (float x : bad)
    {
        auto out = frame (*e, x, 0.25f, 1.0f, 0.89f);
        EXPECT_TRUE (std::isfinite (out.first) && std::isfinite (out.second)) << x;
    }

    // Half a second is a hundred passes of the default 5 ms echo, time enough for an invalid value
    // in the loop to show.
    for (int i = 0; i < samples (0.5); ++i)
    {
        auto out = frame (*e, 0.1f, -0.1f, 1.0f, 0.89f);
        ASSERT_TRUE (std::isfinite (out.first) && std::isfinite (out.second)) << i;
    }
    // Scans the whole memory, because an invalid sample lying where no tap reads would not be
    // heard in the output.
    for (float v : e->buffer)
        ASSERT_TRUE (std::isfinite (v));
}

INSTANTIATE_TEST_SUITE_P (Rates, KestraneCore, ::testing::Values (44100.0, 88200.0), rateName);
