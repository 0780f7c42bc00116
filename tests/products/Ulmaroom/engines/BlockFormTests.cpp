// The engines' block forms against their per-sample forms (or a reference
// step kept here): the same bits, sample for sample.
#include <gtest/gtest.h>
#include "SK_BiquadFilter.h"
#include "SK_BodeReverb.h"
#include "SK_DelayLine.h"
#include "SK_GlassReverb.h"
#include "SK_SpringyReverb.h"
#include "SK_WholeAllpass.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace
{
struct Stereo
{
    std::vector<float> l, r;
};

// Plucks with noise, a silent stretch and a few non-finite samples.
Stereo testInput (int n)
{
    Stereo s { std::vector<float> ((size_t) n), std::vector<float> ((size_t) n) };
    juce::Random random (99);

    for (int i = 0; i < n; ++i)
    {
        // Of every four stretches of 3000 samples the fourth is silent, for example 9000 to 11999;
        // in the others the envelope restarts at 1 and falls to about exp(-5), or 0.007.
        const bool quiet = (i / 3000) % 4 == 3;
        const float env = std::exp (-(float) (i % 3000) / 600.0f);
        s.l[(size_t) i] = quiet ? 0.0f : env * (random.nextFloat() * 2.0f - 1.0f);
        s.r[(size_t) i] = quiet ? 0.0f : env * std::sin ((float) i * 0.03f);
    }

    // Placed after the loop so that they overwrite finished samples: with n = 24000 the NaN lands
    // at 8000 on the left and the infinity at 12000 on the right.
    s.l[(size_t) (n / 3)] = std::numeric_limits<float>::quiet_NaN();
    s.r[(size_t) (n / 2)] = std::numeric_limits<float>::infinity();
    return s;
}

// Compares memory instead of values, because NaN never equals itself and 0.0 equals -0.0. The
// sizes are compared first, so memcmp does not read past the shorter vector.
bool sameBits (const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
}

// The fixed seed makes two engines built with the same arguments draw the same random numbers,
// without which block and reference could not be expected to agree bit for bit.
std::unique_ptr<SK_SpringyReverb> makeSpringy (double fs, float chirp, float mod)
{
    auto s = std::make_unique<SK_SpringyReverb>();
    s->setRandomSeed (11);
    s->setSampleRate (fs);
    s->setChirp (chirp);
    s->setTone (4000.0f);
    s->setModulation (mod);
    s->setLowCut (60.0f);
    return s;
}
}

