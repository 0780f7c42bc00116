/*
 * Times the noise gate, the envelope and level followers and the gain smoother, one call per
 * sample at 48 kHz. Set-up happens before runPerSample, so only the per-sample call is measured.
 * The processor lives outside the timed loop and keeps its state between passes. What the lambda
 * returns is summed by runPerSample, which keeps the compiler from dropping the work.
 */
#include "BenchmarkSignals.h"
#include "SK_NoiseGate.h"
#include "SK_EnvelopeFollower.h"
#include "SK_LevelFollower.h"
#include "SK_SmoothedGain.h"

namespace
{
void NoiseGateGeneral (benchmark::State& state)
{
    SK_NoiseGate gate;
    gate.prepare (48000.0);
    gate.setBand (1);
    gate.threshold = 0.3f;
    skbench::runPerSample (state, [&] (float x) { return gate.processSample (x, x); });
}
BENCHMARK (NoiseGateGeneral);

void NoiseGateAdaptive (benchmark::State& state)
{
    SK_NoiseGate gate;
    gate.prepare (48000.0);
    gate.band = 2;
    gate.threshold = 0.3f;
    gate.adaptive = true;
    gate.crestCoefficient = 0.9995f;
    skbench::runPerSample (state, [&] (float x) { return gate.processSample (x, x); });
}
BENCHMARK (NoiseGateAdaptive);

void NoiseGateWithEnable (benchmark::State& state)
{
    SK_NoiseGate gate;
    gate.prepare (48000.0);
    gate.setBand (0);
    gate.enableSmoother.target = 1.0f;
    skbench::runPerSample (state, [&] (float x) { return gate.processWithEnable (x); });
}
BENCHMARK (NoiseGateWithEnable);

void EnvelopeFollowerSample (benchmark::State& state)
{
    SK_EnvelopeFollower e;
    e.prepare (48000.0);
    e.setAttackRelease (1.0f, 150.0f);
    skbench::runPerSample (state, [&] (float x) { return e.process (x); });
}
BENCHMARK (EnvelopeFollowerSample);

void LevelFollowerRms (benchmark::State& state)
{
    SK_LevelFollower f;
    f.setSampleRate (48000.0);
    f.setAttackMs (5.0f);
    f.setReleaseMs (50.0f);
    skbench::runPerSample (state, [&] (float x) { return f.processRms (x); });
}
BENCHMARK (LevelFollowerRms);

void LevelFollowerPeak (benchmark::State& state)
{
    SK_LevelFollower f;
    f.setSampleRate (48000.0);
    f.setAttackMs (5.0f);
    f.setReleaseMs (50.0f);
    // The rectification is done in the lambda, so its cost is part of the measured time.
    skbench::runPerSample (state, [&] (float x) { return f.processPeak (std::abs (x)); });
}
BENCHMARK (LevelFollowerPeak);

void SmoothedGainTick (benchmark::State& state)
{
    SK_SmoothedGain s;
    s.setTime (0.01f, 48000.0);
    int n = 0;
    skbench::runPerSample (state, [&] (float x)
    {
        // Flips the target between 0 and 1 on every 1000th sample so the gain keeps moving instead
        // of resting at one value. n carries over between passes, so a 4096-sample pass sees four
        // or five flips.
        if (++n == 1000) { n = 0; s.target = s.target > 0.5f ? 0.0f : 1.0f; }
        return x * s.tick();
    });
}
BENCHMARK (SmoothedGainTick);
}
