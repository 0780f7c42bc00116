/*
 * Runs every engine in a table on ten seconds of full-scale noise with its controls at their ends,
 * and checks that the output stays finite and bounded. Each table entry builds an engine for a
 * rate and a corner and returns a closure that processes one stereo block in place, which hides
 * the differences between the engines' interfaces. The test is repeated for each sample rate, and
 * a new engine is built for each corner, so no state passes from one run to the next.
 */
#include <gtest/gtest.h>
#include "EngineTestSupport.h"
#include "SK_AllpassChain.h"
#include "SK_FormantReverb.h"
#include "SK_FrequencyShifter.h"
#include "SK_HallReverb.h"
#include "SK_ModulatedTank.h"
#include "SK_ReverbLimiter.h"
#include "SK_RoomBReverb.h"
#include "SK_RoomReverb.h"
#include "SK_StereoDiffuser.h"
#include "SK_VariableDiffuser.h"

#include <functional>
#include <memory>

using namespace ulmatest;

namespace
{
// Every control at its lower end (0), at its upper end (1), and at the upper
// end frozen (2).
enum Corner { lowest = 0, highest = 1, highestFrozen = 2 };

// Both upper corners give the high value, so highestFrozen differs from highest only where an
// engine is also given setFreeze.
float pick (int corner, float low, float high) { return corner == lowest ? low : high; }

// A stereo block process plus its set-up for one rate and one corner.
struct Engine
{
    const char* name;
    // The returned function owns its engine and is called block after block, with state kept
    // between calls. It may overwrite both buffers.
    std::function<std::function<void (float*, float*, int)> (double fs, int corner)> make;
};

template <typename Room>
std::function<void (float*, float*, int)> makeRoom (double fs, int corner)
{
    // The closure has to keep the engine alive after this function returns. std::function needs a
    // copyable target, so the lambda holds a shared_ptr; a unique_ptr capture would not compile.
    auto r = std::make_shared<Room>();
    r->setRandomSeed (1);
    r->setSampleRate (fs);
    r->setInputGain (0.25f);
    r->setSize (pick (corner, 0.0f, 1.0f));
    // The upper end asks for a 20 second decay, twice the length of the test, so energy from the
    // noise piles up in the room.
    r->setDecayTime (pick (corner, 0.1f, 20000.0f));
    r->setDamping (pick (corner, 0.0f, 1.0f));
    r->setModulation (pick (corner, 0.0f, 1.0f));
    r->setLowCut (pick (corner, 20.0f, 500.0f));
    r->setFreeze (corner == highestFrozen);
    return [r] (float* l, float* rr, int n) { r->process (l, rr, 1.0f, n); };
}

const Engine engines[] {
    { "Room", makeRoom<SK_RoomReverb> },
    { "RoomB", makeRoom<SK_RoomBReverb> },
    { "Hall", [] (double fs, int corner) -> std::function<void (float*, float*, int)>
        {
            auto h = std::make_shared<SK_HallReverb>();
            h->setRandomSeed (1);
            h->setSampleRate (fs);
            h->setInputGain (0.25f);
            h->setTone (pick (corner, 100.0f, 16000.0f));
            h->setMidGain (pick (corner, -6.0f, 6.0f));
            h->setModulation (pick (corner, 0.0f, 1.0f));
            h->setLowCut (pick (corner, 20.0f, 500.0f));
            h->setFreeze (corner == highestFrozen);
            // The hall takes this value with each process call and not through a setter, so the
            // closure captures it.
            const float g = pick (corner, 0.0f, 1.0f);
            return [h, g] (float* l, float* r, int n) { h->process (l, r, g, 1.0f, n); };
        } },
    { "Formant", [] (double fs, int corner) -> std::function<void (float*, float*, int)>
        {
            auto f = std::make_shared<SK_FormantReverb>();
            f->setRandomSeed (1);
            f->setSampleRate (fs);
            f->setVowel (pick (corner, 0.0f, 1.0f));
            f->setPeak (pick (corner, 0.0f, 1.0f));
            f->setDiffusion (pick (corner, 0.0f, 1.0f));
            f->setTime (pick (corner, 0.0f, 1.0f));
            f->setTone (pick (corner, 100.0f, 16000.0f));
            f->setModulation (pick (corner, 0.0f, 1.0f));
            f->setFreeze (corner == highestFrozen);
            return [f] (float* l, float* r, int n) { f->process (l, r, 1.0f, n); };
        } },
    { "ModulatedTank", [] (double fs, int corner) -> std::function<void (float*, float*, int)>
        {
            auto t = std::make_shared<SK_ModulatedTank>();
            t->setRandomSeed (1);
            t->setSampleRate (fs);
            t->setTime (pick (corner, 0.0f, 1.0f));
            t->setModulation (pick (corner, 0.0f, 1.0f));
            t->setTone (pick (corner, 100.0f, 16000.0f));
            t->setLowCut (pick (corner, 20.0f, 500.0f));
            t->setFreeze (corner == highestFrozen);
            return [t] (float* l, float* r, int n) { t->process (l, r, 1.0f, n); };
        } },
    { "StereoDiffuser", [] (double fs, int corner) -> std::function<void (float*, float*, int)>
        {
            auto d = std::make_shared<SK_StereoDiffuser>();
            d->setSampleRate (fs);
            // There is no freeze here, so the two upper corners run the same settings.
            const float amount = pick (corner, 0.0f, 1.0f);
            return [d, amount] (float* l, float* r, int n) { d->process (l, r, amount, n); };
        } },
    { "VariableDiffuser", [] (double fs, int corner) -> std::function<void (float*, float*, int)>
        {
            auto d = std::make_shared<SK_VariableDiffuser>();
            d->setSampleRate (fs);
            // The low corner asks for a delay of 0 ms and no prime rounding, the high corner for
            // 100 ms with rounding. The two middle delays stay the same in both.
            d->setDelayTimes (pick (corner, 0.0f, 100.0f), 24.0f, 33.0f, pick (corner, 1.0f, 99.0f), corner != lowest);
            // Stops short of 1, where an all-pass would feed back its whole output and never
            // decay.
            const float c = pick (corner, 0.0f, 0.99f);
            d->setCoefficients (c, c, c, c);
            return [d] (float* l, float* r, int n)
            {
                // Handled sample by sample because the two sides have separate per-sample calls
                // with their own state.
                for (int i = 0; i < n; ++i)
                {
                    l[i] = d->processLeft (l[i], 1.0f);
                    r[i] = d->processRight (r[i], 1.0f);
                }
            };
        } },
    { "AllpassChain", [] (double fs, int corner) -> std::function<void (float*, float*, int)>
        {
            auto c = std::make_shared<SK_AllpassChain>();
            c->setSampleRate (fs);
            const float amount = pick (corner, 0.0f, 1.0f);
            return [c, amount] (float* l, float* r, int n) { c->process (l, r, amount, n); };
        } },
    { "Limiter", [] (double fs, int) -> std::function<void (float*, float*, int)>
        {
            // No controls are set, so the three corners repeat the same run.
            auto lim = std::make_shared<SK_ReverbLimiter>();
            lim->setSampleRate (fs);
            return [lim] (float* l, float* r, int n) { lim->process (l, r, n); };
        } },
    { "FrequencyShifter", [] (double fs, int corner) -> std::function<void (float*, float*, int)>
        {
            auto s = std::make_shared<SK_FrequencyShifter>();
            s->oscillator.sampleRate = fs;
            s->oscillator.frequency = pick (corner, 0.0f, 5000.0f);
            // The increment is the number of table steps per sample and has to match the two
            // fields set above. At 5000 Hz and 22050 Hz it is about 0.227 of the table.
            s->oscillator.increment = (float) (s->oscillator.tableSize * s->oscillator.frequency / fs);
            return [s] (float* l, float* r, int n)
            {
                for (int i = 0; i < n; ++i)
                {
                    // One input gives two results, which are left in the object until they are
                    // read below. The left input is used before it is overwritten, and the right
                    // input is not used.
                    s->processSample (l[i]);
                    l[i] = s->sumOut;
                    r[i] = s->differenceOut;
                }
            };
        } },
};
}

