/*
 * Drives seven reverb engines with full-scale noise and with long frozen silence, and checks that
 * the output stays finite and bounded. A table entry builds a fresh engine for a sample rate and
 * control corner and returns closures that hide the engines' differing process calls. run pushes a
 * signal through such a closure block by block and reports a finite flag and a peak. The
 * parameterised test makes a new engine for each corner, while the sixty-second test keeps one
 * handle across four runs, because each run continues from the state the last one left.
 */
#include <gtest/gtest.h>
#include "EngineTestSupport.h"
#include "SK_BodeReverb.h"
#include "SK_FlowReverb.h"
#include "SK_GlassReverb.h"
#include "SK_Plate2Reverb.h"
#include "SK_PlateReverb.h"
#include "SK_ShimmerReverb.h"
#include "SK_SpringyReverb.h"

#include <functional>
#include <memory>

using namespace ulmatest;

namespace
{
// Every control at its lower end, at its upper end, and at the upper end frozen.
enum Corner { lowest = 0, highest = 1, highestFrozen = 2 };

// Corners 1 and 2 both take the high value, so pick (2, -6, 6) gives 6; what sets corner 2 apart
// is the setFreeze call in each table entry.
float pick (int corner, float low, float high) { return corner == lowest ? low : high; }

using Process = std::function<void (float*, float*, int)>;

// Both closures hold a shared_ptr to the same engine, so setFreeze acts on the one that process
// runs, and the engine lives until the last copy of either closure is gone.
struct Handle
{
    Process process;
    std::function<void (bool)> setFreeze;
};

struct Engine
{
    const char* name;
    std::function<Handle (double fs, int corner)> make;
};

// Each entry sets the sample rate before the controls. For Plate 1 a rate set-up releases freeze
// and returns the mid gain to 0 dB, so setting those two earlier would lose them and test a
// different corner.
const Engine engines[] {
    { "Plate1", [] (double fs, int corner) -> Handle
        {
            auto p = std::make_shared<SK_PlateReverb>();
            p->setSampleRate (fs);
            p->setDecayGain (pick (corner, 0.0f, 1.0f));
            p->setModulation (pick (corner, 0.0f, 1.0f));
            p->setMidGain (pick (corner, -6.0f, 6.0f));
            p->setTone (pick (corner, 100.0f, 16000.0f));
            p->setLowCut (pick (corner, 20.0f, 500.0f));
            p->setFreeze (corner == highestFrozen);
            return { [p] (float* l, float* r, int n) { p->processBlock (l, r, 1.0f, n); }, [p] (bool on) { p->setFreeze (on); } };
        } },
    { "Plate2", [] (double fs, int corner) -> Handle
        {
            auto p = std::make_shared<SK_Plate2Reverb>();
            p->setRandomSeed (1);
            p->setSampleRate (fs);
            p->setDecay (pick (corner, 0.0f, 1.0f));
            p->setTone (pick (corner, 100.0f, 16000.0f));
            p->setMidGain (pick (corner, -6.0f, 6.0f));
            p->setModulation (pick (corner, 0.0f, 1.0f));
            p->setLowCut (pick (corner, 20.0f, 500.0f));
            p->setFreeze (corner == highestFrozen);
            return { [p] (float* l, float* r, int n) { p->process (l, r, 1.0f, n); }, [p] (bool on) { p->setFreeze (on); } };
        } },
    { "Springy", [] (double fs, int corner) -> Handle
        {
            auto s = std::make_shared<SK_SpringyReverb>();
            s->setRandomSeed (1);
            s->setSampleRate (fs);
            s->setChirp (pick (corner, 0.0f, 1.0f));
            s->setTone (pick (corner, 100.0f, 16000.0f));
            s->setModulation (pick (corner, 0.0f, 1.0f));
            s->setLowCut (pick (corner, 20.0f, 500.0f));
            s->setFreeze (corner == highestFrozen);
            const float g = pick (corner, 0.0f, 1.0f);
            return { [s, g] (float* l, float* r, int n) { s->process (l, r, g, 1.0f, n); }, [s] (bool on) { s->setFreeze (on); } };
        } },
    { "Glass", [] (double fs, int corner) -> Handle
        {
            auto g = std::make_shared<SK_GlassReverb>();
            g->setRandomSeed (1);
            g->setSampleRate (fs);
            g->setDecayTime (pick (corner, 0.1f, 20000.0f));
            g->setInputGain (0.25f);
            g->setTone (pick (corner, 100.0f, 16000.0f));
            g->setMidGain (pick (corner, -6.0f, 6.0f));
            g->setModulation (pick (corner, 0.0f, 1.0f));
            g->setLowCut (pick (corner, 20.0f, 500.0f));
            g->setFreeze (corner == highestFrozen);
            return { [g] (float* l, float* r, int n) { g->process (l, r, 1.0f, n); }, [g] (bool on) { g->setFreeze (on); } };
        } },
    { "Flow", [] (double fs, int corner) -> Handle
        {
            auto f = std::make_shared<SK_FlowReverb>();
            f->setRandomSeed (1);
            f->setSampleRate (fs);
            f->setBloom (pick (corner, 0.0f, 1.0f));
            f->setModulation (pick (corner, 0.0f, 1.0f));
            f->setTime (pick (corner, 0.0f, 1.0f));
            f->setTone (pick (corner, 100.0f, 16000.0f));
            f->setLowCut (pick (corner, 20.0f, 500.0f));
            f->setFreeze (corner == highestFrozen);
            return { [f] (float* l, float* r, int n) { f->process (l, r, 1.0f, n); }, [f] (bool on) { f->setFreeze (on); } };
        } },
    { "Shimmer", [] (double fs, int corner) -> Handle
        {
            auto s = std::make_shared<SK_ShimmerReverb>();
            s->setRandomSeed (1);
            s->setSampleRate (fs);
            s->setTime (pick (corner, 0.0f, 1.0f));
            s->setModulation (pick (corner, 0.0f, 1.0f));
            s->setDiffusion (pick (corner, 0.0f, 1.0f));
            s->setTone (pick (corner, 100.0f, 16000.0f));
            s->setPitchA (pick (corner, -24.0f, 24.0f));
            s->setPitchB (pick (corner, -24.0f, 24.0f));
            s->setFreeze (corner == highestFrozen);
            return { [s] (float* l, float* r, int n) { s->process (l, r, 1.0f, n); }, [s] (bool on) { s->setFreeze (on); } };
        } },
    { "Bode", [] (double fs, int corner) -> Handle
        {
            auto b = std::make_shared<SK_BodeReverb>();
            b->setRandomSeed (1);
            b->setSampleRate (fs);
            b->setDecayTime (pick (corner, 0.1f, 20000.0f));
            b->setInputGain (0.125f);
            b->setTone (pick (corner, 100.0f, 16000.0f));
            b->setModulation (pick (corner, 0.0f, 1.0f));
            b->setShiftFrequency (pick (corner, 0.0f, 5000.0f));
            b->setBandMix (pick (corner, 0.0f, 1.0f));
            b->setShiftAmount (0.34f);
            b->setFreeze (corner == highestFrozen);
            return { [b] (float* l, float* r, int n) { b->processBlock (l, r, 1.0f, n); }, [b] (bool on) { b->setFreeze (on); } };
        } },
};

struct Run
{
    bool finite = true;
    float peak = 0.0f;
};

// Feeds noise for inputSeconds, then silence, and records the peak of the
// samples from fromSeconds on.
Run run (const Process& process, double fs, double seconds, double inputSeconds, double fromSeconds)
{
    constexpr int block = 1024;
    // Times are truncated to whole samples: ten seconds at 22050 Hz are 220500 samples, which is
    // 215 blocks of 1024 and a last one of 340.
    const int total = (int) (seconds * fs);
    const int inputEnd = (int) (inputSeconds * fs);
    const int from = (int) (fromSeconds * fs);
    juce::Random random (1234);
    std::vector<float> l (block), r (block);
    Run result;

    for (int done = 0; done < total && result.finite; done += block)
    {
        const int n = std::min (block, total - done);
        for (int i = 0; i < n; ++i)
        {
            const bool on = done + i < inputEnd;
            // Maps nextFloat's range of 0 to 1 onto -1 to 1. Left and right take turns drawing
            // from the one generator, so the channels differ.
            l[(size_t) i] = on ? 2.0f * random.nextFloat() - 1.0f : 0.0f;
            r[(size_t) i] = on ? 2.0f * random.nextFloat() - 1.0f : 0.0f;
        }

        // The engine works in place, so l and r now hold output. That is why the loop above writes
        // zeros once the input has ended: without them the engine would be fed its own last block.
        process (l.data(), r.data(), n);

        for (int i = 0; i < n; ++i)
        {
            // Once false, the flag stays false. It is needed beside the peak because a NaN never
            // raises the peak: the running value comes first in the list, and an ordering
            // comparison with NaN is false.
            result.finite = result.finite && std::isfinite (l[(size_t) i]) && std::isfinite (r[(size_t) i]);
            if (done + i >= from)
                result.peak = std::max ({ result.peak, std::abs (l[(size_t) i]), std::abs (r[(size_t) i]) });
        }
    }

    return result;
}
}

