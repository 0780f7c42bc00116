/*
 * Drives nine reverb engines through one fixed stimulus and compares what they return with earlier
 * results. renderInPlace() fills two buffers, has the engine overwrite them block by block and
 * toggles freeze on the way; after that a test takes one of two routes. Either bitHash() reduces
 * both channels to one number for check(), which tolerates no difference at all, or the samples go
 * to skreference::check(), which allows an error 100 dB down. The stimulus, block sizes, seeds and
 * parameter values are all part of the stored results, so changing one of them invalidates the
 * checksums and files together.
 */
#include <gtest/gtest.h>
#include "EngineTestSupport.h"
#include "ReferenceRenderFile.h"
#include "SK_BodeReverb.h"
#include "SK_FlowReverb.h"
#include "SK_FormantReverb.h"
#include "SK_HallReverb.h"
#include "SK_Plate2Reverb.h"
#include "SK_PlateReverb.h"
#include "SK_RoomReverb.h"
#include "SK_ShimmerReverb.h"
#include "SK_SpringyReverb.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

using namespace ulmatest;

// Seeded, modulated renders of the engines whose loops were rewritten for
// speed (vector lanes, block forms, inline tanh). The checksums were taken
// from the per-sample forms before the rewrite: one bit of one sample off
// changes a checksum.
namespace
{
// Works on the bit patterns, so even +0.0 against -0.0 gives another result, although the two
// compare equal as floats. The left channel is consumed completely before the right, which makes
// swapped channels show up too.
std::uint64_t bitHash (const std::vector<float>& l, const std::vector<float>& r)
{
    std::uint64_t h = 1469598103934665603ull;

    for (const auto* x : { &l, &r })
    {
        for (float v : *x)
        {
            std::uint32_t bits;
            // Copying the bytes reads the representation without breaking the aliasing rules that
            // a pointer cast would.
            std::memcpy (&bits, &v, sizeof bits);
            // Bytes are taken by shifting, lowest first, so the result does not depend on how the
            // machine orders them in memory.
            for (int b = 0; b < 4; ++b)
            {
                h ^= (bits >> (8 * b)) & 0xffu;
                h *= 1099511628211ull;
            }
        }
    }

    return h;
}

// Noise bursts, an impulse, silence and a few extreme samples, in blocks of
// varying size, frozen for a while in the middle.
template <typename Engine>
void renderInPlace (Engine& engine, double fs, const std::function<void (Engine&, float*, float*, int)>& process,
                    std::vector<float>& l, std::vector<float>& r)
{
    // 1.5 s: 72000 samples at 48 kHz, 144000 at 96 kHz, 66150 at 44.1 kHz.
    const size_t n = (size_t) (fs * 1.5);
    // Fixed seeds, different for each side, give every engine and case the same repeatable but
    // unequal channels.
    l = noise (n, 3, 0.6f);
    r = noise (n, 4, 0.6f);
    // Silence covers the second quarter, samples 18000 to 35999 at 48 kHz, so the tail is heard
    // there without new noise.
    std::fill (l.begin() + (std::ptrdiff_t) (n / 4), l.begin() + (std::ptrdiff_t) (n / 2), 0.0f);
    std::fill (r.begin() + (std::ptrdiff_t) (n / 4), r.begin() + (std::ptrdiff_t) (n / 2), 0.0f);
    // Has to follow the fills, which would erase it. Only the left channel gets the impulse, 7
    // samples into the silence.
    l[n / 4 + 7] = 1.0f;
    l[50] = 5.0f;
    r[51] = -5.0f;

    // One round is 2462 samples. The odd sizes 1, 17, 333 and 511 leave a remainder for any even
    // lane count, and state has to carry over between blocks of unlike length.
    constexpr int sizes[] { 1, 64, 511, 17, 1024, 333, 512 };
    size_t start = 0;

    for (int k = 0; start < n; ++k)
    {
        // The last block is cut to what is left, so the engine never gets a count that runs past
        // the buffers.
        const int count = (int) std::min ((size_t) sizes[k % 7], n - start);
        // Freeze is decided once per block from its start, so it follows block edges and not the
        // exact fractions. At 48 kHz the limits are 36000 and 45000: the first frozen block starts
        // at 36085, the last at 44909 and runs to 45932. Other block sizes would therefore move
        // the frozen stretch and change the result.
        engine.setFreeze (start > n / 2 && start < 5 * n / 8);
        process (engine, l.data() + start, r.data() + start, count);
        start += (size_t) count;
    }
}

// Callers name Engine explicitly: it cannot be deduced through the std::function parameter when a
// lambda is passed.
template <typename Engine>
std::uint64_t render (Engine& engine, double fs, const std::function<void (Engine&, float*, float*, int)>& process)
{
    std::vector<float> l, r;
    renderInPlace<Engine> (engine, fs, process, l, r);
    return bitHash (l, r);
}

// One row of a test table. fs and mod configure the engine as well as labelling the row.
struct Case
{
    // Appears in failure messages, and for Springy, Bode and Flow it is also the start of the
    // stored file's name, so renaming a row there points it at another file.
    const char* name;
    double fs;
    float mod;
    // Counts only where a row is handed to check(); the Springy and Bode rows are compared through
    // files and leave it at 0.
    std::uint64_t hash;
};

// On a mismatch the message ends with the hash just computed, in hexadecimal like the table
// entries.
void check (const Case& c, std::uint64_t h)
{
    EXPECT_EQ (h, c.hash) << c.name << " at " << c.fs << " mod " << c.mod << ": 0x" << std::hex << h;
}

// Engines whose arithmetic moved since their checksums were taken: the same
// render against one stored by the code of the checksums (its first 72000
// samples per channel), within -100 dB. SK_WRITE_REFERENCE=1 rewrites them.
template <typename Engine>
void checkStored (const Case& c, const std::string& prefix, Engine& engine,
                  const std::function<void (Engine&, float*, float*, int)>& process)
{
    std::vector<float> l, r;
    renderInPlace<Engine> (engine, c.fs, process, l, r);
    // At 96 kHz this keeps the first 0.75 s of the 1.5 s render; at 48 and 44.1 kHz nothing is
    // dropped.
    const size_t kept = std::min<size_t> (l.size(), 72000);
    l.resize (kept);
    r.resize (kept);

    const auto path = [&] (char channel)
    {
        // The name is built from rate and modulation: Hall at 48000 Hz with 0.7 gives
        // "render_Hall_engine_480-m7-L.f32". Rounding keeps a product just under a whole number
        // from slipping to the digit below. Two rows of the same engine whose rate and first
        // decimal of mod agree would share a file.
        return juce::File (SK_ULMAROOM_TEST_DATA).getChildFile (prefix + std::to_string ((int) (c.fs / 100.0)) + "-m"
                                                                 + std::to_string ((int) std::lround (c.mod * 10.0f)) + "-" + channel + ".f32")
            .getFullPathName().toStdString();
    };

    skreference::check (l, path ('L'), -100.0);
    skreference::check (r, path ('R'), -100.0);
}
}

