/*
 * Times the modulation oscillator and the delay line, one step per sample. The oscillator
 * benchmarks ignore the input sample and use the block only to count ticks. The delay benchmarks
 * set the line's rate and size before prepare, and then write the input into it.
 */
#include "BenchmarkSignals.h"
#include "SK_DelayLine.h"
#include "SK_QuadratureOsc.h"
#include "SK_SmoothedDelayWrite.h"

namespace
{
// Arg: shape (0 sine, 9 held random, 10 smoothed random).
void QuadratureOscLinear (benchmark::State& state)
{
    sonderik::SK_QuadratureOsc osc;
    osc.setRandomSeed (1);
    osc.shape = (int) state.range (0);
    // Works out to about 0.3157 per tick, so 4096 units take about 12,973 ticks, which is 3.7
    // times in 48,000.
    osc.increment = (float) (4096.0 * 3.7 / 48000.0);
    osc.smoothCoefficient = 0.999f;
    // Equals 1 - smoothCoefficient; change both together.
    osc.smoothComplement = 0.001f;
    skbench::runPerSample (state, [&] (float) { osc.tick(); return osc.getValue(); });
}
BENCHMARK (QuadratureOscLinear)->Arg (0)->Arg (9)->Arg (10);

void QuadratureOscCubic (benchmark::State& state)
{
    sonderik::SK_QuadratureOsc osc;
    osc.increment = (float) (4096.0 * 3.7 / 48000.0);
    skbench::runPerSample (state, [&] (float) { osc.tickScaled (1.25f); return osc.getValue(); });
}
BENCHMARK (QuadratureOscCubic);

void DelayLineWriteReadFractional (benchmark::State& state)
{
    SK_DelayLine line;
    line.sampleRate = 48000.0;
    line.size = 4800;
    line.prepare();
    skbench::runPerSample (state, [&] (float x)
    {
        // The read comes before the write, so y cannot depend on the current x.
        const float y = line.readFractional (1234.56f);
        line.write (x);
        return y;
    });
}
BENCHMARK (DelayLineWriteReadFractional);

void SmoothedDelayWrite (benchmark::State& state)
{
    SK_DelayLine line;
    line.sampleRate = 48000.0;
    line.size = 4800;
    line.prepare();
    line.targetDelay = 2000.5f;
    skbench::runPerSample (state, [&] (float x) { return SK_SmoothedDelayWrite (line, x, 0.4f); });
}
BENCHMARK (SmoothedDelayWrite);
}
