// processBlock runs frames in sub-blocks and reads taps as runs; it must give
// what processSample gives frame by frame, including loops shorter than a
// sub-block, delays outside the memory and a memory smaller than a sub-block:
// bit for bit with exact limiters; with the fast tanh of AVX2 machines (the
// default) within -100 dB of the frame-by-frame form.
#include "KestraneEngineTestSupport.h"

#include "SK_ExactAtan.h"
#include "SK_ExactAtanLanes.h"

#include <cstring>
#include <random>

using namespace kestranetest;

namespace
{
    // One scenario: the memory length handed to setSampleRate and a function called on both
    // engines before each block. step counts blocks, not frames, so a change lands at the same
    // frame in both forms.
    struct Setting
    {
        const char* name;
        float maxDelayMs;
        void (*apply) (SK_KestraneEngine&, int step);
    };

    // Moves the sections off their neutral settings, so that a stage whose block form differs from
    // its single-frame form can reach the compared output.
    void everySection (SK_KestraneEngine& e)
    {
        e.setDryLevel (0.7f);
        e.setWetLevel (0.8f);
        e.setPreDelay (12.0f);
        e.setDecimation (2.0f);
        e.setLowCut (-4.0f);
        e.setHighCut (-3.0f);
        e.setSwell (1.5f, 0.3f);
        e.setErMix (1.0f);
        for (int i = 0; i < SK_KestraneEngine::numErTaps; ++i)
            e.setErLevel (i, 0.5f);
        e.setDiffusion (0.7f);
        e.setEchoTime (90.0f);
        e.setSmoothing (20.0f);
        e.setModRate (2.0f);
        e.setModShape (0);
        e.setModAmount (0.5f, true);
        e.setWidth (0.6f);
        e.setShimmer (0.4f);
        e.setEqLow (300.0f, 3.0f);
        e.setEqMid (2000.0f, 1.0f, -4.0f);
        e.setEqHigh (8000.0f, 2.0f);
        e.setEqGain (0.9f);
    }

    // The step numbers index blockSizes below: a change at step 3 comes after blocks of 512, 1 and
    // 63, that is after 576 frames. Changing times in mid-run makes the smoothed taps glide while
    // blocks of different lengths read them.
    const Setting settings[] = {
        { "long delays", SK_KestraneEngine::maximumDelayMs, [] (SK_KestraneEngine& e, int step) {
              if (step == 0) everySection (e);
              if (step == 3) e.setDiffusion (0.2f);
              if (step == 5) e.setModShape (2);
          } },
        { "loops of a few samples", SK_KestraneEngine::maximumDelayMs, [] (SK_KestraneEngine& e, int step) {
              if (step == 0) everySection (e);
              if (step == 1) e.setDiffuserTime (0, 0.0f);
              // At 48 kHz 0.05 ms is 2.4 samples, so the echo reads what the same short run has
              // only just written.
              if (step == 2) e.setEchoTime (0.05f);
              if (step == 3) e.setDiffuserTime (5, 0.3f);
              // Below one sample: 0.02 ms is 0.96 samples at 48 kHz.
              if (step == 4) e.setErTime (3, 0.02f);
              if (step == 6) e.setEchoTime (0.0f);
          } },
        { "delays beyond the memory", 300.0f, [] (SK_KestraneEngine& e, int step) {
              if (step == 0) everySection (e);
              // More than three times the 300 ms asked for. Step 5 then brings the echo back to a
              // time that fits, so the glide crosses the limit in both directions.
              if (step == 1) e.setEchoTime (1000.0f);
              if (step == 3) e.setErTime (0, 250.0f);
              if (step == 5) e.setEchoTime (40.0f);
          } },
        { "memory shorter than a sub-block", 1.0f, [] (SK_KestraneEngine& e, int step) {
              // No further changes are needed: the 12 ms pre-delay and 90 ms echo set here already
              // exceed the 1 ms asked for.
              if (step == 0) everySection (e);
          } },
    };
}

// The parameter becomes exactBits of the engine that runs blocks: true asks for identical bits,
// false for the error bound.
class KestraneEngineBlockPath : public ::testing::TestWithParam<bool> {};

