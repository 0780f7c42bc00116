#include "BenchmarkSignals.h"
#include "SK_DiodeClipper.h"
#include "SK_OpAmpStage.h"

namespace
{
void DiodeClipperLookup (benchmark::State& state)
{
    SK_OpAmpStage stage;   // brings a clipper with a built table
    stage.setSampleRate (48000.0);
    skbench::runPerSample (state, [&] (float x) { return stage.clipper.lookup (4.0f * x); });
}
BENCHMARK (DiodeClipperLookup);

void DiodeClipperBuildTable (benchmark::State& state)
{
    SK_DiodeClipper c;
    c.alpha = 0.8;
    for (auto _ : state)
    {
        c.state = 0.0;
        c.buildTable();
        benchmark::DoNotOptimize (c.table.data());
    }
}
BENCHMARK (DiodeClipperBuildTable)->Unit (benchmark::kMicrosecond);

// Argument: the clip type (0 linear, 1 erf, 2 hard, 3 erf table, 4 atan,
// 5 atan of the fifth power, 6 diode table).
void OpAmpStageSample (benchmark::State& state)
{
    SK_OpAmpStage stage;
    stage.setSampleRate (48000.0);
    stage.outputFilter.setCutoff (17683.883f);
    stage.supply = 9.0;
    stage.positiveRail = 9.0 * (double) 0.85f;
    stage.negativeRail = -9.0 * (double) 0.83f;
    stage.gain = 11.0;
    const int type = (int) state.range (0);
    skbench::runPerSample (state, [&] (float x) { return stage.processSample (x, type); });
}
BENCHMARK (OpAmpStageSample)->DenseRange (0, 6);
}
