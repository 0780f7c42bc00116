/*
 * Runs the engine's feedback loop and checks the echo tap with its modulation and panning, the
 * octave added by shimmer, the limit before the equaliser and the stability of the filter designs.
 * The KestraneEcho tests build an engine at each rate, set it up through the setters and run it
 * frame by frame, leaving the start of a run out of the measurement where smoothed values still
 * glide. They judge either the output or the engine's own state, such as echoSmoother, eqInput or
 * the sample last written to the memory. Two plain tests differ: one sends long noise through
 * processBlock, the other redesigns a filter from a second thread while frames run.
 */
#include "KestraneEngineTestSupport.h"

#include <atomic>
#include <random>
#include <thread>

using namespace kestranetest;

namespace
{
class KestraneEcho : public EngineTest {};

// Turns the smoothed delay from samples back into milliseconds: 4498.2 samples at 44100 Hz are 102
// ms. This is where the tap reads now, modulation included, not the target that was set.
double echoMs (const SK_KestraneEngine& e, double rate)
{
    return e.echoSmoother.value * 1000.0 / rate;
}

// Everything on at once: the hardest case for the loop's bound.
void driveEverything (SK_KestraneEngine& e)
{
    e.setWetLevel (1.0f);
    e.setErMix (1.0f);
    for (int n = 0; n < SK_KestraneEngine::numErTaps; ++n)
        e.setErLevel (n, 1.0f);
    e.setDiffusion (1.0f);
    e.setEchoTime (102.0f);
    e.setModRate (3.0f);
    e.setModAmount (1.0f, true);
    e.setWidth (1.0f);
    e.setShimmer (1.0f);
    e.setSwell (15.85f, 1.0f);
    // All three bands boost by 12 dB, so the equaliser gives the loop no help in staying bounded.
    e.setEqLow (200.0f, 12.0f);
    e.setEqMid (2000.0f, 2.0f, 12.0f);
    e.setEqHigh (8000.0f, 12.0f);
    e.setEqGain (2.0f);
}
}

//==============================================================================
TEST_P (KestraneEcho, ModulatedEchoSwingsAroundItsTime)
{
    // The limits are 102 ms plus and minus the swing: 8 ms without boost and 80 ms with it, the
    // same for both waves.
    struct Row { int wave; bool boost; double low; double high; };
    const Row rows[] = {
        { 0, false, 94.0, 110.0 },
        { 0, true, 22.0, 182.0 },
        { 1, false, 94.0, 110.0 },
        { 1, true, 22.0, 182.0 },
    };

    for (const auto& r : rows)
    {
        auto e = makeEngine();
        e->setEchoTime (102.0f);
        e->setModShape (r.wave);
        e->setModRate (2.0f);
        e->setModAmount (1.0f, r.boost);

        double lowest = 1.0e9, highest = -1.0e9;
        // At 2 Hz the 1.1 s that are measured hold 2.2 cycles, so both turning points are passed.
        for (int i = 0; i < samples (1.2); ++i)
        {
            frame (*e, 0.0f, 0.0f);
            // The smoothed time starts at 0 and climbs to 102 ms; counting that climb would give a
            // false lowest value.
            if (i > samples (0.1))
            {
                lowest = std::min (lowest, echoMs (*e, fs()));
                highest = std::max (highest, echoMs (*e, fs()));
            }
        }

        EXPECT_NEAR (lowest, r.low, 0.1) << "wave " << r.wave << " boost " << r.boost;
        EXPECT_NEAR (highest, r.high, 0.1) << "wave " << r.wave << " boost " << r.boost;
    }
}

