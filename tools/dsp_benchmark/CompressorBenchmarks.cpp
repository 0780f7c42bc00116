/*
 * Times two per-sample paths of SK_EasyComp at 48 kHz: processSampleDb and processSampleLimiter.
 * The compressor is built and configured before runPerSample starts its timed loop, so set-up cost
 * stays out of the result and the compressor's state carries on from one pass over the block to
 * the next.
 */
#include "BenchmarkSignals.h"
#include "SK_EasyComp.h"

namespace
{
// Arg 0: fixed times and make-up. 1: program-dependent times, auto release,
// adaptive knee, automatic make-up and RMS detection (the most expensive form).
void EasyComp (benchmark::State& state)
{
    sonderik::SK_EasyComp comp;
    comp.prepare (48000.0);
    comp.setAttackMs (10.0f);
    comp.setReleaseMs (100.0f);
    comp.setThreshold (-20.0f);
    comp.setRatio (4);

    if (state.range (0) == 1)
    {
        comp.programDependentTimes = true;
        comp.autoRelease = true;
        comp.adaptiveKnee = true;
        comp.autoMakeup = true;
        comp.setRmsDetection (true);
    }

    skbench::runPerSample (state, [&] (float x) { return comp.processSampleDb (x); });
}
BENCHMARK (EasyComp)->Arg (0)->Arg (1);

void EasyCompLimiter (benchmark::State& state)
{
    sonderik::SK_EasyComp comp;
    comp.prepare (48000.0);
    comp.setAttackMs (1.0f);
    comp.setReleaseMs (50.0f);
    comp.setThreshold (-6.0f);
    // halfKneeDb is written by hand as half of kneeWidthDb (2.0 / 2 = 1.0), so change the two
    // together.
    comp.kneeWidthDb = 2.0f;
    comp.halfKneeDb = 1.0f;
    skbench::runPerSample (state, [&] (float x) { return comp.processSampleLimiter (x); });
}
BENCHMARK (EasyCompLimiter);
}
