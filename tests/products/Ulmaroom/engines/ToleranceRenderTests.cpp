/*
 * Drives six reverb engines with one fixed input programme while their parameters sweep, and holds
 * each output channel against a stored render. Each test passes checkAgainstStored three
 * callbacks: set-up, which runs once per rate, then configure and process, which render calls in
 * that order for every block. The result must be finite and loud enough before it reaches the
 * stored-file check. Block sizes, seeds and sweep limits all shape the samples, so changing one of
 * them calls for new stored renders.
 */
#include <gtest/gtest.h>
#include "EngineTestSupport.h"
#include "ReferenceRenderFile.h"
#include "SK_BodeReverb.h"
#include "SK_FlowReverb.h"
#include "SK_FormantReverb.h"
#include "SK_GlassReverb.h"
#include "SK_ShimmerReverb.h"
#include "SK_SpringyReverb.h"

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

using namespace ulmatest;

// Seeded renders with moving parameters, compared with renders stored before
// the engines' arithmetic was reordered for speed (lanes, reciprocals, FMA in
// the AVX2 clones): the difference stays 100 dB below the signal. Running the
// program with SK_WRITE_REFERENCE=1 rewrites the stored renders
// (raw little-endian float32, one file per channel) from the code as it is.
namespace
{
const juce::File dataDir { SK_ULMAROOM_TEST_DATA };

// Noise bursts, an impulse, silence and a few extreme samples, in blocks of
// varying size; the parameters move once per block (as the processor sets
// them) and Freeze holds for a while in the middle.
template <typename Engine>
void render (Engine& engine, double fs, double seconds,
             const std::function<void (Engine&, float)>& configure,
             const std::function<void (Engine&, float*, float*, int)>& process,
             std::vector<float>& l, std::vector<float>& r)
{
    // With n = 48000 the noise runs to 16000, silence follows to 24000, and noise goes on to the
    // end. The impulse lands at 16011, inside the silence, so it has to be written after the fill.
    const size_t n = (size_t) (fs * seconds);
    l = noise (n, 5, 0.5f);
    r = noise (n, 6, 0.5f);
    std::fill (l.begin() + (std::ptrdiff_t) (n / 3), l.begin() + (std::ptrdiff_t) (n / 2), 0.0f);
    std::fill (r.begin() + (std::ptrdiff_t) (n / 3), r.begin() + (std::ptrdiff_t) (n / 2), 0.0f);
    l[n / 3 + 11] = 1.0f;
    l[40] = 4.0f;
    r[41] = -4.0f;

    // Sizes 1 and 37 leave remainders for code that works in groups of four or eight. Parameters
    // change only at these block edges, so another table gives another render.
    constexpr int sizes[] { 64, 1, 512, 37, 256, 1024, 128 };
    size_t start = 0;

    for (int k = 0; start < n; ++k)
    {
        // The last block is cut to fit: after 166 blocks start is 47376, and the 1024 due next
        // becomes 624.
        const int count = (int) std::min ((size_t) sizes[k % 7], n - start);
        // The position is taken at the block's start, so it goes from 0 to 47376 / 48000 = 0.987
        // and a sweep never quite reaches its end value.
        configure (engine, (float) start / (float) n);
        // Decided at block starts only: for n = 48000 the limits are 30000 and 36000, the first
        // frozen block starts at 30202 and the last at 35244, so the hold covers samples 30202 to
        // 36267.
        engine.setFreeze (start > 5 * n / 8 && start < 3 * n / 4);
        process (engine, l.data() + start, r.data() + start, count);
        start += (size_t) count;
    }
}

juce::File fileFor (const std::string& name, double fs, char channel)
{
    // The rate is cut to whole kilohertz, as in springy-48k-L.f32, so two rates within the same
    // kilohertz would share a file.
    return dataDir.getChildFile (name + "-" + std::to_string ((int) (fs / 1000.0)) + "k-" + channel + ".f32");
}

// Engine has to be named at the call, since it cannot be deduced from lambdas passed as
// std::function. An ASSERT that fails in here returns from this function, so a rate still to come
// is not run.
template <typename Engine>
void checkAgainstStored (const std::string& name,
                         const std::function<void (Engine&, double)>& setUp,
                         const std::function<void (Engine&, float)>& configure,
                         const std::function<void (Engine&, float*, float*, int)>& process)
{
    // The engine rate of normal mode (one second) and of HQ (half a second).
    for (const double fs : { 48000.0, 96000.0 })
    {
        auto engine = std::make_unique<Engine>();
        setUp (*engine, fs);
        std::vector<float> l, r;
        // One second at 48 kHz and half a second at 96 kHz are both 48000 samples, so the two runs
        // share their block edges and sweep positions.
        render<Engine> (*engine, fs, fs == 48000.0 ? 1.0 : 0.5, configure, process, l, r);
        ASSERT_TRUE (allFinite (l) && allFinite (r)) << name;

        // Stops a near-silent render before it is compared or written; the left channel alone is
        // measured.
        ASSERT_GT (rmsDb (l, 0, l.size()), -40.0) << name;

        const auto path = [&] (char channel) { return fileFor (name, fs, channel).getFullPathName().toStdString(); };
        // These figures are just for the printed line and read 0.0 when writing; the -100 dB limit
        // is the one handed to check.
        const double dl = skreference::writing() ? 0.0 : skreference::errorDb (l, path ('L'));
        const double dr = skreference::writing() ? 0.0 : skreference::errorDb (r, path ('R'));
        skreference::check (l, path ('L'), -100.0);
        skreference::check (r, path ('R'), -100.0);
        std::printf ("[ tolerance ] %s at %g Hz: %.1f / %.1f dB\n", name.c_str(), fs, dl, dr);
    }
}

// Linear and not clamped: halfway from 9000 to 3000 is 6000, so a falling sweep only needs from
// above to.
float sweep (float t, float from, float to) { return from + (to - from) * t; }
}