TEST (ReferenceRender, HallMatchesItsPerSampleReference)
{
    const Case cases[] = {
        { "hall", 48000.0, 0.0f, 0x1ed80bcf6df3d658ull },
        { "hall", 48000.0, 0.7f, 0x923320c201019b0eull },
        { "hall", 96000.0, 1.0f, 0x6166f9a4b9f19e7dull },
    };

    for (const auto& c : cases)
    {
        // A new engine for every row, so no tail or filter state leaks from one case into the
        // next.
        auto h = std::make_unique<SK_HallReverb>();
        h->setRandomSeed (21);
        h->setSampleRate (c.fs);
        h->setTone (9000.0f);
        h->setMidGain (2.5f);
        h->setModulation (c.mod);
        h->setLowCut (80.0f);
        checkStored<SK_HallReverb> (c, "render_Hall_engine_", *h, [] (SK_HallReverb& e, float* l, float* r, int k) { e.process (l, r, 0.9f, 0.7f, k); });
    }
}

TEST (ReferenceRender, FormantMatchesItsPerSampleReference)
{
    const Case cases[] = {
        { "formant", 48000.0, 0.0f, 0x66bbb56291bdf330ull },
        { "formant", 44100.0, 0.6f, 0x93f8b70eeb46527bull },
    };

    for (const auto& c : cases)
    {
        auto f = std::make_unique<SK_FormantReverb>();
        f->setRandomSeed (22);
        f->setSampleRate (c.fs);
        f->setVowel (0.4f);
        f->setPeak (0.3f);
        f->setDiffusion (0.5f);
        f->setTime (0.8f);
        f->setTone (12000.0f);
        f->setModulation (c.mod);
        checkStored<SK_FormantReverb> (c, "formant-engine-", *f, [] (SK_FormantReverb& e, float* l, float* r, int k) { e.process (l, r, 0.8f, k); });
    }
}