TEST (BlockForms, SpringyBlockMatchesItsPerSampleForm)
{
    struct Case { double fs; float chirp, mod, time; int block; };
    const Case cases[] = {
        { 48000.0, 0.5f, 0.0f, 0.7f, 512 },
        { 48000.0, 1.0f, 0.7f, 0.9f, 61 },
        { 44100.0, 0.3f, 1.0f, 0.5f, 1 },
        { 96000.0, 0.8f, 0.4f, 0.95f, 1000 },
        { 48000.0, 0.0f, 0.2f, 0.6f, 3 },
    };

    const int n = 24000;
    const auto input = testInput (n);

    // Cascade histories as the samples leave them (each stage's inputs are
    // the previous stage's outputs), and scrambled ones, which the cascades'
    // four-stage front hands to the stage-by-stage form.
    auto scramble = [] (SK_SpringyReverb& e, bool chained)
    {
        // Seeded anew on each call, so the block engine and the reference receive identical
        // histories, with values between -0.05 and 0.05.
        juce::Random random (5);
        for (auto& st : e.stage)
        {
            for (float* v : { &st.y1, &st.y2, &st.y3, &st.y4, &st.x1, &st.x2, &st.x3, &st.x4 })
                *v = 0.1f * (random.nextFloat() - 0.5f);
        }

        // Only the x values are replaced, with the y values drawn above. Stage 0 and stage
        // stagesPerCascade start a cascade and have no stage before them in it, so they keep their
        // random inputs.
        if (chained)
            for (size_t k = 1; k < e.stage.size(); ++k)
                if (k != (size_t) SK_SpringyReverb::stagesPerCascade)
                {
                    auto& st = e.stage[k];
                    const auto& before = e.stage[k - 1];
                    st.x1 = before.y1; st.x2 = before.y2; st.x3 = before.y3; st.x4 = before.y4;
                }
    };

    // History 0 leaves both engines as built, 1 scrambles them with chained stages, 2 without
    // chaining. Five cases by three histories give 15 runs, each on new engines.
    for (const auto& c : cases)
    for (const int history : { 0, 1, 2 })
    {
        auto block = makeSpringy (c.fs, c.chirp, c.mod);
        auto reference = makeSpringy (c.fs, c.chirp, c.mod);

        if (history > 0)
        {
            scramble (*block, history == 1);
            scramble (*reference, history == 1);
        }
        auto bl = input.l, br = input.r, rl = input.l, rr = input.r;

        for (int start = 0; start < n; start += c.block)
        {
            const int count = std::min (c.block, n - start);
            // Freeze is decided once per block and given to both engines before it, so it changes
            // at the same sample in both. With blocks of 512 it comes on at 12288 and goes off at
            // 18432.
            const bool frozen = start > n / 2 && start < 3 * n / 4;
            block->setFreeze (frozen);
            reference->setFreeze (frozen);

            block->process (bl.data() + start, br.data() + start, c.time, 0.8f, count);

            for (int i = 0; i < count; ++i)
                reference->processSample (rl.data() + start, rr.data() + start, c.time, 0.8f, i);
        }

        EXPECT_TRUE (sameBits (bl, rl)) << "fs " << c.fs << " block " << c.block << " history " << history;
        EXPECT_TRUE (sameBits (br, rr)) << "fs " << c.fs << " block " << c.block << " history " << history;
    }
}

// Glass in pieces (reads and all-passes line by line ahead of the sample
// loop) against its per-sample form, with the settings moving between blocks,
// the first glide of the lines from 0 (the per-sample fallback) and freeze.
TEST (BlockForms, GlassBlockMatchesItsPerSampleForm)
{
    struct Case { double fs; float mod; int block; };
    const Case cases[] = { { 48000.0, 0.25f, 64 }, { 44100.0, 1.0f, 1000 }, { 96000.0, 0.0f, 37 }, { 22050.0, 0.7f, 512 }, { 48000.0, 0.5f, 1 } };

    // long enough for the line modulators to wrap (new targets, new glides)
    const int n = 100000;
    const auto input = testInput (n);

    for (const auto& c : cases)
    {
        auto make = [&]
        {
            auto g = std::make_unique<SK_GlassReverb>();
            g->setRandomSeed (21);
            g->setSampleRate (c.fs);
            g->setInputGain (0.25f);
            return g;
        };

        auto block = make();
        auto reference = make();
        auto bl = input.l, br = input.r, rl = input.l, rr = input.r;

        for (int start = 0; start < n; start += c.block)
        {
            const int count = std::min (c.block, n - start);
            // t runs from 0 to just under 1 and is taken at the block start, so the settings are
            // constant within a block. Halfway, at t = 0.5, decay is 3500, tone 8000, mid gain -1,
            // low cut 160 and modulation c.mod itself.
            const float t = (float) start / (float) n;

            for (auto* g : { block.get(), reference.get() })
            {
                g->setDecayTime (1500.0f + 4000.0f * t);
                g->setTone (12000.0f - 8000.0f * t);
                g->setMidGain (-6.0f + 10.0f * t);
                g->setModulation (c.mod * (0.5f + t));
                g->setLowCut (60.0f + 200.0f * t);
                g->setFreeze (start > n / 2 && start < 3 * n / 4);
            }

            block->process (bl.data() + start, br.data() + start, 0.9f, count);

            for (int i = 0; i < count; ++i)
                reference->processSample (rl.data() + start, rr.data() + start, 0.9f, i);
        }

        EXPECT_TRUE (sameBits (bl, rl)) << "fs " << c.fs << " block " << c.block;
        EXPECT_TRUE (sameBits (br, rr)) << "fs " << c.fs << " block " << c.block;
    }
}

