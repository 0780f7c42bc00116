/*
 * Measures the engine's reflection and diffuser taps one frame at a time. The impulse tests build
 * an engine, close the taps they do not need, run silence so the smoothers can settle, and then
 * check when the answer comes, on which side, and how many delay memory cells it fills. The other
 * tests read the smoothers directly to follow moving diffuser times or to compare settling speeds.
 * Settings that must have settled are made before the silence, because the taps work from smoothed
 * values.
 */
#include "KestraneEngineTestSupport.h"

#include <functional>

using namespace kestranetest;

namespace
{
class KestraneTaps : public EngineTest {};

struct Response
{
    std::vector<float> left, right;
};

// Feeds one impulse of 0.5 and records the frames after it.
Response impulseResponse (SK_KestraneEngine& e, int frames, float feedback = 0.0f)
{
    Response r;
    // The output of the impulse frame itself is dropped, so the answer of a tap d samples long is
    // expected at index d - 1.
    frame (e, 0.5f, 0.5f, 1.0f, feedback);
    for (int i = 1; i <= frames; ++i)
    {
        auto out = frame (e, 0.0f, 0.0f, 1.0f, feedback);
        r.left.push_back (out.first);
        r.right.push_back (out.second);
    }
    return r;
}

// Memory cells that hold more than rounding dust.
int occupiedCells (const SK_KestraneEngine& e)
{
    int n = 0;
    for (float v : e.buffer)
        n += std::abs (v) > 1.0e-6f ? 1 : 0;
    return n;
}

// Sum of |v| over [from, to), clipped to the vector.
double sumAbs (const std::vector<float>& v, size_t from = 0, size_t to = SIZE_MAX)
{
    const auto end = v.begin() + (std::ptrdiff_t) std::min (to, v.size());
    double s = 0.0;
    // Both ends are clipped separately, and the < comparison makes a range that starts past its
    // end sum to 0 instead of running off the vector.
    for (auto it = v.begin() + (std::ptrdiff_t) std::min (from, v.size()); it < end; ++it)
        s += std::abs (*it);
    return s;
}
}

//==============================================================================
// Tap n (1-based) answers an impulse after its time, odd taps on the left and
// even taps on the right.
TEST_P (KestraneTaps, EachReflectionTapAnswersAtItsTimeOnItsSide)
{
    for (int n = 0; n < SK_KestraneEngine::numErTaps; ++n)
    {
        // A new engine for each tap keeps the previous impulse and the previous tap's level out of
        // this measurement.
        auto e = makeEngine();
        isolateTaps (*e);
        e->setErMix (1.0f);
        e->setErLevel (n, 1.0f);
        runSilence (*e, samples (0.3));

        const double timeMs = SK_KestraneEngine::defaultErTimesMs[(size_t) n];
        // The first tap's 60 ms is 2646 samples at 44.1 kHz and 5292 at 88.2 kHz.
        const auto d = (size_t) std::lround (msToSamples (timeMs, fs()));
        const auto r = impulseResponse (*e, (int) d + 8);

        // n counts from 0 here, so an even n is an odd tap in the 1-based numbering and belongs to
        // the left.
        const auto& own = n % 2 == 0 ? r.left : r.right;
        const auto& other = n % 2 == 0 ? r.right : r.left;
        // Response index i is frame i + 1 after the impulse.
        EXPECT_EQ (sumAbs (own, 0, d - 2), 0.0) << "tap " << n + 1 << " early";
        // Indices d - 2 to d are frames d - 1 to d + 1 after the impulse. Summing the three
        // accepts an answer that is split between neighbouring frames. The total must be tanh
        // (0.5), about 0.462, which is the impulse after one saturation at full tap level.
        EXPECT_NEAR (sumAbs (own, d - 2, d + 1), std::tanh (0.5), 1.0e-4) << "tap " << n + 1;
        EXPECT_EQ (sumAbs (other), 0.0) << "tap " << n + 1 << " on the wrong side";
    }
}

TEST_P (KestraneTaps, AReflectionAtZeroMillisecondsIsSilent)
{
    auto e = makeEngine();
    isolateTaps (*e);
    e->setErMix (1.0f);
    e->setErLevel (0, 1.0f);
    runSilence (*e, samples (0.3));

    // Its smoother still holds 60 ms, but a tap set to 0 is not read at all.
    e->setErTime (0, 0.0f);
    // The 0.3 s recorded is well past the old 60 ms, so a tap still read at its former time would
    // show up in the sum.
    const auto r = impulseResponse (*e, samples (0.3));
    EXPECT_NEAR (e->erTimeSmoothers[0].value, 60.0f, 0.01f);
    EXPECT_EQ (sumAbs (r.left) + sumAbs (r.right), 0.0);
}