TEST_P (KestraneEcho, EchoTapReturnsAnImpulseAfterTheEchoTime)
{
    auto e = makeEngine();
    isolateTaps (*e);
    e->setEchoTime (102.0f);
    // The smoothed echo time must have arrived before the impulse goes in, or the tap would still
    // be moving while the impulse travels.
    runSilence (*e, samples (0.2));

    // 102 ms is 4498.2 samples at 44100 Hz, so d is 4498 and the tap lies between two samples.
    const int d = (int) std::lround (msToSamples (102.0, fs()));
    frame (*e, 0.5f, 0.5f);
    double before = 0.0, around = 0.0;
    for (int i = 1; i <= d + 2; ++i)
    {
        // A fractional delay splits the impulse over neighbouring frames, so everything from d - 1
        // to d + 2 is summed, while earlier frames must be exactly silent.
        auto out = frame (*e, 0.0f, 0.0f);
        (i < d - 1 ? before : around) += std::abs (out.first);
    }
    EXPECT_EQ (before, 0.0);
    // The input passes a tanh on its way into the memory, so 0.5 comes back as about 0.462.
    EXPECT_NEAR (around, std::tanh (0.5), 1.0e-3);
}

//==============================================================================
// A steady input gives a steady echo e, so the output shows the panning alone.
TEST_P (KestraneEcho, WidthPansTheEchoOverOneTriangleCyclePerEchoPeriod)
{
    const float e0 = std::tanh (0.5f);

    for (float w : { 0.0f, 1.0f })
    {
        auto e = makeEngine();
        isolateTaps (*e);
        e->setEchoTime (102.0f);
        e->setWidth (w);

        // 0.2 s is longer than the 102 ms echo, so the steady echo is already present when
        // measuring starts.
        const int start = samples (0.2), period = samples (0.102);
        float lowest = 2.0f, highest = -1.0f;
        int topFrame = 0;

        for (int i = 0; i < start + 2 * period; ++i)
        {
            auto out = frame (*e, 0.5f, 0.5f);
            if (i < start)
                continue;

            // Without width both channels carry the full echo and add up to 2 * e0. At full width
            // the pan shares one echo between them, so the sum stays e0 wherever the pan stands.
            ASSERT_NEAR (out.first + out.second, (w == 0.0f ? 2.0f : 1.0f) * e0, 1.0e-4f) << i;
            if (w == 0.0f)
            {
                ASSERT_NEAR (out.first, e0, 1.0e-4f);
                ASSERT_NEAR (out.second, e0, 1.0e-4f);
                continue;
            }

            const float p = out.first / e0;
            lowest = std::min (lowest, p);
            // The peak is looked for in the first period only; the equally high one in the second
            // could otherwise take over topFrame through rounding.
            if (p > highest && i < start + period)
            {
                highest = p;
                topFrame = i;
            }
        }

        if (w == 1.0f)
        {
            EXPECT_NEAR (lowest, 0.0f, 1.0e-3f);
            EXPECT_NEAR (highest, 1.0f, 1.0e-3f);
            // The pan starts at the centre and rises: the left peak falls a
            // quarter period into a cycle.
            const double topMs = std::fmod (topFrame * 1000.0 / fs(), 102.0);
            // Frames count from the engine's start, where the pan phase is 0, so the remainder
            // gives the place in the cycle. The peak found lies near 229.5 ms, which is two cycles
            // of 102 ms plus 25.5 ms.
            EXPECT_NEAR (topMs, 25.5, 0.1);
        }
    }
}

//==============================================================================
TEST_P (KestraneEcho, ShimmerAtZeroNeverRunsTheShifter)
{
    auto e = makeEngine();
    for (int i = 0; i < 2000; ++i)
        frame (*e, 0.3f, 0.1f, 1.0f, 0.89f);
    EXPECT_EQ (e->shifter.lines[0].writeIndex, 0);
    EXPECT_EQ (e->shifter.lfos[0].phase, 0.0f);

    e->setShimmer (0.5f);
    for (int i = 0; i < 2000; ++i)
        frame (*e, 0.3f, 0.1f, 1.0f, 0.89f);
    // The index moves by one for each frame the shifter runs, so exactly 2000 shows that it
    // started with this setting and missed no frame since.
    EXPECT_EQ (e->shifter.lines[0].writeIndex, 2000);
}