TEST (ToleranceRender, SpringyStaysWithin100DbOfItsStoredRender)
{
    // Time is a fixed 0.88 passed to process, so it stays put while the other controls move.
    checkAgainstStored<SK_SpringyReverb> ("springy",
        [] (SK_SpringyReverb& e, double fs) { e.setRandomSeed (31); e.setSampleRate (fs); },
        [] (SK_SpringyReverb& e, float t)
        {
            e.setChirp (sweep (t, 0.2f, 0.9f));
            e.setTone (sweep (t, 9000.0f, 3000.0f));
            e.setModulation (sweep (t, 0.0f, 0.8f));
            e.setLowCut (sweep (t, 40.0f, 300.0f));
        },
        [] (SK_SpringyReverb& e, float* l, float* r, int k) { e.process (l, r, 0.88f, 1.0f, k); });
}

TEST (ToleranceRender, GlassStaysWithin100DbOfItsStoredRender)
{
    // The process callback steps through the block one index at a time with processSample, but the
    // parameters still move once per block.
    checkAgainstStored<SK_GlassReverb> ("glass",
        [] (SK_GlassReverb& e, double fs) { e.setRandomSeed (32); e.setSampleRate (fs); e.setInputGain (0.25f); },
        [] (SK_GlassReverb& e, float t)
        {
            e.setDecayTime (sweep (t, 1500.0f, 6000.0f));
            e.setTone (sweep (t, 12000.0f, 4000.0f));
            e.setMidGain (sweep (t, -6.0f, 4.0f));
            e.setModulation (sweep (t, 0.1f, 0.9f));
            e.setLowCut (sweep (t, 60.0f, 250.0f));
        },
        [] (SK_GlassReverb& e, float* l, float* r, int k) { for (int i = 0; i < k; ++i) e.processSample (l, r, 1.0f, i); });
}