TEST_P (KestraneEngineBlockPath, GivesTheFrameByFrameSound)
{
    const bool exact = GetParam();
    juce::ScopedNoDenormals noDenormals;
    // The sizes lie on both sides of 64 and include very short blocks. One round is 1040 frames,
    // so a second at 48 kHz goes round about 46 times and the settings' last state is tested for
    // long.
    constexpr int blockSizes[] { 512, 1, 63, 64, 65, 200, 7, 128 };

    for (const auto& setting : settings)
    {
        for (const double rate : { 44100.0, 48000.0, 96000.0 })
        {
            SK_KestraneEngine a, b;
            for (auto* e : { &a, &b })
            {
                // Equal seeds keep random modulation in step; with different ones the engines
                // would part even if both forms agreed.
                e->modOscillator.setRandomSeed (7);
                e->panOscillator.setRandomSeed (11);
                e->setSampleRate (rate, setting.maxDelayMs);
            }
            // Only a runs blocks, so only a is switched; b stays the same reference in both modes.
            a.exactBits = exact;

            std::mt19937 rng (5);
            std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
            double error[2] {}, energy[2] {};
            bool same = true;
            int step = 0;

            // In exact mode the run ends after the block with the first mismatch. In the other
            // mode same stays true and the whole second is measured.
            for (int done = 0; done < (int) rate && same; ++step)
            {
                setting.apply (a, step);
                setting.apply (b, step);

                const int n = blockSizes[(size_t) step % std::size (blockSizes)];
                std::vector<float> l ((size_t) n), r ((size_t) n);
                for (int i = 0; i < n; ++i)
                {
                    l[(size_t) i] = dist (rng);
                    r[(size_t) i] = dist (rng);
                }
                // Both forms work in place, so b needs its own copy of the input.
                auto l2 = l, r2 = r;

                a.processBlock (l.data(), r.data(), 0.8f, 0.7f, n);
                for (int i = 0; i < n; ++i)
                    b.processSample (l2.data(), r2.data(), 0.8f, 0.7f, i);

                for (int i = 0; i < n; ++i)
                {
                    ASSERT_TRUE (std::isfinite (l[(size_t) i]) && std::isfinite (r[(size_t) i]))
                        << setting.name << " at " << rate << ", frame " << done + i;

                    // same also guards the check itself: after the first differing frame the later
                    // ones, which follow from it through the feedback, are not reported.
                    if (exact && same)
                    {
                        same = l[(size_t) i] == l2[(size_t) i] && r[(size_t) i] == r2[(size_t) i];
                        EXPECT_TRUE (same) << setting.name << " at " << rate << ", frame " << done + i << ": "
                                           << l[(size_t) i] << " / " << l2[(size_t) i];
                    }

                    const double dl = (double) l[(size_t) i] - (double) l2[(size_t) i];
                    const double dr = (double) r[(size_t) i] - (double) r2[(size_t) i];
                    error[0] += dl * dl;
                    error[1] += dr * dr;
                    // Energy is taken from the reference, so the ratio below is the error relative
                    // to the frame-by-frame sound.
                    energy[0] += (double) l2[(size_t) i] * l2[(size_t) i];
                    energy[1] += (double) r2[(size_t) i] * r2[(size_t) i];
                }

                done += n;
            }

            for (int ch = 0; ch < 2; ++ch)
            {
                // A silent reference would make the ratio meaningless and divide by zero, so the
                // test stops here.
                ASSERT_GT (energy[ch], 0.0) << setting.name;
                // -100 dB means error energy of at most 1e-10 of the signal's, an amplitude ratio
                // of 1e-5. The floor of 1e-300 keeps the logarithm finite when the error is
                // exactly 0.
                EXPECT_LE (10.0 * std::log10 (std::max (error[ch], 1.0e-300) / energy[ch]), -100.0)
                    << setting.name << " at " << rate << ", channel " << ch;
            }

            EXPECT_EQ (a.writeIndex, b.writeIndex) << setting.name;
        }
    }
}