// Springy's input filter runs a shorter form of its saturation (within float
// rounding), so its renders are compared with ones stored before that
// change, 100 dB down, over their first 72000 samples (the whole render at
// 48 kHz). SK_WRITE_REFERENCE=1 rewrites them.
TEST (ReferenceRender, SpringyStaysWithin100DbOfItsStoredReference)
{
    const Case cases[] = {
        { "springy-reference-48k-mod0", 48000.0, 0.0f, 0 },
        { "springy-reference-48k-mod8", 48000.0, 0.8f, 0 },
        { "springy-reference-96k-mod5", 96000.0, 0.5f, 0 },
    };

    const juce::File dataDir { SK_ULMAROOM_TEST_DATA };

    for (const auto& c : cases)
    {
        auto s = std::make_unique<SK_SpringyReverb>();
        s->setRandomSeed (23);
        s->setSampleRate (c.fs);
        s->setChirp (0.7f);
        s->setTone (6000.0f);
        s->setModulation (c.mod);
        s->setLowCut (50.0f);
        std::vector<float> l, r;
        renderInPlace<SK_SpringyReverb> (*s, c.fs, [] (SK_SpringyReverb& e, float* a, float* b, int k) { e.process (a, b, 0.85f, 0.9f, k); }, l, r);
        // Relies on renders of at least 72000 samples, which holds from 48 kHz upwards; at a lower
        // rate resize() would pad the end with zeros.
        l.resize (72000);
        r.resize (72000);

        for (auto* x : { &l, &r })
        {
            // Rate and modulation are spelled out in the row's name here, not derived, so a row's
            // numbers and its name have to be changed together.
            const auto path = dataDir.getChildFile (std::string (c.name) + (x == &l ? "-L" : "-R") + ".f32").getFullPathName().toStdString();
            skreference::check (*x, path, -100.0);
            if (! skreference::writing())
                std::printf ("[ tolerance ] %s: %.1f dB\n", path.c_str(), skreference::errorDb (*x, path));
        }
    }
}