TEST (ToleranceRender, FlowStaysWithin100DbOfItsStoredRender)
{
    checkAgainstStored<SK_FlowReverb> ("flow",
        [] (SK_FlowReverb& e, double fs) { e.setRandomSeed (33); e.setSampleRate (fs); },
        [] (SK_FlowReverb& e, float t)
        {
            // configure runs ahead of the first block too, so these hold their t = 0 values, such
            // as a time of 0.4, before any sample is processed.
            e.setBloom (sweep (t, 0.2f, 0.9f));
            e.setModulation (sweep (t, 0.0f, 0.9f));
            e.setTime (sweep (t, 0.4f, 0.8f));
            e.setTone (sweep (t, 10000.0f, 5000.0f));
            e.setLowCut (sweep (t, 50.0f, 200.0f));
        },
        [] (SK_FlowReverb& e, float* l, float* r, int k) { e.process (l, r, 1.0f, k); });
}

TEST (ToleranceRender, ShimmerStaysWithin100DbOfItsStoredRender)
{
    checkAgainstStored<SK_ShimmerReverb> ("shimmer",
        [] (SK_ShimmerReverb& e, double fs) { e.setRandomSeed (34); e.setSampleRate (fs); },
        [] (SK_ShimmerReverb& e, float t)
        {
            e.setDiffusion (sweep (t, 0.2f, 0.8f));
            e.setTime (sweep (t, 0.4f, 0.8f));
            e.setModulation (sweep (t, 0.0f, 0.9f));
            e.setTone (sweep (t, 11000.0f, 6000.0f));
            e.setPitchA (sweep (t, 12.0f, 5.0f));
            // Pitch B crosses zero at t = 7 / 19, about sample 17700, which falls in the silent
            // stretch of the input.
            e.setPitchB (sweep (t, 7.0f, -12.0f));
        },
        [] (SK_ShimmerReverb& e, float* l, float* r, int k) { e.process (l, r, 1.0f, k); });
}

TEST (ToleranceRender, BodeStaysWithin100DbOfItsStoredRender)
{
    // Input gain and shift amount are set once per rate; the sweeps below leave them alone.
    checkAgainstStored<SK_BodeReverb> ("bode",
        [] (SK_BodeReverb& e, double fs) { e.setRandomSeed (35); e.setSampleRate (fs); e.setInputGain (0.125f); e.setShiftAmount (0.34f); },
        [] (SK_BodeReverb& e, float t)
        {
            e.setDecayTime (sweep (t, 2000.0f, 8000.0f));
            e.setTone (sweep (t, 12000.0f, 5000.0f));
            e.setModulation (sweep (t, 0.0f, 0.9f));
            e.setShiftFrequency (sweep (t, 3.0f, 40.0f));
            e.setBandMix (sweep (t, 0.1f, 0.9f));
        },
        [] (SK_BodeReverb& e, float* l, float* r, int k) { for (int i = 0; i < k; ++i) e.processSample (l, r, 1.0f, i); });
}

TEST (ToleranceRender, FormantStaysWithin100DbOfItsStoredRender)
{
    checkAgainstStored<SK_FormantReverb> ("formant",
        [] (SK_FormantReverb& e, double fs) { e.setRandomSeed (36); e.setSampleRate (fs); },
        [] (SK_FormantReverb& e, float t)
        {
            e.setVowel (sweep (t, 0.0f, 1.0f));
            e.setPeak (sweep (t, 0.2f, 0.8f));
            e.setDiffusion (sweep (t, 0.3f, 0.7f));
            e.setTime (sweep (t, 0.4f, 0.8f));
            e.setTone (sweep (t, 12000.0f, 6000.0f));
            e.setModulation (sweep (t, 0.0f, 0.9f));
        },
        [] (SK_FormantReverb& e, float* l, float* r, int k) { e.process (l, r, 1.0f, k); });
}