// The block form keeps the diffusion times in its own lanes between blocks:
// frames run one by one in between must take up from them, and blocks after
// those frames from the frames.
TEST (KestraneEngineBlockPath, BlocksAndSingleFramesTakeUpFromEachOther)
{
    juce::ScopedNoDenormals noDenormals;
    SK_KestraneEngine a, b;
    for (auto* e : { &a, &b })
    {
        e->modOscillator.setRandomSeed (7);
        e->panOscillator.setRandomSeed (11);
        e->setSampleRate (48000.0);
        everySection (*e);
    }
    // Bit equality is only asked of the exact limiters, so this test has no variant with the fast
    // tanh.
    a.exactBits = true;

    std::mt19937 rng (3);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    int frame = 0;

    for (int step = 0; frame < 48000; ++step)
    {
        // Even steps are blocks of 256; odd steps run 2, 4, 1, 3, 5 single frames in turn, so the
        // hand-over happens at changing positions.
        const int n = step % 2 == 0 ? 256 : 1 + step % 5;
        std::vector<float> l ((size_t) n), r ((size_t) n);
        for (int i = 0; i < n; ++i)
        {
            l[(size_t) i] = dist (rng);
            r[(size_t) i] = dist (rng);
        }
        auto l2 = l, r2 = r;

        if (step % 2 == 0)
            a.processBlock (l.data(), r.data(), 0.8f, 0.7f, n);
        else
            for (int i = 0; i < n; ++i)
                a.processSample (l.data(), r.data(), 0.8f, 0.7f, i);

        for (int i = 0; i < n; ++i)
            b.processSample (l2.data(), r2.data(), 0.8f, 0.7f, i);

        // Stops at the first difference, since it would circulate in the loop and spoil every
        // later frame.
        for (int i = 0; i < n; ++i)
            ASSERT_TRUE (l[(size_t) i] == l2[(size_t) i] && r[(size_t) i] == r2[(size_t) i]) << "frame " << frame + i;

        frame += n;
    }

    // The run ends on a block (step 370, after 47915 frames), so a's latest diffusion times are
    // still in the lanes. They must be handed back before the smoothers can be compared with b's.
    a.returnDiffuserLanes();
    for (size_t j = 0; j < (size_t) SK_KestraneEngine::numDiffusers; ++j)
        EXPECT_EQ (a.diffuserTimeSmoothers[j].value, b.diffuserTimeSmoothers[j].value) << "diffuser " << j + 1;
}

// The instantiation also covers the parameterised test further down, because GoogleTest expands
// the suites only when the program starts. The names hold only letters, as test names must.
INSTANTIATE_TEST_SUITE_P (Limiters, KestraneEngineBlockPath, ::testing::Values (true, false),
                          [] (const auto& mode) { return mode.param ? std::string ("ExactBits") : std::string ("FastTanh"); });

// The loop's arctangent lanes against the scalar routine: every 61st float
// (both signs, every range of the reduction, tiny, huge, infinite, NaN), in
// runs of 13 so the tail path runs too.
TEST (KestraneAtanLanes, GivesTheScalarBitsOverTheFloats)
{
    std::vector<uint32_t> mismatches;
    float in[13], out[13];

    // The counter has 64 bits because a 32-bit one would wrap and never pass the end. One run
    // covers 13 * 61 = 793 bit patterns, and the search ends once eight mismatches are collected.
    for (uint64_t word = 0; word <= 0xffffffffull && mismatches.size() < 8; word += 13 * 61)
    {
        for (int i = 0; i < 13; ++i)
        {
            const auto bits = (uint32_t) (word + (uint64_t) i * 61);
            std::memcpy (&in[i], &bits, sizeof (float));
        }
        SK_ExactAtanLanes::process (in, out, 13);

        for (int i = 0; i < 13; ++i)
        {
            const float expected = sk_exact::atanf (in[i]);
            // Comparing bytes tells -0 from +0, which == would not. Two NaNs count as equal
            // whatever their payload, since only a NaN differs from itself.
            if (std::memcmp (&expected, &out[i], sizeof (float)) != 0 && ! (expected != expected && out[i] != out[i]))
            {
                uint32_t bits;
                std::memcpy (&bits, &in[i], sizeof (float));
                mismatches.push_back (bits);
            }
        }
    }

    // GoogleTest evaluates the streamed message only on failure, so front() is not called on an
    // empty vector.
    EXPECT_TRUE (mismatches.empty()) << "first mismatch at 0x" << std::hex << mismatches.front();
}