// Bode's low cut saturates through the same shorter form as Springy's input
// filter: its renders too are compared with ones stored before the change
// (the whole 1.5 s).
TEST (ReferenceRender, BodeStaysWithin100DbOfItsStoredReference)
{
    const Case cases[] = {
        { "bode-reference-48k-mod0", 48000.0, 0.0f, 0 },
        { "bode-reference-48k-mod9", 48000.0, 0.9f, 0 },
    };

    const juce::File dataDir { SK_ULMAROOM_TEST_DATA };

    for (const auto& c : cases)
    {
        auto b = std::make_unique<SK_BodeReverb>();
        b->setRandomSeed (24);
        b->setSampleRate (c.fs);
        b->setDecayTime (6000.0f);
        b->setModulation (c.mod);
        b->setTone (8000.0f);
        b->setShiftFrequency (7.0f);
        b->setBandMix (0.5f);
        b->setShiftAmount (0.6f);
        b->setInputGain (1.5f);
        std::vector<float> l, r;
        renderInPlace<SK_BodeReverb> (*b, c.fs, [] (SK_BodeReverb& e, float* a, float* x, int k)
                                      {
                                          // This engine is driven one sample at a time: the
                                          // channel pointers stay at the block start and i selects
                                          // the sample.
                                          for (int i = 0; i < k; ++i)
                                              e.processSample (a, x, 0.9f, i);
                                      }, l, r);

        for (auto* x : { &l, &r })
        {
            const auto path = dataDir.getChildFile (std::string (c.name) + (x == &l ? "-L" : "-R") + ".f32").getFullPathName().toStdString();
            skreference::check (*x, path, -100.0);
            if (! skreference::writing())
                std::printf ("[ tolerance ] %s: %.1f dB\n", path.c_str(), skreference::errorDb (*x, path));
        }
    }
}

TEST (ReferenceRender, PlatesMatchTheirPerSampleReferences)
{
    const Case plate1[] = {
        { "plate 1", 48000.0, 0.0f, 0x31987ee523be76ull },
        { "plate 1", 48000.0, 0.8f, 0xa40973877a01dba2ull },
        { "plate 1", 96000.0, 0.5f, 0xaa35798c2d89821aull },
    };

    for (const auto& c : plate1)
    {
        // the modulated step, with decay and mix modulation moving
        auto p = std::make_unique<SK_PlateReverb>();
        p->setSampleRate (c.fs);
        p->setDecayGain (0.8f);
        p->setModulation (c.mod);
        p->setMidGain (-3.0f);
        p->setTone (7000.0f);
        p->setLowCut (90.0f);
        // Counts samples across blocks, so the modulation curves continue from one block to the
        // next; it restarts at 0 for every row.
        int frame = 0;
        check (c, render<SK_PlateReverb> (*p, c.fs, [&frame] (SK_PlateReverb& e, float* l, float* r, int k)
                                          {
                                              // Evaluated once per block and held for its length,
                                              // so the curves are steps whose widths are the block
                                              // sizes. Decay starts at 0 and swings within 0.3
                                              // either way over about 6283 samples; mix starts at
                                              // 0.5 and takes about 8976.
                                              e.setDecayModulation (std::sin ((float) frame * 0.001f) * 0.3f);
                                              e.setMixModulation (std::cos ((float) frame * 0.0007f) * 0.5f);
                                              frame += k;

                                              for (int i = 0; i < k; ++i)
                                                  e.processFrame (l[i], r[i], 0.6f);
                                          }));
    }

    const Case plate2[] = {
        { "plate 2", 48000.0, 0.0f, 0xe15d00289cd9a8f8ull },
        { "plate 2", 48000.0, 0.8f, 0xae816593b3700a54ull },
        { "plate 2", 96000.0, 0.5f, 0xed53d32d11c032a0ull },
    };

    for (const auto& c : plate2)
    {
        auto p = std::make_unique<SK_Plate2Reverb>();
        p->setRandomSeed (25);
        p->setSampleRate (c.fs);
        p->setDecay (0.85f);
        p->setModulation (c.mod);
        p->setMidGain (2.0f);
        p->setTone (6000.0f);
        p->setLowCut (70.0f);
        check (c, render<SK_Plate2Reverb> (*p, c.fs, [] (SK_Plate2Reverb& e, float* l, float* r, int k) { e.process (l, r, 0.8f, k); }));
    }
}