// The whole-sample all-pass, step and block form, against the general step
// at delays around the edges of its fast path and blocks of every kind.
TEST (BlockForms, WholeAllpassMatchesTheGeneralStep)
{
    constexpr int length = 97;
    // The delays cover the lower end, the last whole delay inside the 97-sample line (96), its
    // full length, values beyond it and a negative one.
    const int delays[] { 0, 1, 2, 3, 50, 96, 97, 98, 500, -4 };
    const int blocks[] { 1, 2, 7, 64, 300 };
    const auto input = testInput (3000);

    for (const int delay : delays)
        for (const int block : blocks)
        {
            SK_SimpleDelay general, fast, stepped;
            for (auto* d : { &general, &fast, &stepped })
                d->setLength (length);

            std::vector<float> a (input.l.size()), b (input.l.size()), c (input.l.size());

            for (size_t i = 0; i < input.l.size(); ++i)
            {
                // A NaN in the line would be fed back on every later turn, and much of the run
                // would only compare NaN with NaN, so non-finite input becomes 0 here.
                const float x = std::isfinite (input.l[i]) ? input.l[i] : 0.0f;
                a[i] = general.processAllpassAt (x, (float) delay, 0.6f);
                c[i] = SK_WholeAllpass::step (stepped, x, delay, 0.6f);
                b[i] = x;
            }

            for (size_t start = 0; start < b.size(); start += (size_t) block)
                SK_WholeAllpass::processBlock (fast, delay, 0.6f, b.data() + start, (int) std::min ((size_t) block, b.size() - start));

            EXPECT_TRUE (sameBits (a, b)) << "delay " << delay << " block " << block;
            EXPECT_TRUE (sameBits (a, c)) << "delay " << delay;
            // The write position is state that the output alone may not reveal. After 3000 samples
            // on a line of 97 it stands at 90, since 30 full turns take 2910.
            EXPECT_EQ (general.writeIndex, fast.writeIndex) << "delay " << delay << " block " << block;
        }
}

TEST (BlockForms, BiquadSetToItsOwnFrequencyKeepsItsCoefficients)
{
    // Formant leaves an unchanged centre alone instead of re-designing it.
    for (const int type : { (int) SK_BiquadFilter::bandpass, (int) SK_BiquadFilter::peak, (int) SK_BiquadFilter::lowpass })
    {
        for (const double f : { 270.0 / 48000.0, 2290.0 / 44100.0, 0.3 })
        {
            SK_BiquadFilter a;
            a.setParameters (type, f, 2.7071, 3.0);
            SK_BiquadFilter b = a;
            // Sets the frequency already in place, on a copy, so a holds the full design and b the
            // result after setFrequency. Leaving out the call is only equivalent if the five
            // coefficients match to the last bit.
            b.setFrequency (f);

            for (const auto& [x, y] : { std::pair { a.a0, b.a0 }, { a.a1, b.a1 }, { a.a2, b.a2 }, { a.b1, b.b1 }, { a.b2, b.b2 } })
                EXPECT_EQ (std::memcmp (&x, &y, sizeof (double)), 0);
        }
    }
}

