#include <gtest/gtest.h>
#include "EngineTestSupport.h"
#include "SK_PlateReverb.h"

#include <cstring>
#include <memory>

using namespace ulmatest;

// Plate 1's chunked block form with the fast filters (its pipelined front,
// the oscillators stepped side by side, the one-division filter step) against
// the per-sample step, bit for bit: rates, modulation depths, a boosted mid
// pair, uneven blocks down to one sample, a decay change, freeze in and out,
// and a tail long enough for the filter states to be flushed.
namespace
{
struct Case
{
    double fs;
    float mod, decay, laterDecay, tone, lowCut, midDb;
    int blockA, blockB;
};

bool sameBits (float a, float b) { return std::memcmp (&a, &b, sizeof (float)) == 0; }
}

TEST (Plate1Chunks, FastBlockFormHasThePerSampleBits)
{
    const Case cases[] {
        { 44100.0, 0.25f, 0.5f, 0.9f, 16000.0f, 104.8f, 0.0f, 64, 64 },
        { 48000.0, 0.0f, 0.7f, 0.2f, 8000.0f, 20.0f, 4.0f, 512, 7 },
        { 48000.0, 1.0f, 0.97f, 0.6f, 3000.0f, 500.0f, -6.0f, 1, 100 },
        { 96000.0, 0.6f, 0.85f, 1.0f, 12000.0f, 60.0f, 2.0f, 333, 64 },
        { 192000.0, 0.4f, 0.3f, 0.95f, 16000.0f, 250.0f, 0.0f, 8192, 13 },
    };

    for (const auto& c : cases)
    {
        SK_PlateReverb block, single;

        for (auto* e : { &block, &single })
        {
            e->fastFilters = true;
            e->setSampleRate (c.fs);
            e->setDecayGain (c.decay);
            e->setModulation (c.mod);
            e->setTone (c.tone);
            e->setLowCut (c.lowCut);
            e->setMidGain (c.midDb);
        }

        // noise, then loud bursts, then a long silence
        const size_t n = (size_t) (c.fs * 3.0);
        auto l = noise (n, 11, 0.5f), r = noise (n, 12, 0.5f);

        for (size_t i = n / 3; i < n / 3 + 2000; ++i)
        {
            l[i] *= 12.0f;
            r[i] *= -9.0f;
        }

        std::fill (l.begin() + (std::ptrdiff_t) (n / 2), l.end(), 0.0f);
        std::fill (r.begin() + (std::ptrdiff_t) (n / 2), r.end(), 0.0f);

        auto l2 = l, r2 = r;
        size_t start = 0;

        for (int k = 0; start < n; ++k)
        {
            const int count = (int) std::min ((size_t) (k % 2 == 0 ? c.blockA : c.blockB), n - start);
            const bool frozen = start > n / 4 && start < n / 3;
            const float decay = start > n / 5 ? c.laterDecay : c.decay;

            for (auto* e : { &block, &single })
            {
                e->setFreeze (frozen);
                e->setDecayGain (decay);
            }

            block.processBlock (l.data() + start, r.data() + start, 0.8f, count);

            for (int i = 0; i < count; ++i)
                single.processSample (l2.data() + start, r2.data() + start, 0.8f, i);

            start += (size_t) count;
        }

        for (size_t i = 0; i < n; ++i)
        {
            ASSERT_TRUE (sameBits (l[i], l2[i])) << c.fs << " mod " << c.mod << " left sample " << i;
            ASSERT_TRUE (sameBits (r[i], r2[i])) << c.fs << " mod " << c.mod << " right sample " << i;
        }

        EXPECT_TRUE (allFinite (l) && allFinite (r));
        EXPECT_GT (energy (l, n / 2, n / 2 + (size_t) c.fs / 10), 0.0) << c.fs;
    }
}