// Flow's tank filters moved to a shorter tanh (within float rounding): the
// renders these checksums were taken of are kept (at 96 kHz the first 0.75 s)
// and the output stays 100 dB below them.
TEST (ReferenceRender, FlowStaysWithin100DbOfItsPerSampleReference)
{
    const Case cases[] = {
        { "flow-m0", 48000.0, 0.0f, 0xf905c8b50a5c2a0eull },
        { "flow-m9", 48000.0, 0.9f, 0x47869d31fba47e1dull },
        { "flow-m4", 96000.0, 0.4f, 0x1ff1d48805e29238ull },
    };

    const juce::File dataDir { SK_ULMAROOM_TEST_DATA };

    for (const auto& c : cases)
    {
        auto f = std::make_unique<SK_FlowReverb>();
        f->setRandomSeed (26);
        f->setSampleRate (c.fs);
        f->setBloom (0.6f);
        f->setLowCut (60.0f);
        f->setTone (8000.0f);
        f->setTime (0.8f);
        f->setModulation (c.mod);
        std::vector<float> l, r;
        renderInPlace<SK_FlowReverb> (*f, c.fs, [] (SK_FlowReverb& e, float* x, float* y, int k) { e.process (x, y, 0.8f, k); }, l, r);

        // the stored renders are those of the checksums
        if (skreference::writing())
            check (c, bitHash (l, r));

        constexpr size_t kept = 72000;
        l.resize (std::min (l.size(), kept));
        r.resize (std::min (r.size(), kept));

        for (const auto& [channel, name] : { std::pair { &l, "L" }, std::pair { &r, "R" } })
        {
            // Gives names such as "flow-m4-96k-L.f32".
            const auto path = dataDir.getChildFile (std::string (c.name) + "-" + std::to_string ((int) (c.fs / 1000.0)) + "k-" + name + ".f32")
                                  .getFullPathName().toStdString();
            // While writing, errorDb() is not called and 0.0 is printed in its place.
            std::printf ("[ tolerance ] %s at %g Hz %s: %.1f dB\n", c.name, c.fs, name, skreference::writing() ? 0.0 : skreference::errorDb (*channel, path));
            skreference::check (*channel, path, -100.0);
        }
    }
}

// The two engines are held to different standards: Room must reproduce its checksums bit for bit,
// while Shimmer goes through checkStored() and its files.
TEST (ReferenceRender, RoomAndShimmerMatchTheirPerSampleReferences)
{
    const Case room[] = {
        { "room", 48000.0, 0.0f, 0x5b99553e50c522ull },
        { "room", 48000.0, 0.9f, 0x20093d50735c37daull },
        { "room", 96000.0, 0.4f, 0x67455a62efc97169ull },
    };

    for (const auto& c : room)
    {
        auto e = std::make_unique<SK_RoomReverb>();
        e->setRandomSeed (27);
        e->setSampleRate (c.fs);
        e->setSize (0.6f);
        e->setDecayTime (2500.0f);
        e->setDamping (0.4f);
        e->setModulation (c.mod);
        e->setLowCut (120.0f);
        check (c, render<SK_RoomReverb> (*e, c.fs, [] (SK_RoomReverb& x, float* l, float* r, int k) { x.process (l, r, 0.8f, k); }));
    }

    const Case shimmer[] = {
        { "shimmer", 48000.0, 0.0f, 0xca00b0818200c17cull },
        { "shimmer", 48000.0, 0.9f, 0xeccbd5ca05491dacull },
        { "shimmer", 96000.0, 0.4f, 0x5c820358edc29e70ull },
    };

    for (const auto& c : shimmer)
    {
        auto e = std::make_unique<SK_ShimmerReverb>();
        e->setRandomSeed (28);
        e->setSampleRate (c.fs);
        e->setTime (0.8f);
        e->setModulation (c.mod);
        e->setDiffusion (0.5f);
        e->setTone (7000.0f);
        e->setPitchA (12.0f);
        e->setPitchB (7.0f);
        checkStored<SK_ShimmerReverb> (c, "shimmer-engine-", *e, [] (SK_ShimmerReverb& x, float* l, float* r, int k) { x.process (l, r, 0.8f, k); });
    }
}