class ModulatedEngineStress : public ::testing::TestWithParam<double> {};

// 22.05 kHz with Tone at 16 kHz is where an unlimited damping corner turns unstable.
TEST_P (ModulatedEngineStress, EveryEngineStaysFiniteAfterTenSecondsOfNoiseWithControlsAtTheirEnds)
{
    const double fs = GetParam();

    for (const auto& engine : engines)
        for (int corner : { lowest, highest, highestFrozen })
        {
            // The handle is a temporary, but it lives until the end of this full expression, so
            // the reference to its process member stays valid throughout the run. Noise lasts the
            // whole ten seconds and the peak counts from the first sample.
            const auto result = run (engine.make (fs, corner).process, fs, 10.0, 10.0, 0.0);
            EXPECT_TRUE (result.finite) << engine.name << " corner " << corner << " at " << fs;
            EXPECT_LT (result.peak, 100.0f) << engine.name << " corner " << corner << " at " << fs;
        }
}

INSTANTIATE_TEST_SUITE_P (Rates, ModulatedEngineStress, ::testing::Values (22050.0, 44100.0, 96000.0, 192000.0));

// Frozen with every control at its upper end after a second of noise, the
// tail stays bounded: the last of sixty frozen seconds peaks no higher than
// twice the first frozen second.
TEST (ModulatedEngineStress, EveryEngineStaysBoundedAfterSixtySecondsFrozen)
{
    for (const double fs : { 22050.0, 44100.0 })
        for (const auto& engine : engines)
        {
            // Built unfrozen so that the second of noise can fill the engine; frozen from the
            // start, Plate 1 for one would fade its input out and have little to hold.
            auto handle = engine.make (fs, highest);
            ASSERT_TRUE (run (handle.process, fs, 1.0, 1.0, 0.0).finite) << engine.name;

            handle.setFreeze (true);
            // An input length of 0 feeds silence from the first sample. The runs of 1, 58 and 1
            // seconds follow on without a gap, as the handle keeps the engine's state between
            // them.
            const auto first = run (handle.process, fs, 1.0, 0.0, 0.0);
            const auto middle = run (handle.process, fs, 58.0, 0.0, 0.0);
            const auto last = run (handle.process, fs, 1.0, 0.0, 0.0);

            EXPECT_TRUE (first.finite && middle.finite && last.finite) << engine.name << " at " << fs;
            // The small constant leaves room for a tiny residue when the first second is silent.
            // With a first peak of 0.4 the last may reach just over 0.8.
            EXPECT_LE (last.peak, 2.0f * first.peak + 1.0e-6f) << engine.name << " at " << fs;
            EXPECT_LT (middle.peak, 100.0f) << engine.name << " at " << fs;
        }
}