TEST (BlockForms, SimpleDelayWrapsLikeTheModuloStep)
{
    // Reference: the all-pass step with the write index advanced modulo the length.
    struct Reference
    {
        std::vector<float> buffer;
        int writeIndex = 0;

        float step (float x, float delay, float g)
        {
            const int length = (int) buffer.size();
            // The read position lies delay samples behind the write index, and one correction by
            // the length is enough because the delays used here stay between 0 and the length.
            // With length 7 at sample 7, index 0 and delay 5.25 give -5.25, then 1.75: a quarter
            // of cell 1 plus three quarters of cell 2.
            float p = (float) writeIndex - delay;
            if (p >= (float) length) p -= (float) length;
            if (p < 0.0f) p += (float) length;
            const int whole = (int) p;
            const float f = p - (float) whole;
            const float d = (1.0f - f) * buffer[(size_t) skWrapIndex (whole, length)]
                            + f * buffer[(size_t) skWrapIndex (whole + 1, length)];
            const float w = skFlushDenormal (x - g * d);
            // Written only after d has been read: at delay 0 the read falls on this very cell,
            // which still holds the value from a full turn earlier.
            buffer[(size_t) writeIndex] = w;
            writeIndex = (writeIndex + 1) % length;
            return g * w + d;
        }
    };

    // Length 1 is the extreme case: both interpolation taps fall on the only cell and the write
    // index stays at 0.
    for (const int length : { 1, 2, 7, 480 })
    {
        SK_SimpleDelay ap;
        ap.setLength (length);
        Reference ref { std::vector<float> ((size_t) length, 0.0f) };
        juce::Random random (5);

        for (int i = 0; i < 5000; ++i)
        {
            const float x = random.nextFloat() - 0.5f;
            // Delays step by 0.75 from 0 up to three quarters of the length, giving whole and
            // fractional positions; for length 7 the highest is 5.25.
            const float delay = (float) (i % (length + 1)) * 0.75f;
            const float a = ap.processAllpassAt (x, delay, 0.6f);
            const float b = ref.step (x, delay, 0.6f);
            // Stops at the first difference, because the feedback would carry it into later
            // samples and bury the place where it began.
            ASSERT_EQ (std::memcmp (&a, &b, sizeof (float)), 0) << "length " << length << " sample " << i;
            ASSERT_EQ (ap.writeIndex, ref.writeIndex);
        }
    }
}

// Bode's block form keeps its lanes' state in registers through a block;
// the per-sample form goes through memory every sample. Both give the same
// bits, with the shifters on and off and through Freeze.
TEST (BlockForms, BodeBlockMatchesItsPerSampleForm)
{
    const int n = 24000;
    const auto input = testInput (n);

    for (const float shift : { 0.0f, 7.0f, 300.0f })
        for (const int blockSize : { 1, 61, 512 })
        {
            // Engine 0 runs the block form, engine 1 the per-sample form; both are built by the
            // same calls with the same seed, so they start alike.
            std::unique_ptr<SK_BodeReverb> engines[2];

            for (auto& b : engines)
            {
                b = std::make_unique<SK_BodeReverb>();
                b->setRandomSeed (3);
                b->setSampleRate (48000.0);
                b->setDecayTime (9000.0f);
                b->setModulation (0.8f);
                b->setTone (7000.0f);
                b->setShiftFrequency (shift);
                b->setBandMix (0.3f);
                b->setShiftAmount (0.34f);
                b->setInputGain (1.5f);
            }

            auto bl = input.l, br = input.r, rl = input.l, rr = input.r;

            for (int start = 0; start < n; start += blockSize)
            {
                const int count = std::min (blockSize, n - start);
                // The switch points depend on the block size: blocks of 1 freeze samples 12001 to
                // 17999, blocks of 61 freeze 12017 to 18055.
                const bool frozen = start > n / 2 && start < 3 * n / 4;
                engines[0]->setFreeze (frozen);
                engines[1]->setFreeze (frozen);
                engines[0]->processBlock (bl.data() + start, br.data() + start, 0.9f, count);

                for (int i = 0; i < count; ++i)
                    engines[1]->processSample (rl.data() + start, rr.data() + start, 0.9f, i);
            }

            EXPECT_TRUE (sameBits (bl, rl)) << "shift " << shift << " block " << blockSize;
            EXPECT_TRUE (sameBits (br, rr)) << "shift " << shift << " block " << blockSize;
        }
}