// At a rate that is a whole number of samples per millisecond the engine turns
// milliseconds into samples with one float multiply; that must round as the
// double product with 0.001 does, for every float time the taps can take.
TEST (KestraneMillisecondsToSamples, OneFloatMultiplyAtWholeRatesGivesTheDoubleRounding)
{
    int mismatches = 0;

    // Each rate divides by 1000 into a whole number that a float holds exactly, such as 48 or 384.
    // A rate like 44100 would give 44.1, which it cannot hold.
    for (const double rate : { 8000.0, 32000.0, 48000.0, 96000.0, 192000.0, 384000.0 })
    {
        const float perMs = (float) (rate / 1000.0);

        // Stepping through bit patterns samples every power of two equally densely, about 227,000
        // values in each of the 24. The mismatch count runs on across rates, so the fourth one
        // ends the whole search.
        for (uint32_t bits = 0x3a000000u; bits < 0x46000000u && mismatches < 4; bits += 37)   // ~0.0005 to 8192 ms
        {
            float ms;
            std::memcpy (&ms, &bits, sizeof ms);
            const float viaDouble = (float) ((double) ms * rate * 0.001);
            const float viaFloat = ms * perMs;

            // The increment runs only when the bits differ, so mismatches counts real differences
            // and the first three are printed.
            if (std::memcmp (&viaDouble, &viaFloat, sizeof ms) != 0 && ++mismatches <= 3)
                ADD_FAILURE() << ms << " ms at " << rate << ": " << viaFloat << " instead of " << viaDouble;
        }
    }

    EXPECT_EQ (mismatches, 0);
}

// The block path flushes its filters' states once per run instead of every
// frame: a state that went invalid must still leave only finite output and be
// reset by the end of the block, on both arithmetic paths.
TEST_P (KestraneEngineBlockPath, InvalidFilterStatesLeaveOnlyFiniteOutput)
{
    juce::ScopedNoDenormals noDenormals;
    SK_KestraneEngine e;
    e.setSampleRate (48000.0);
    everySection (e);
    e.exactBits = GetParam();

    std::mt19937 rng (3);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    std::vector<float> l (256), r (256);
    // Refills the same two vectors, because processBlock has overwritten them with its output.
    auto fill = [&] { for (size_t i = 0; i < l.size(); ++i) { l[i] = dist (rng); r[i] = dist (rng); } };

    fill();
    // One ordinary block first, so the filters are already running when their states are spoilt.
    e.processBlock (l.data(), r.data(), 0.8f, 0.7f, 256);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Infinity and NaN are both tried, in double and in float states, one state per filter.
    e.lowCut.z1 = std::numeric_limits<double>::infinity();
    e.eqMid.z2 = (double) nan;
    e.feedbackHighPass.z1 = (double) nan;
    e.shifter.outputFilter.state = nan;

    for (int block = 0; block < 8; ++block)
    {
        fill();
        e.processBlock (l.data(), r.data(), 0.8f, 0.7f, 256);

        for (size_t i = 0; i < l.size(); ++i)
            ASSERT_TRUE (std::isfinite (l[i]) && std::isfinite (r[i])) << "block " << block << ", frame " << i;
    }

    // Both states of each biquad are checked although only one was spoilt, because the invalid
    // value could have moved into the other.
    for (double z : { e.lowCut.z1, e.lowCut.z2, e.eqMid.z1, e.eqMid.z2, e.feedbackHighPass.z1, e.feedbackHighPass.z2 })
        EXPECT_TRUE (std::isfinite (z));
    EXPECT_TRUE (std::isfinite (e.shifter.outputFilter.state));
}
