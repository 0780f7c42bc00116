/*
 * Times one call per sample of the filters and the tone stack, plus the cost of recomputing the
 * tone stack's controls. The per-sample benchmarks configure a filter first and then hand a lambda
 * to runPerSample, so coefficient design is not timed there. ToneStackSetControls runs its own
 * loop because there the design step is the work being measured.
 */
#include "BenchmarkSignals.h"
#include "SK_OnePoleFilter.h"
#include "SK_SaturatingOnePole.h"
#include "SK_SvfFilter.h"
#include "SK_BiquadFilter.h"
#include "SK_ToneStack.h"
#include "SK_CircuitFilter.h"

namespace
{
void OnePoleLowpass (benchmark::State& state)
{
    SK_OnePoleFilter f;
    f.sampleRate = 48000.0;
    f.setCutoff (2000.0f);
    skbench::runPerSample (state, [&] (float x) { return f.processLowpass (x); });
}
BENCHMARK (OnePoleLowpass);

void OnePoleHighpass (benchmark::State& state)
{
    SK_OnePoleFilter f;
    f.sampleRate = 48000.0;
    f.setCutoff (30.0f);
    skbench::runPerSample (state, [&] (float x) { return f.processHighpass (x); });
}
BENCHMARK (OnePoleHighpass);

void SaturatingOnePoleEvaluate (benchmark::State& state)
{
    SK_SaturatingOnePole f;
    f.sampleRate = 48000.0;
    f.setCutoff (100.0f);
    skbench::runPerSample (state, [&] (float x)
    {
        // evaluate supplies the low-pass value and the lambda advances the state itself, as 2 * lp
        // - state: with state 0.2 and lp 0.3 the next state is 0.4. The state must be updated
        // after evaluate, which works from the old one. Returning x - lp gives the high-pass
        // remainder.
        const float lp = f.evaluate (std::tanh (x), true);
        f.state = 2.0f * lp - f.state;
        return x - lp;
    });
}
BENCHMARK (SaturatingOnePoleEvaluate);

void SaturatingOnePoleLowpass (benchmark::State& state)
{
    SK_SaturatingOnePole f;
    f.sampleRate = 48000.0;
    f.setCutoff (100.0f);
    skbench::runPerSample (state, [&] (float x) { return f.processLowpass (x); });
}
BENCHMARK (SaturatingOnePoleLowpass);

void SvfBell (benchmark::State& state)
{
    SK_SvfFilter f;
    f.prepare (48000.0);
    f.setParameters (SK_SvfFilter::bell, 1000.0, 1.2, 6.0);
    skbench::runPerSample (state, [&] (float x) { return f.processSample (x); });
}
BENCHMARK (SvfBell);

void BiquadPeak (benchmark::State& state)
{
    SK_BiquadFilter f;
    // The frequency is passed as a fraction of the sample rate, 1000 / 48000 = 0.0208, whereas the
    // bell above takes 1000 directly after prepare.
    f.setParameters (SK_BiquadFilter::peak, 1000.0 / 48000.0, 1.2, 6.0);
    skbench::runPerSample (state, [&] (float x) { return (float) f.processSample (x); });
}
BENCHMARK (BiquadPeak);

void ToneStackSample (benchmark::State& state)
{
    SK_ToneStack t;
    t.setSampleRate (48000.0);
    t.setComponents (toneStackComponentTable[3]);
    t.updateComponentTerms();
    t.setControls (0.5f, 0.5f, 0.5f);
    skbench::runPerSample (state, [&] (float x) { return (float) t.processSample (x); });
}
BENCHMARK (ToneStackSample);

void ToneStackSetControls (benchmark::State& state)
{
    SK_ToneStack t;
    t.setSampleRate (48000.0);
    t.setComponents (toneStackComponentTable[3]);
    t.updateComponentTerms();
    float knob = 0.0f;
    for (auto _ : state)
    {
        // Moves the knob by 0.001 per iteration, about a thousand steps before it restarts at 0,
        // so successive calls get different settings.
        knob = knob > 1.0f ? 0.0f : knob + 0.001f;
        t.setControls (knob, 1.0f - knob, 0.5f);
        // Nothing else reads the result here, so this keeps the coefficient work from being
        // optimised away.
        benchmark::DoNotOptimize (t.b0);
    }
}
BENCHMARK (ToneStackSetControls);

void CircuitFilterSample (benchmark::State& state)
{
    SK_CircuitFilter f;
    f.setSampleRate (48000.0);
    f.setTargets (0.4, 0.2);
    skbench::runPerSample (state, [&] (float x) { return f.processSample (x); });
}
BENCHMARK (CircuitFilterSample);
}
