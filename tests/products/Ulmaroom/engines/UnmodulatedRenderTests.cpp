/*
 * Renders a fixed programme through the diffuser and the plate in uneven blocks and compares a
 * checksum of the output with a constant per case. Each case then goes on with the same object
 * through a clear or reset and a change of sample rate, so that handling is covered by the
 * checksum as well. One BitHash takes in all four output buffers, which makes the order of the add
 * calls part of the expected value.
 */
#include <gtest/gtest.h>
#include "EngineTestSupport.h"
#include "SK_PlateReverb.h"
#include "SK_StereoDiffuser.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

using namespace ulmatest;

// Fixed renders of the diffuser and Plate 1 as Ulmaroom drives them (no
// smear or decay/mix modulation). The checksums were taken from the classes
// before they gained their modulation inputs: any change to the unmodulated
// path, down to one bit of one sample, changes a checksum.
namespace
{
// FNV-1a over the bit patterns of the samples.
struct BitHash
{
    // Carries over from one add to the next, so several buffers hash as one long stream; each case
    // needs a new object.
    std::uint64_t h = 1469598103934665603ull;

    void add (const std::vector<float>& x)
    {
        for (float v : x)
        {
            // Hashing the bits rather than the value tells 0.0 from -0.0, which compare equal as
            // floats.
            std::uint32_t bits;
            std::memcpy (&bits, &v, sizeof bits);
            for (int b = 0; b < 4; ++b)
            {
                // Shifting takes the low byte first whatever the machine's byte order: 1.0f,
                // 0x3f800000, goes in as 00, 00, 80, 3f.
                h ^= (bits >> (8 * b)) & 0xffu;
                h *= 1099511628211ull;
            }
        }
    }
};

// SK_RENDER_DUMP=<folder> writes the raw renders, for comparing two builds
// with cmp.
void dump (const std::string& name, const std::vector<float>& l, const std::vector<float>& r)
{
    const char* folder = std::getenv ("SK_RENDER_DUMP");
    if (folder == nullptr)
        return;

    // The folder must already exist, as the stream does not create it and a failed open goes
    // unreported. The file holds the whole left channel, then the whole right.
    std::ofstream out (std::string (folder) + "/" + name + ".raw", std::ios::binary);
    out.write (reinterpret_cast<const char*> (l.data()), (std::streamsize) (l.size() * sizeof (float)));
    out.write (reinterpret_cast<const char*> (r.data()), (std::streamsize) (r.size() * sizeof (float)));
}

// Noise, an impulse and silence, with a few extreme samples.
std::vector<float> programme (size_t n, juce::int64 seed)
{
    // For n = 48000: noise to 16000, silence to 24000 with the impulse at 16010, noise to 32000,
    // then silence. Each single sample is written after the fill that would erase it, and n must
    // be above 101.
    auto x = noise (n, seed, 0.7f);
    std::fill (x.begin() + (std::ptrdiff_t) (n / 3), x.begin() + (std::ptrdiff_t) (n / 2), 0.0f);
    x[n / 3 + 10] = 1.0f;
    std::fill (x.begin() + (std::ptrdiff_t) (2 * n / 3), x.end(), 0.0f);
    x[100] = 4.0f;
    x[101] = -4.0f;
    return x;
}

// Blocks of varying size, as hosts deliver them.
template <typename Fn>
void inBlocks (std::vector<float>& l, std::vector<float>& r, Fn&& fn)
{
    // Only the length of l bounds the loop, so r must be at least as long. The six sizes add up to
    // 1950; at 44100 samples the last block is a 1024 cut to 607.
    constexpr int sizes[] { 1, 64, 511, 17, 1024, 333 };
    size_t start = 0;
    for (int k = 0; start < l.size(); ++k)
    {
        const int count = (int) std::min ((size_t) sizes[k % 6], l.size() - start);
        fn (l.data() + start, r.data() + start, count);
        start += (size_t) count;
    }
}
}

