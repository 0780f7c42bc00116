#include "OmbrelleEngineTestSupport.h"

#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace ombrelletest;

namespace
{
constexpr double fs = 44100.0;

// Grains start every 16 ms (705 samples, the shortest spacing). A sine with
// eight periods per spacing keeps successive transposed grains in phase, so
// the grains give one clean line instead of lines at the grain rate.
const double testHz = 8.0 * fs / 705.0;

// Plays the sine into the grains (blend 1) for 5 s, long enough for every
// voice's offset smoothing to settle, and returns the dominant output
// frequency of the last 0.5 s.
double playedFrequency (float pitchSteps, int scale)
{
    SK_GrainEngine engine;
    setUp (engine, fs);
    engine.setScale (scale);
    engine.setPitch (pitchSteps);

    const int n = (int) (5.0 * fs);
    auto l = sine (testHz, fs, n, 0.5f);
    auto r = l;
    process (engine, Mode::stereo, l, r, 1.0f);

    const std::vector<float> tail (l.end() - (int) (0.5 * fs), l.end());
    EXPECT_GT (rms (tail), 0.05);
    return dominantFrequency (tail, fs, 100.0, 2000.0);
}

TEST (OmbrelleGrainEngine, GrainsKeepOrTransposeARecordedSine)
{
    struct Case { float steps; int scale; double ratio; };
    constexpr Case cases[] =
    {
        { 0.0f, 0, 1.0 },     // no scale
        { 0.0f, 5, 1.0 },     // "Major": unison, not an octave up
        { 12.0f, 0, 2.0 },    // +12 semitones
        { 7.0f, 5, 2.0 },     // "Major": 7 steps are an octave
        { -12.0f, 0, 0.5 },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (playedFrequency (c.steps, c.scale), c.ratio * testHz, 1.5) << "steps " << c.steps << " scale " << c.scale;
}

TEST (OmbrelleGrainEngine, FreezeHoldsTheBufferWhileGrainsPlayOn)
{
    SK_GrainEngine engine;
    setUp (engine, fs);

    // Fill the whole 10 s buffer, so the held grains find the sine wherever they start.
    auto l = sine (441.0, fs, (int) (10.2 * fs), 0.5f);
    auto r = l;
    process (engine, Mode::stereo, l, r, 1.0f);

    const auto& rec = engine.recorders[0];
    const int L = rec.getLength();
    std::vector<float> previous (rec.getData(), rec.getData() + L);

    engine.setFreeze (true);
    int lastChange = -1;
    const int freezeSamples = (int) (0.5 * fs);
    std::vector<float> frozenOut;

    for (int i = 0; i < freezeSamples; ++i)
    {
        float a = 0.0f, b = 0.0f;   // silence in: only the held buffer sounds
        engine.processStereo (&a, &b, 1.0f, 1);
        frozenOut.push_back (a);

        if (std::memcmp (previous.data(), rec.getData(), sizeof (float) * (size_t) L) != 0)
        {
            lastChange = i;
            std::memcpy (previous.data(), rec.getData(), sizeof (float) * (size_t) L);
        }
    }

    // Writes stop about 1 ms after the switch.
    EXPECT_GE (lastChange, (int) (0.0008 * fs));
    EXPECT_LE (lastChange, (int) (0.0015 * fs));

    // The grains go on playing the held sine.
    const std::vector<float> tail (frozenOut.end() - 8192, frozenOut.end());
    EXPECT_GT (rms (tail), 0.05);
    EXPECT_NEAR (dominantFrequency (tail, fs, 100.0, 2000.0), 441.0, 4.0);

    // Released: recording resumes with a fade-in.
    engine.setFreeze (false);
    const int writeIndex = rec.getWriteIndex();
    const int fadeSamples = 441;
    std::vector<float> in = sine (2205.0, fs, fadeSamples, 0.5f, 5);   // starts at its peak
    std::vector<float> in2 = in;
    process (engine, Mode::stereo, in, in2, 1.0f, 1);

    auto written = [&] (int k) { return std::abs (rec.getData()[(writeIndex + k) % L]); };
    float late = 0.0f;
    for (int k = 200; k < 400; ++k)
        late = std::max (late, written (k));

    EXPECT_GT (late, 0.2f);
    EXPECT_LT (written (0), 0.2f * late);
    EXPECT_GT (written (40), 0.9f * late);
    EXPECT_EQ (rec.getWriteIndex(), (writeIndex + fadeSamples) % L);
}

TEST (OmbrelleGrainEngine, RecorderFadesOutOverAMillisecondAndBackIn)
{
    SK_GrainRecorder rec;
    rec.setSampleRate ((float) fs, 1000.0f);
    SK_OnePoleFilter dc;   // the recorder's 15 Hz DC blocker, mirrored
    dc.sampleRate = fs;
    dc.setCutoff (15.0f);

    std::vector<float> gains;
    auto run = [&] (bool freeze, int samples)
    {
        for (int i = 0; i < samples; ++i)
        {
            const float x = 0.5f;
            const int before = rec.getWriteIndex();
            rec.write (x, freeze);

            if (rec.getWriteIndex() != before)
            {
                const float blocked = dc.processHighpass (x);
                gains.push_back (rec.getData()[before] / blocked);
            }
            else
            {
                gains.push_back (-1.0f);   // nothing written
            }
        }
    };

    run (false, 100);
    run (true, 200);
    run (false, 200);

    for (int i = 0; i < 100; ++i)
        ASSERT_FLOAT_EQ (gains[(size_t) i], 1.0f);

    // Fade out: falling gains for 44 samples, then no writes.
    for (int i = 101; i < 144; ++i)
        ASSERT_LT (gains[(size_t) i], gains[(size_t) i - 1]) << i;
    EXPECT_LT (gains[143], 0.01f);
    for (int i = 144; i < 300; ++i)
        ASSERT_EQ (gains[(size_t) i], -1.0f) << i;

    // Fade in: rising gains, then full level.
    EXPECT_LT (gains[300], 0.2f);
    for (int i = 301; i < 344; ++i)
        ASSERT_GT (gains[(size_t) i], gains[(size_t) i - 1]) << i;
    EXPECT_GT (gains[343], 0.99f);
    for (int i = 344; i < 500; ++i)
        ASSERT_FLOAT_EQ (gains[(size_t) i], 1.0f) << i;

    // A switch back during a fade turns it round.
    run (true, 20);
    run (false, 200);
    EXPECT_FLOAT_EQ (gains.back(), 1.0f);
}

TEST (OmbrelleGrainEngine, MidAndSideModesShareOrKeepTheMid)
{
    for (float blend : { 1.0f, 0.5f, 0.25f })
    {
        const int n = 22050;
        const auto inL = noise (n, 1u);
        auto inR = sine (300.0, fs, n, 0.7f);

        {
            SK_GrainEngine engine;
            setUp (engine, fs);
            auto l = inL, r = inR;
            process (engine, Mode::mid, l, r, blend);

            // Both outputs carry the same grains blended with their own input.
            for (int i = 0; i < n; ++i)
                ASSERT_NEAR (l[(size_t) i] - r[(size_t) i], (1.0f - blend) * (inL[(size_t) i] - inR[(size_t) i]), 1.0e-5f) << i;
            EXPECT_GT (rms (l, (size_t) n / 2), 0.05);
        }

        {
            SK_GrainEngine engine;
            setUp (engine, fs);
            auto l = inL, r = inR;
            process (engine, Mode::side, l, r, blend);

            // The input's mid is kept; the side is replaced by the grains.
            double sideDiff = 0.0;
            for (int i = 0; i < n; ++i)
            {
                ASSERT_NEAR (l[(size_t) i] + r[(size_t) i], inL[(size_t) i] + inR[(size_t) i], 1.0e-5f) << i;
                sideDiff += std::abs ((l[(size_t) i] - r[(size_t) i]) - (inL[(size_t) i] - inR[(size_t) i]));
            }
            EXPECT_GT (sideDiff / n, 0.01);
        }
    }
}

TEST (OmbrelleGrainEngine, BlendZeroPassesTheInputUnchanged)
{
    for (auto mode : { Mode::stereo, Mode::mid, Mode::side })
    {
        SK_GrainEngine engine;
        setUp (engine, fs);
        engine.setFeedbackBase (0.95f);
        engine.setPitch (12.0f);

        const auto inL = noise (44100, 5u);
        const auto inR = noise (44100, 6u);
        auto l = inL, r = inR;
        process (engine, mode, l, r, 0.0f);

        EXPECT_EQ (l, inL);
        EXPECT_EQ (r, inR);
    }
}

TEST (OmbrelleGrainEngine, FeedbackTermStaysInsideUnity)
{
    for (auto mode : { Mode::stereo, Mode::mid, Mode::side })
    {
        SK_GrainEngine engine;
        setUp (engine, fs);
        engine.setFeedbackBase (0.95f);
        engine.setGrainVolume (3.98f);
        engine.modulation.setAmount (0, 1.0f);
        engine.modulation.setDestination (0, SK_ModulationMatrix::feedback);

        const auto inL = noise (4096, 9u);
        float highest = 0.0f;

        for (int block = 0; block < 60; ++block)
        {
            for (int i = 0; i < 4096; ++i)
            {
                float a = inL[(size_t) i] * 4.0f, b = inL[(size_t) ((i * 7) % 4096)] * 4.0f;
                switch (mode)
                {
                    case Mode::stereo: engine.processStereo (&a, &b, 1.0f, 1); break;
                    case Mode::mid:    engine.processMid (&a, &b, 1.0f, 1); break;
                    case Mode::side:   engine.processSide (&a, &b, 1.0f, 1); break;
                }

                for (int ch : { 0, 1 })
                {
                    const float fb = engine.getFeedbackTerm (ch);
                    ASSERT_LT (std::abs (fb), 1.0f);
                    highest = std::max (highest, std::abs (fb));
                }
            }
        }

        EXPECT_GT (highest, 0.5f);   // the feedback was driven hard
    }
}

struct ExtremeCase { double rate; Mode mode; int filterType; float pitch; int scale; float stretch; float position; };

TEST (OmbrelleGrainEngine, FullScaleNoiseWithExtremeSettingsStaysFinite)
{
    const ExtremeCase cases[] =
    {
        { 44100.0, Mode::stereo, SK_GrainFilter::lpf12, 24.0f, 3, -1.0f, -1.0f },
        { 96000.0, Mode::mid, SK_GrainFilter::bpf12, -24.0f, 10, 1.0f, 1.0f },
        { 192000.0, Mode::side, SK_GrainFilter::hpf6, 24.0f, 0, 0.2f, -0.3f },
    };

    for (const auto& c : cases)
    {
        SK_GrainEngine engine;
        setUp (engine, c.rate);
        engine.setFeedbackBase (0.95f);
        engine.setGrainVolume (3.98f);
        engine.setFilterType (c.filterType);
        engine.setFilterFrequency (19000.0f);
        engine.setFilterResonance (1.0f);
        engine.setSaturation (0.0f);
        engine.setScale (c.scale);
        engine.setPitch (c.pitch);
        engine.setStretch (c.stretch);
        engine.setPosition (c.position);
        engine.setPerGrainStretch (true);
        engine.setGrainTiming (500.0f, 0.0f);
        engine.setLfoFrequency (0, 13.0f);
        engine.setLfoFrequency (1, 0.7f);
        engine.lfo2.shape = sonderik::SK_QuadratureOsc::randomSmooth;
        const int destinations[] = { SK_ModulationMatrix::size, SK_ModulationMatrix::pitch,
                                     SK_ModulationMatrix::filterFrequency, SK_ModulationMatrix::distance };
        for (int s = 0; s < 4; ++s)
        {
            engine.modulation.setAmount (s, s % 2 ? -1.0f : 1.0f);
            engine.modulation.setDestination (s, destinations[s]);
        }

        const auto source = noise (8192, 17u);
        std::vector<float> l (8192), r (8192);
        const int blocks = (int) (10.0 * c.rate / 8192.0) + 1;
        bool finite = true;
        double energy = 0.0;

        for (int b = 0; b < blocks && finite; ++b)
        {
            for (size_t i = 0; i < l.size(); ++i)
            {
                l[i] = source[i];
                r[i] = -source[(i * 7) % source.size()];
            }

            process (engine, c.mode, l, r, 1.0f, 256);

            for (size_t i = 0; i < l.size(); ++i)
            {
                finite = finite && std::isfinite (l[i]) && std::isfinite (r[i]);
                energy += (double) l[i] * l[i];
            }
        }

        EXPECT_TRUE (finite) << c.rate;
        EXPECT_GT (energy, 0.0) << c.rate;
    }
}

TEST (OmbrelleGrainEngine, NonFiniteInputNeverLeavesTheEngine)
{
    SK_GrainEngine engine;
    setUp (engine, fs);
    std::vector<float> l (4096, 0.25f), r (4096, -0.25f);
    l[100] = std::numeric_limits<float>::quiet_NaN();
    r[200] = std::numeric_limits<float>::infinity();
    process (engine, Mode::stereo, l, r, 0.5f);

    for (size_t i = 0; i < l.size(); ++i)
        ASSERT_TRUE (std::isfinite (l[i]) && std::isfinite (r[i])) << i;
}

TEST (OmbrelleGrainEngine, ProcessingAllocatesNothing)
{
    SK_GrainEngine engine;
    setUp (engine, 96000.0);
    engine.modulation.setAmount (0, 1.0f);
    engine.modulation.setDestination (0, SK_ModulationMatrix::size);   // a new grain length at every start
    engine.modulation.setAmount (1, 1.0f);
    engine.modulation.setDestination (1, SK_ModulationMatrix::pitch);
    engine.setLfoFrequency (0, 3.0f);
    engine.setLfoFrequency (1, 5.0f);
    engine.setScale (5);

    auto l = noise (96000, 3u), r = noise (96000, 4u);

    AllocationCounter counter;
    process (engine, Mode::stereo, l, r, 0.7f);
    process (engine, Mode::mid, l, r, 0.7f);
    process (engine, Mode::side, l, r, 0.7f);
    engine.setPitch (5.0f);
    engine.setScale (6);
    engine.setFreeze (true);
    process (engine, Mode::stereo, l, r, 0.7f);
    EXPECT_EQ (counter.count(), 0u);
}

TEST (OmbrelleGrainEngine, RateSetUpKeepsMemoryThatIsLargeEnough)
{
    SK_GrainEngine engine;
    setUp (engine, 192000.0);

    AllocationCounter counter;
    engine.setSampleRate (96000.0);
    engine.setSampleRate (44100.0);
    engine.setSampleRate (192000.0);
    EXPECT_EQ (counter.count(), 0u);
    EXPECT_EQ (engine.recorders[0].getLength(), 1920000);
}
}

// Grains reading at the write head (pitch 1, no stretch, position 0) with the
// 6 dB types: the one-poles stepped inside the feedback loop give the bits of
// the one-poles run first, through cutoff, feedback and saturation moves and
// over uneven blocks.
TEST (OmbrelleGrainEngine, OnePolesInsideTheFeedbackLoopKeepTheirBits)
{
    for (const int type : { (int) SK_GrainFilter::lpf6, (int) SK_GrainFilter::hpf6 })
        for (const int block : { 64, 100 })
        {
            SK_GrainEngine a, b;

            for (auto* e : { &a, &b })
            {
                setUp (*e, 48000.0);
                e->setGrainTiming (20.0f, 0.5f);
                e->setFilterType (type);
                e->setFilterFrequency (type == SK_GrainFilter::lpf6 ? 19000.0f : 300.0f);
                e->setFeedbackBase (0.5f);
                e->setSaturation (0.3f);
            }

            b.interleaveOnePoles = false;
            const int n = 48000;
            auto l = sine (196.0, 48000.0, n, 0.6f), r = sine (293.7, 48000.0, n, 0.5f);
            auto l2 = l, r2 = r;

            for (int start = 0, k = 0; start < n; start += block, ++k)
            {
                const int count = std::min (block, n - start);

                if (k == 200)
                    for (auto* e : { &a, &b })
                    {
                        e->setFilterFrequency (type == SK_GrainFilter::lpf6 ? 2000.0f : 1200.0f);
                        e->setFeedbackBase (0.9f);
                        e->setSaturation (0.8f);
                    }

                a.processStereo (l.data() + start, r.data() + start, 1.0f, count);
                b.processStereo (l2.data() + start, r2.data() + start, 1.0f, count);
            }

            EXPECT_GT (rms (l), 0.01);
            ASSERT_EQ (std::memcmp (l.data(), l2.data(), l.size() * sizeof (float)), 0) << type << " " << block;
            ASSERT_EQ (std::memcmp (r.data(), r2.data(), r.size() * sizeof (float)), 0) << type << " " << block;
        }
}

// A rate or record-length change, or a restart, on the audio thread clears
// the recordings over clearHoldMs instead of in one block: no grain starts
// until then, so nothing of the old recording is heard, and afterwards the
// buffers hold nothing of it and the grains play the new input.
TEST (OmbrelleGrainEngine, ClearsRecordingsInStepsWhileNoGrainPlays)
{
    struct Case { const char* name; void (*change) (SK_GrainEngine&); };
    const Case cases[] = {
        { "HQ rate", [] (SK_GrainEngine& e) { e.setSampleRate (96000.0, true); } },
        { "record length", [] (SK_GrainEngine& e) { e.setRecordLength (2000.0f, true); } },
        { "restart", [] (SK_GrainEngine& e) { e.restart (true); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SK_GrainEngine engine;
        setUp (engine, 48000.0);
        engine.reserve (96000.0);
        engine.setFeedbackBase (0.5f);
        engine.setPosition (0.3f);     // grains read well back into the buffer

        // Eleven seconds of loud noise: both buffers written all the way round.
        auto l = noise (48000 * 11, 1u), r = noise (48000 * 11, 2u);
        process (engine, Mode::stereo, l, r, 1.0f, 64);

        c.change (engine);
        const int hold = (int) (engine.getSampleRate() * SK_GrainEngine::clearHoldMs / 1000.0);

        std::vector<float> quietL ((size_t) hold, 0.0f), quietR ((size_t) hold, 0.0f);
        process (engine, Mode::stereo, quietL, quietR, 1.0f, 64);

        for (size_t i = 0; i < quietL.size(); ++i)
            ASSERT_TRUE (quietL[i] == 0.0f && quietR[i] == 0.0f) << "old recording heard at " << i;

        // Behind the write index only what was written since (the input's
        // filter tail here); beyond it nothing.
        for (const auto& rec : engine.recorders)
        {
            ASSERT_LE (rec.getWriteIndex(), hold);

            for (int i = rec.getWriteIndex(); i < rec.getLength(); ++i)
                ASSERT_EQ (rec.getData()[i], 0.0f) << "left at " << i;
        }

        // Position 0 again: grains at the write head play the new input.
        engine.setPosition (0.0f);
        auto sl = sine (440.0, engine.getSampleRate(), 24000, 0.5f), sr = sl;
        process (engine, Mode::stereo, sl, sr, 1.0f, 64);
        EXPECT_GT (rms (sl, 12000), 0.05);
    }
}