//==============================================================================
TEST_P (KestraneTaps, DiffuserTimesSwingEightMillisecondsAroundTheirBase)
{
    struct Row { int diffuser; float baseMs; double lowMs; double highMs; double topSeconds; };
    // Low and high are the base time minus and plus 8 ms. The top comes a quarter of a cycle in
    // for a rising modulator (6 / 4 = 1.5 s, 6.4 / 4 = 1.6 s) and three quarters in for the
    // falling one (4.5 s).
    const Row rows[] = {
        { 0, 47.0f, 39.0, 55.0, 1.5 },     // modulator 0 (6 s cycle), rising
        { 1, 120.0f, 112.0, 128.0, 4.5 },  // the same modulator, falling
        { 2, 134.0f, 126.0, 142.0, 1.6 },  // modulator 1 (6.4 s cycle)
    };

    auto e = makeEngine();
    std::vector<float> lowest (3, 1.0e9f), highest (3, -1.0e9f);
    std::vector<int> topFrame (3, 0);

    // 6.5 s covers one whole turn of the slower 6.4 s modulator. The first 0.3 s is skipped so
    // that the smoothers' run-in does not count as an extreme.
    for (int i = 0; i < samples (6.5); ++i)
    {
        frame (*e, 0.0f, 0.0f);
        if (i < samples (0.3))
            continue;

        for (size_t r = 0; r < 3; ++r)
        {
            // The diffuser smoothers hold samples, unlike the reflection smoothers, which hold
            // milliseconds, hence the conversion before comparing.
            const float ms = (float) (e->diffuserTimeSmoothers[(size_t) rows[r].diffuser].value * 1000.0 / fs());
            lowest[r] = std::min (lowest[r], ms);
            if (ms > highest[r])
            {
                highest[r] = ms;
                topFrame[r] = i;
            }
        }
    }

    for (size_t r = 0; r < 3; ++r)
    {
        EXPECT_NEAR (lowest[r], rows[r].lowMs, 0.05) << "diffuser " << rows[r].diffuser + 1;
        EXPECT_NEAR (highest[r], rows[r].highMs, 0.05) << "diffuser " << rows[r].diffuser + 1;
        EXPECT_NEAR (topFrame[r] / fs(), rows[r].topSeconds, 0.05) << "diffuser " << rows[r].diffuser + 1;
    }
}

TEST_P (KestraneTaps, ADiffuserBelowTheDepthRestsAtOneSample)
{
    auto e = makeEngine();
    // A base of 3 ms less the 8 ms swing would be -5 ms at the bottom of the cycle. The delay has
    // to stop at one sample instead of going negative.
    e->setDiffuserTime (0, 3.0f);
    float lowest = 1.0e9f;
    for (int i = 0; i < samples (6.0); ++i)
    {
        frame (*e, 0.0f, 0.0f);
        if (i > samples (0.3))
            lowest = std::min (lowest, e->diffuserTimeSmoothers[0].value);
    }
    EXPECT_NEAR (lowest, 1.0f, 1.0e-3f);
}

//==============================================================================
// A diffuser alone answers on its side and feeds the loop; switched off it
// does neither.
TEST_P (KestraneTaps, ASwitchedOffDiffuserFeedsNeitherOutputNorLoop)
{
    for (int i = 0; i < SK_KestraneEngine::numDiffusers; ++i)
    {
        // The run with the diffuser on is the control: it proves that the same set-up does produce
        // sound and repeats, so the zeros of the second run mean something.
        for (int on : { 1, 0 })
        {
            auto e = makeEngine();
            isolateTaps (*e);
            e->setDiffusion (1.0f);
            for (int j = 0; j < SK_KestraneEngine::numDiffusers; ++j)
                e->setDiffuserSwitch (j, j == i ? on : 0);
            runSilence (*e, samples (0.3), 0.89f);

            const auto r = impulseResponse (*e, samples (0.4), 0.89f);
            const auto& own = i % 2 == 0 ? r.left : r.right;
            const auto& other = i % 2 == 0 ? r.right : r.left;

            if (on)
            {
                EXPECT_GT (sumAbs (own), 0.1) << "diffuser " << i + 1;
                EXPECT_GT (occupiedCells (*e), 100) << "diffuser " << i + 1;
            }
            else
            {
                EXPECT_EQ (sumAbs (own), 0.0) << "diffuser " << i + 1;
                // The one occupied cell is the impulse as it was written. Any more would mean that
                // the diffuser had fed the loop despite its switch.
                EXPECT_EQ (occupiedCells (*e), 1) << "diffuser " << i + 1;
            }
            EXPECT_EQ (sumAbs (other), 0.0) << "diffuser " << i + 1;
        }
    }
}

TEST_P (KestraneTaps, TapFamiliesFallSilentAtTheirLevelZero)
{
    struct Row { const char* name; std::function<void (SK_KestraneEngine&)> configure; };
    // Each row leaves one gain at zero. The last opens the mix but sets no level after
    // isolateTaps(), so it relies on that helper leaving the reflection levels at 0.
    const Row rows[] = {
        { "Diffusion 0", [] (SK_KestraneEngine& e) { e.setDiffusion (0.0f); } },
        { "ER Mix 0", [] (SK_KestraneEngine& e)
          {
              for (int n = 0; n < SK_KestraneEngine::numErTaps; ++n)
                  e.setErLevel (n, 1.0f);
              e.setErMix (0.0f);
          } },
        { "ER levels 0", [] (SK_KestraneEngine& e) { e.setErMix (1.0f); } },
    };

    for (const auto& row : rows)
    {
        auto e = makeEngine();
        isolateTaps (*e);
        row.configure (*e);
        runSilence (*e, samples (0.3), 0.89f);

        const auto r = impulseResponse (*e, samples (0.4), 0.89f);
        EXPECT_EQ (sumAbs (r.left) + sumAbs (r.right), 0.0) << row.name;
        EXPECT_EQ (occupiedCells (*e), 1) << row.name;
    }
}

// Eight diffusion smoother steps per frame against one for the reflections.
TEST_P (KestraneTaps, DiffusionReachesItsTargetFasterThanTheReflectionMix)
{
    auto e = makeEngine();
    e->setDiffusion (1.0f);
    e->setErMix (1.0f);
    // 2 ms is about 88 frames at 44.1 kHz, short enough to catch both smoothers on their way to
    // the same target of 1.
    runSilence (*e, samples (0.002));
    EXPECT_GT (e->diffusionSmoother.value, 0.5f);
    EXPECT_LT (e->erMixSmoother.value, 0.75f);
    EXPECT_GT (e->diffusionSmoother.value, e->erMixSmoother.value);
}

INSTANTIATE_TEST_SUITE_P (Rates, KestraneTaps, ::testing::Values (44100.0, 88200.0), rateName);