TEST (UnmodulatedRender, DiffuserMatchesItsReferenceBitForBit)
{
    struct Case { const char* name; double fs; float amount; std::uint64_t hash; };
    // An amount of 3 expects the same checksum as 1 at 48 kHz, so amounts above 1 must render as
    // 1. The negative amount has a checksum of its own.
    const Case cases[] {
        { "diffuser_44k_0",    44100.0, 0.0f,  0xa2762be09cda777dull },
        { "diffuser_44k_035",  44100.0, 0.35f, 0x667723224e881c30ull },
        { "diffuser_48k_1",    48000.0, 1.0f,  0x37535cebb2a94e08ull },
        { "diffuser_96k_07",   96000.0, 0.7f,  0xe46addecf367fc60ull },
        { "diffuser_48k_over", 48000.0, 3.0f,  0x37535cebb2a94e08ull },
        { "diffuser_48k_neg",  48000.0, -0.5f, 0x1ba8d6ef6219130cull },
    };

    for (const auto& c : cases)
    {
        auto d = std::make_unique<SK_StereoDiffuser>();
        d->setSampleRate (c.fs);
        auto l = programme ((size_t) c.fs, 21), r = programme ((size_t) c.fs, 22);
        inBlocks (l, r, [&] (float* a, float* b, int n) { d->process (a, b, c.amount, n); });

        // cleared and run again, then re-rated
        auto l2 = programme (9000, 23), r2 = programme (9000, 24);
        // The clear comes before the first 4500 samples, but none comes between the two halves, so
        // whatever the halved rate does to the running state is hashed too.
        d->clear();
        d->process (l2.data(), r2.data(), c.amount, 4500);
        d->setSampleRate (c.fs * 0.5);
        d->process (l2.data() + 4500, r2.data() + 4500, c.amount, 4500);

        BitHash h;
        h.add (l); h.add (r); h.add (l2); h.add (r2);
        dump (c.name, l, r);
        // EXPECT lets the remaining cases run, and the message gives the new checksum in the
        // table's hexadecimal form.
        EXPECT_EQ (h.h, c.hash) << c.name << " 0x" << std::hex << h.h;
    }
}

TEST (UnmodulatedRender, Plate1MatchesItsReferenceBitForBit)
{
    struct Case { const char* name; double fs; float decay, mod, midDb, tone, lowCut, wet; bool freezeMidway; std::uint64_t hash; };
    const Case cases[] {
        { "plate_44k_a",  44100.0, 0.5f,  0.0f, 0.0f,  16000.0f, 20.0f,  1.0f, false, 0x2517e7c5c331f774ull },
        { "plate_48k_b",  48000.0, 0.9f,  0.7f, 3.0f,  6000.0f,  80.0f,  0.4f, false, 0x269478b8e9ee750cull },
        { "plate_96k_c",  96000.0, 0.97f, 1.0f, -6.0f, 9000.0f,  200.0f, 0.8f, true,  0x860dd7122cd23557ull },
        { "plate_44k_d",  44100.0, 0.0f,  0.3f, 0.0f,  14000.0f, 20.0f,  1.0f, false, 0x56ac90e0af3df54ull },
        { "plate_48k_e",  48000.0, 1.0f,  0.2f, 1.0f,  12000.0f, 40.0f,  0.6f, true,  0x541f1df2c4971af2ull },
    };

    for (const auto& c : cases)
    {
        auto p = std::make_unique<SK_PlateReverb>();
        p->setSampleRate (c.fs);
        p->setDecayGain (c.decay);
        p->setModulation (c.mod);
        p->setMidGain (c.midDb);
        p->setTone (c.tone);
        p->setLowCut (c.lowCut);

        const size_t n = (size_t) (2.0 * c.fs);
        auto l = programme (n, 31), r = programme (n, 32);
        size_t done = 0;
        inBlocks (l, r, [&] (float* a, float* b, int count)
        {
            // True for one block only, the one that reaches the halfway point, and freezing starts
            // at that block's first sample. For plate_96k_c, n / 2 is 96000 and the block from
            // 95615 to 96126 triggers it, just before the noise returns.
            if (c.freezeMidway && done < n / 2 && done + (size_t) count >= n / 2)
                p->setFreeze (true);
            p->processBlock (a, b, c.wet, count);
            done += (size_t) count;
        });

        // reset, a second rate and back
        auto l2 = programme (20000, 33), r2 = programme (20000, 34);
        // The freezeMidway cases are still frozen here, so this lets the second programme start
        // unfrozen in every case.
        p->setFreeze (false);
        p->reset();
        p->processBlock (l2.data(), r2.data(), c.wet, 10000);
        p->setSampleRate (c.fs * 2.0);
        // Decay is the only setting given again after the new rate; how the others come through
        // the change is part of the checksum.
        p->setDecayGain (c.decay);
        p->processBlock (l2.data() + 10000, r2.data() + 10000, c.wet, 10000);

        BitHash h;
        h.add (l); h.add (r); h.add (l2); h.add (r2);
        dump (c.name, l, r);
        EXPECT_EQ (h.h, c.hash) << c.name << " 0x" << std::hex << h.h;
    }
}