// The loop written with shimmer carries the octave of a sine; without, none.
TEST_P (KestraneEcho, ShimmerAddsAnOctaveToTheLoop)
{
    const double hz = 440.0;
    double ratio[2] = {};

    for (int on : { 0, 1 })
    {
        auto e = makeEngine();
        isolateTaps (*e);
        e->setShimmer (on ? 1.0f : 0.0f);

        std::vector<float> written;
        const int settle = samples (0.2), length = samples (1.0);
        for (int i = 0; i < settle + length; ++i)
        {
            const float x = (float) (0.25 * std::sin (2.0 * pi * hz * i / fs()));
            frame (*e, x, x);
            // A delay of one sample reads what the frame just wrote into the loop, before the taps
            // and the output mix.
            if (i >= settle)
                written.push_back (e->readDelay (1.0f));
        }

        ratio[on] = powerAround (written, 2.0 * hz, fs()) / binPower (written, hz, fs());
    }

    // tanh is an odd function and adds only odd harmonics to a sine, so the limiters alone leave
    // 880 Hz empty.
    EXPECT_LT (ratio[0], 1.0e-8);
    EXPECT_GT (ratio[1], 0.1);
}

//==============================================================================
TEST_P (KestraneEcho, ValueEnteringTheEqualiserStaysWithinUnity)
{
    auto e = makeEngine();
    driveEverything (*e);

    std::mt19937 rng (9);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    float extreme = 0.0f;
    for (int i = 0; i < samples (3.0); ++i)
    {
        const auto out = frame (*e, dist (rng), dist (rng), 1.0f, 0.89f);
        // Written as two comparisons that must hold, so a NaN fails as well.
        ASSERT_TRUE (e->eqInput >= -1.0f && e->eqInput <= 1.0f) << i;
        ASSERT_TRUE (std::isfinite (out.first) && std::isfinite (out.second)) << i;
        extreme = std::max (extreme, std::abs (e->eqInput));
    }
    EXPECT_GT (extreme, 0.99f);   // the limit was reached, not just respected
}

TEST (KestraneEngine, TenSecondsOfFullScaleNoiseStayFiniteAtEveryRate)
{
    juce::ScopedNoDenormals noDenormals;

    for (double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        auto e = std::make_unique<SK_KestraneEngine>();
        e->setSampleRate (rate);
        driveEverything (*e);

        std::mt19937 rng (21);
        std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
        const int block = 512;
        std::vector<float> l ((size_t) block), r ((size_t) block);
        double peak = 0.0;
        bool finite = true;

        for (int done = 0; done < (int) (10.0 * rate); done += block)
        {
            for (int i = 0; i < block; ++i)
            {
                l[(size_t) i] = dist (rng);
                r[(size_t) i] = dist (rng);
            }
            e->processBlock (l.data(), r.data(), 1.0f, 1.0f, block);
            // A NaN may leave peak unchanged, as comparisons with it are false; the separate flag
            // catches that case.
            for (int i = 0; i < block; ++i)
            {
                finite = finite && std::isfinite (l[(size_t) i]) && std::isfinite (r[(size_t) i]);
                peak = std::max (peak, (double) std::max (std::abs (l[(size_t) i]), std::abs (r[(size_t) i])));
            }
        }

        EXPECT_TRUE (finite) << rate;
        EXPECT_LT (peak, 1.0e3) << rate;
    }
}