// The parameter is the sample rate in Hz.
class EngineStress : public ::testing::TestWithParam<double> {};

TEST_P (EngineStress, EveryEngineStaysFiniteAfterTenSecondsOfNoiseWithControlsAtTheirEnds)
{
    const double fs = GetParam();
    constexpr int block = 1024;
    // Not a multiple of the block size: at 22050 Hz the 220500 samples make 215 full blocks and a
    // last one of 340.
    const int total = (int) (10.0 * fs);

    for (const auto& engine : engines)
        for (int corner : { lowest, highest, highestFrozen })
        {
            auto process = engine.make (fs, corner);
            // The fixed seed gives every engine and corner the same noise, so a failure can be
            // repeated.
            juce::Random random (1234);
            std::vector<float> l (block), r (block);
            bool finite = true;
            float peak = 0.0f;

            // Stops after the first block with a bad sample, since a non-finite value in a
            // feedback loop rarely leaves it.
            for (int done = 0; done < total && finite; done += block)
            {
                const int n = std::min (block, total - done);
                for (int i = 0; i < n; ++i)
                {
                    l[(size_t) i] = 2.0f * random.nextFloat() - 1.0f;
                    r[(size_t) i] = 2.0f * random.nextFloat() - 1.0f;
                }

                process (l.data(), r.data(), n);

                for (int i = 0; i < n; ++i)
                {
                    // Needed beside the peak: a NaN loses every comparison in std::max, so it
                    // would never show up there.
                    finite = finite && std::isfinite (l[(size_t) i]) && std::isfinite (r[(size_t) i]);
                    peak = std::max ({ peak, std::abs (l[(size_t) i]), std::abs (r[(size_t) i]) });
                }
            }

            EXPECT_TRUE (finite) << engine.name << " corner " << corner << " at " << fs;
            // A loose bound, 60 dB above full scale. It is there to catch a loop that is growing
            // but has not yet overflowed.
            EXPECT_LT (peak, 1000.0f) << engine.name << " corner " << corner << " at " << fs;
        }
}

INSTANTIATE_TEST_SUITE_P (Rates, EngineStress, ::testing::Values (22050.0, 44100.0, 96000.0, 192000.0));