// Corners at or above half the rate and a Q of 0 or below still give stable
// sections, so the loop never carries a runaway equaliser.
TEST (KestraneEngine, EqualiserDesignsStayStableForAnySetting)
{
    juce::ScopedNoDenormals noDenormals;
    auto e = std::make_unique<SK_KestraneEngine>();
    // Half of this rate is 11025 Hz, so the 15000 and 16000 Hz corners below lie above it, and -50
    // Hz lies below the other end.
    e->setSampleRate (22050.0);
    e->setWetLevel (1.0f);
    e->setDiffusion (1.0f);
    e->setEqLow (-50.0f, 12.0f);
    e->setEqMid (15000.0f, -1.0f, 12.0f);
    e->setEqHigh (16000.0f, 12.0f);
    e->setLowCut (-10.0f);
    e->setHighCut (-10.0f);
    // One silent frame lets designs handed over by the setters be taken up before the coefficients
    // are read.
    frame (*e, 0.0f, 0.0f);

    for (const auto* f : { &e->eqLow, &e->eqMid, &e->eqHigh, &e->lowCut, &e->highCut })
    {
        // Poles inside the unit circle: |b2| < 1 and |b1| < 1 + b2.
        EXPECT_LT (std::abs (f->b2), 1.0);
        EXPECT_LT (std::abs (f->b1), 1.0 + f->b2);
        // The frequency is a fraction of the rate. 15000 Hz would be 0.68 if stored as given, so
        // the design has to limit it.
        EXPECT_LT (f->frequency, 0.5);
        EXPECT_GT (f->frequency, 0.0);
    }

    std::mt19937 rng (4);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    for (int i = 0; i < 22050; ++i)
    {
        const auto out = frame (*e, dist (rng), dist (rng), 1.0f, 0.89f);
        ASSERT_TRUE (std::isfinite (out.first) && std::isfinite (out.second)) << i;
    }
}

//==============================================================================
// A filter redesign from another thread arrives whole: every frame runs one of
// the designs a setter asked for, never a mixture.
TEST (KestraneEngine, FilterRedesignsFromAnotherThreadArriveWhole)
{
    juce::ScopedNoDenormals noDenormals;
    const double fs = 44100.0;
    auto e = std::make_unique<SK_KestraneEngine>();
    e->setSampleRate (fs);

    struct Design { float hz, q, gain; };
    // The designs differ in frequency, Q and gain, so a mixture of their coefficients should match
    // neither.
    const Design designs[] = { { 500.0f, 1.0f, 12.0f }, { 5000.0f, 4.0f, -12.0f } };

    // Computes the coefficients in a separate filter with the same type and the same division by
    // the rate, so they can be compared for exact equality.
    auto coefficientsOf = [fs] (const Design& d)
    {
        SK_BiquadFilter f;
        f.setParameters (SK_BiquadFilter::peak, (double) d.hz / fs, (double) d.q, (double) d.gain);
        return std::array<double, 5> { f.a0, f.a1, f.a2, f.b1, f.b2 };
    };
    const std::array<double, 5> expected[] = { coefficientsOf (designs[0]), coefficientsOf (designs[1]) };
    // Set before the thread starts; otherwise the first frames could run the set-up design and
    // count as mixed.
    e->setEqMid (designs[0].hz, designs[0].q, designs[0].gain);

    std::atomic<bool> stop { false };
    std::thread writer ([&]
    {
        for (int i = 0; ! stop.load(); ++i)
        {
            const auto& d = designs[i & 1];
            e->setEqMid (d.hz, d.q, d.gain);
            std::this_thread::yield();
        }
    });

    int mixed = 0, seen[2] = {};
    std::array<double, 5> last {};
    for (int i = 0; i < 400000; ++i)
    {
        frame (*e, 0.1f, 0.1f);
        const std::array<double, 5> now { e->eqMid.a0, e->eqMid.a1, e->eqMid.a2, e->eqMid.b1, e->eqMid.b2 };
        // Counts arrivals rather than frames: a design adds to seen only when it differs from the
        // one in the frame before.
        if (now == expected[0])      seen[0] += now != last ? 1 : 0;
        else if (now == expected[1]) seen[1] += now != last ? 1 : 0;
        else                         ++mixed;
        last = now;
    }

    // Destroying a running std::thread ends the program, so it is stopped and joined before the
    // test can return. The loop above therefore only counts and asserts nothing.
    stop = true;
    writer.join();

    EXPECT_EQ (mixed, 0);
    // Without these two checks the test would pass even if no redesign ever reached the frames.
    EXPECT_GT (seen[0], 0);
    EXPECT_GT (seen[1], 0);
}

INSTANTIATE_TEST_SUITE_P (Rates, KestraneEcho, ::testing::Values (44100.0, 88200.0), rateName);
