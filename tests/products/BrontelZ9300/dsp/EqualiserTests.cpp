/*
 * Checks the input and output equalisers for neutral settings, bypass, band gains, the input
 * side's boost curve and the stereo path. Single-channel runs go through processChannel, either on
 * whole buffers or one sample at a time through a small adapter that the measuring helpers can
 * call. The stereo tests run separate sets of equalisers with equal settings, one channel at a
 * time and both together, and compare samples and filter states. Preparing comes first in each
 * test, then gains and smoothers; a smoother given only a target fades, while one given both value
 * and target starts settled.
 */
#include <gtest/gtest.h>

#include "DspTestSignals.h"
#include "dsp/Z9300InputEq.h"
#include "dsp/Z9300OutputEq.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstring>
#include <random>

namespace
{
using dsptest::pi;

// Runs one channel of the equaliser a sample at a time, as a step function.
template <typename Eq>
auto sampleStep (Eq& eq)
{
    // The equaliser is held by reference, so it must outlive the returned function, and its filter
    // state carries over from one call to the next. The buffer only wraps the local v, so the
    // result is written straight back into it.
    return [&eq] (float x)
    {
        float v = x;
        float* channels[] = { &v };
        juce::AudioBuffer<float> one (channels, 1, 1);
        eq.processChannel (one, 0);
        return v;
    };
}

// Setting the value along with the target skips the fade, so the very first sample is processed at
// the final gain.
void settleOn (SK_SmoothedGain& s, float value = 1.0f)
{
    s.target = s.value = value;
}

// The seed makes the sequence repeatable, so a failing sample index stays the same from run to
// run.
std::vector<float> noise (int n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    std::vector<float> v ((size_t) n);
    for (auto& x : v) x = dist (rng);
    return v;
}
}

// The output equaliser is judged by its sound, the input equaliser by its band coefficients only.
TEST (Z9300Equalisers, TransparentAtZeroDecibels)
{
    const auto input = noise (4096, 11);

    for (double fs : { 44100.0, 48000.0, 32000.0 })
    {
        Z9300OutputEq out;
        out.prepare (fs);
        settleOn (out.powerSmoother);
        settleOn (out.inputTrim);
        settleOn (out.outputTrim);

        // Every band at 0 dB, whatever its frequency.
        Z9300InputEq in;
        // No audio is run through this one: its boost bends the signal even at a gain of 1, so the
        // output could not equal the input.
        in.prepare (fs);
        in.boost.gain = 1.0;
        settleOn (in.powerSmoother, 0.0f);

        juce::AudioBuffer<float> b (1, 4096);
        b.copyFrom (0, 0, input.data(), 4096);
        out.processChannel (b, 0);
        for (int i = 0; i < 4096; ++i)
            ASSERT_NEAR (b.getSample (0, i), input[(size_t) i], 1.0e-6f) << fs << " output eq sample " << i;

        // In this filter form the output is a mix of input, band and low parts weighted by m0, m1
        // and m2. Weights of 1, 0 and 0 return the input untouched at any cutoff.
        for (const auto& band : in.bands)
        {
            EXPECT_EQ (band.m1, 0.0);
            EXPECT_TRUE (band.m2 == 0.0 && band.m0 == 1.0);
        }
    }
}

// Checks that strong band and trim settings leave no trace while the power stays at its prepared
// value.
TEST (Z9300Equalisers, PowerZeroPassesTheInputBitExact)
{
    const auto input = noise (8192, 5);

    Z9300InputEq in;
    in.prepare (44100.0);
    Z9300OutputEq out;
    out.prepare (44100.0);
    // Alternating gains, -12 dB on even and +12 dB on odd bands, so any leak of the filtered
    // signal would be large.
    for (int k = 0; k < 10; ++k) in.setBandGain (k, k % 2 ? 12.0 : -12.0);
    for (int k = 0; k < 5; ++k) out.setBandGain (k, 9.0);
    out.inputTrim.target = 3.0f;          // trims have no effect with the power off
    out.outputTrim.target = 0.1f;

    juce::AudioBuffer<float> b (2, 8192);
    b.copyFrom (0, 0, input.data(), 8192);
    b.copyFrom (1, 0, input.data(), 8192);
    // Each equaliser gets a channel of its own, so both are tested against the same untouched
    // noise.
    in.processChannel (b, 0);
    out.processChannel (b, 1);

    for (int c = 0; c < 2; ++c)
        ASSERT_EQ (std::memcmp (b.getReadPointer (c), input.data(), sizeof (float) * 8192), 0) << "channel " << c;
}

// Measures each band alone at its table frequency. At 12 dB a bell must show 12 dB there, a shelf
// 6 dB, since its centre lies halfway up the slope.
TEST (Z9300Equalisers, EachBandReachesItsGainAtItsCentre)
{
    const double fs = 48000.0;

    // Bells reach the full gain at the centre, shelves half of it (in dB).
    for (double gainDb : { 12.0, -12.0, 6.0 })
    {
        for (int band = 0; band < Z9300InputEq::numBands; ++band)
        {
            const auto& row = Z9300InputEq::bandTable[band];
            const double expected = row.type == SK_SvfFilter::bell ? gainDb : gainDb / 2.0;

            Z9300InputEq flat, shaped;
            // Both twins share the same boost setting and differ in one band, so dividing their
            // responses leaves that band's gain.
            for (auto* eq : { &flat, &shaped })
            {
                eq->prepare (fs);
                settleOn (eq->powerSmoother);
            }
            shaped.setBandGain (band, gainDb);

            // Relative to the flat equaliser, so the boost stage's small-signal slope cancels.
            const double db = dsptest::db (std::abs (dsptest::measureResponse (sampleStep (shaped), fs, row.hz, 0.5, 0.01))
                                           / std::abs (dsptest::measureResponse (sampleStep (flat), fs, row.hz, 0.5, 0.01)));
            EXPECT_NEAR (db, expected, 0.1) << "input band " << band + 1 << " at " << gainDb << " dB";
        }

        for (int band = 0; band < Z9300OutputEq::numBands; ++band)
        {
            const auto& row = Z9300OutputEq::bandTable[band];
            const double expected = row.type == SK_SvfFilter::bell ? gainDb : gainDb / 2.0;

            // No flat twin is needed here: with power and trims at 1 the output equaliser is
            // linear, and its gain can be measured directly.
            Z9300OutputEq eq;
            eq.prepare (fs);
            settleOn (eq.powerSmoother);
            settleOn (eq.inputTrim);
            settleOn (eq.outputTrim);
            eq.setBandGain (band, gainDb);

            const double db = dsptest::db (dsptest::measureGain (sampleStep (eq), fs, row.hz));
            EXPECT_NEAR (db, expected, 0.1) << "output band " << band + 1 << " at " << gainDb << " dB";
        }
    }
}

// At 32 kHz the band's 16 kHz would sit exactly at half the sample rate, so it is held at 13760
// Hz, which is 0.43 of the rate. At 48 kHz the same share is 20640 Hz and the band keeps its 16
// kHz.
TEST (Z9300Equalisers, TopInputBandFollowsTheCapAtLowRates)
{
    Z9300InputEq eq;
    eq.prepare (32000.0);
    EXPECT_NEAR (eq.bands[9].cutoff, 13760.0, 1.0e-2);
    // The same object is prepared again, so the cutoff has to come back from its nominal value and
    // not from the lowered one.
    eq.prepare (48000.0);
    EXPECT_NEAR (eq.bands[9].cutoff, 16000.0, 1.0e-6);
}

// Feeds constant input through flat bands and compares the settled output with the error function
// curve.
TEST (Z9300Equalisers, BoostOpAmpTransfer)
{
    // Settled DC through flat bands: the erf curve, limited softly towards 7.65.
    const double rail = 9.0 * (double) 0.85f;
    struct Case { float boostGain; float x; };
    const Case cases[] = {
        { 1.0022f, 1.0f }, { 1.0022f, 20.0f }, { 1.0022f, -20.0f }, { 1.0022f, 0.1f },
        { 4.0f, 1.0f }, { 4.0f, -3.0f }, { 1.0022f, 1000.0f },
    };

    for (const auto& c : cases)
    {
        Z9300InputEq eq;
        eq.prepare (44100.0);
        settleOn (eq.powerSmoother);
        // 1.0022f marks the cases that keep the prepared gain, which is then checked instead of
        // set. The exact comparison holds because both sides come from the same literal.
        if (c.boostGain != 1.0022f)
            eq.boost.gain = c.boostGain;
        else
            EXPECT_DOUBLE_EQ (eq.boost.gain, 1.0022000074386597);

        float y = 0.0f;
        // The adapter is made anew for each sample, but the state lives in the equaliser. Only the
        // last of the 2000 outputs is kept, after any start-up effect has gone.
        for (int i = 0; i < 2000; ++i)
            y = sampleStep (eq) (c.x);

        // The curve is steeper than the plain gain near zero, by 2 / sqrt(pi), and flattens
        // towards the rail. For a gain of 4 and an input of -3 it gives about -7.45, close to the
        // limit of 7.65.
        const double expected = rail * std::erf (eq.boost.gain / rail * c.x);
        EXPECT_NEAR (y, expected, 1.0e-4) << c.boostGain << " x " << c.x;
        EXPECT_LT (std::abs (y), rail + 1.0e-4);
    }

    // The reference points: 1.0 gives about 1.125, 20.0 about 7.65.
    EXPECT_NEAR (rail * std::erf (1.0022000074386597 / rail * 1.0), 1.125, 2.0e-3);
    EXPECT_NEAR (rail * std::erf (1.0022000074386597 / rail * 20.0), 7.65, 2.0e-3);
}

// The stereo path runs both channels as vector lanes; it must give what each
// channel gives alone: shaped bands, fades of the power and trims inside a
// block, different settings per side, damaged input samples. The bands run in
// single precision, so the output equaliser stays within -120 dB (error
// energy) and the band states within 1e-5 of full scale; the input
// equaliser's boost takes a rational erf, so its output stays within -100 dB
// and no sample moves by more than -80 dB of the signal's RMS.
TEST (Z9300Equalisers, StereoPathMatchesEachChannel)
{
    // The length is no multiple of the larger blocks, so short remainders occur: 977 fits six
    // times and leaves a last block of 138 samples.
    constexpr int length = 6000;
    auto left = noise (length, 21);
    auto right = noise (length, 22);
    // The damaged samples fall at different places per channel, so one lane has to cope while its
    // neighbour carries normal audio. The 1.0e-39 is below the smallest normal float and tests
    // denormal input.
    left[100] = std::numeric_limits<float>::quiet_NaN();
    right[2000] = std::numeric_limits<float>::infinity();
    left[3001] = 1.0e-39f;

    // The first buffer is the measure, the second the one under test. The limit applies to the
    // error energy of both channels together.
    const auto closeTo = [] (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, const char* what)
    {
        double error = 0.0, energy = 0.0;

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < a.getNumSamples(); ++i)
            {
                ASSERT_TRUE (std::isfinite (b.getSample (ch, i))) << what << " channel " << ch << " sample " << i;
                const double d = (double) a.getSample (ch, i) - (double) b.getSample (ch, i);
                error += d * d;
                energy += (double) a.getSample (ch, i) * a.getSample (ch, i);
            }

        ASSERT_GT (energy, 0.0) << what;
        EXPECT_LT (10.0 * std::log10 (error / energy + 1.0e-300), -120.0) << what;
    };

    // The tolerance is relative for states above 1 and a fixed 1e-5 below that, so values near
    // zero don't demand impossible precision.
    const auto sameState = [] (double reference, double fast)
    {
        return std::abs (fast - reference) <= 1.0e-5 * std::max (1.0, std::abs (reference));
    };

    for (double fs : { 44100.0, 48000.0, 96000.0 })
        for (int block : { 1, 64, 512, 977 })
        {
            Z9300InputEq inRef[2], inFast[2];
            Z9300OutputEq outRef[2], outFast[2];

            // Settings depend on the channel so that mixed-up lanes show: input band 2 gets 5 dB
            // on the left and 6 dB on the right, and the input trims head for 1.4 and 1.1.
            for (int c = 0; c < 2; ++c)
            {
                for (auto* eq : { &inRef[c], &inFast[c] })
                {
                    eq->prepare (fs);
                    for (int b = 0; b < Z9300InputEq::numBands; ++b)
                        eq->setBandGain (b, (b % 3 - 1) * (4.0 + c) + 0.5 * b);
                    eq->boost.gain = 1.8 + c;
                    // Only the target is set, so the power fade runs inside the first blocks and
                    // is compared as well.
                    eq->powerSmoother.target = 1.0f;
                }

                for (auto* eq : { &outRef[c], &outFast[c] })
                {
                    eq->prepare (fs);
                    for (int b = 0; b < Z9300OutputEq::numBands; ++b)
                        eq->setBandGain (b, 6.0 - 3.0 * b + c);
                    eq->powerSmoother.target = 1.0f;
                    eq->inputTrim.target = 1.4f - 0.3f * (float) c;
                    eq->outputTrim.target = 0.7f;
                }
            }

            juce::AudioBuffer<float> ref (2, length), fast (2, length);

            for (auto* b : { &ref, &fast })
            {
                b->copyFrom (0, 0, left.data(), length);
                b->copyFrom (1, 0, right.data(), length);
            }

            // The input stage is summed up separately because it has a looser limit than the
            // output stage.
            double inputError = 0.0, inputEnergy = 0.0, inputWorst = 0.0;

            for (int start = 0; start < length; start += block)
            {
                const int n = std::min (block, length - start);

                // From the middle on, the input power fades out on both sides, while the output
                // power goes to 0 on the left and stays at 1 on the right. The change waits for a
                // block border: with blocks of 977 it comes at sample 3908.
                if (start >= length / 2)
                    for (int c = 0; c < 2; ++c)
                    {
                        inRef[c].powerSmoother.target = inFast[c].powerSmoother.target = 0.0f;
                        outRef[c].powerSmoother.target = outFast[c].powerSmoother.target = (float) c;
                        outRef[c].inputTrim.target = outFast[c].inputTrim.target = 0.5f;
                    }

                // Both views point into the long buffers, so results stay there for the final
                // comparison.
                juce::AudioBuffer<float> r (ref.getArrayOfWritePointers(), 2, start, n);
                juce::AudioBuffer<float> f (fast.getArrayOfWritePointers(), 2, start, n);

                inRef[0].processChannel (r, 0);
                inRef[1].processChannel (r, 1);
                Z9300InputEq::processStereo (inFast[0], inFast[1], f);

                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < n; ++i)
                    {
                        const double d = (double) f.getSample (ch, i) - (double) r.getSample (ch, i);
                        inputError += d * d;
                        inputEnergy += (double) r.getSample (ch, i) * r.getSample (ch, i);
                        inputWorst = std::max (inputWorst, std::abs (d));
                    }

                // the output equalisers see the same input
                for (int ch = 0; ch < 2; ++ch)
                    f.copyFrom (ch, 0, r, ch, 0, n);

                outRef[0].processChannel (r, 0);
                outRef[1].processChannel (r, 1);
                Z9300OutputEq::processStereo (outFast[0], outFast[1], f);
            }

            SCOPED_TRACE (juce::String (fs) + " Hz, blocks of " + juce::String (block));
            closeTo (ref, fast, "equalised output");
            EXPECT_LT (10.0 * std::log10 (inputError / inputEnergy + 1.0e-300), -100.0);
            // The root is the RMS over both channels, 12000 samples in all; 1e-4 of it is -80 dB.
            EXPECT_LT (inputWorst, 1.0e-4 * std::sqrt (inputEnergy / (2.0 * length)));

            // With the input power faded out, the last output samples say little about the bands,
            // so their states are compared directly.
            for (int c = 0; c < 2; ++c)
                for (int b = 0; b < Z9300InputEq::numBands; ++b)
                    ASSERT_TRUE (sameState (inRef[c].bands[b].ic1eq, inFast[c].bands[b].ic1eq)
                                 && sameState (inRef[c].bands[b].ic2eq, inFast[c].bands[b].ic2eq))
                        << "band " << b << " channel " << c;
        }
}

// The stereo path guards its band states once per block: a state made NaN,
// Inf or tiny (as a fault or a long decay would leave it) never reaches the
// output, and is cleared by the block's end, so the next block sounds again.
TEST (Z9300Equalisers, DamagedBandStatesAreClearedByTheBlockEnd)
{
    constexpr int block = 64;
    // Three values that are not finite and one that is finite but far below audible size; the
    // check further down treats that last one differently.
    const double damage[] = { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity(), 1.0e-35 };

    for (const double bad : damage)
    {
        Z9300InputEq in[2];
        Z9300OutputEq out[2];

        for (int c = 0; c < 2; ++c)
        {
            in[c].prepare (48000.0);
            out[c].prepare (48000.0);
            for (int b = 0; b < Z9300InputEq::numBands; ++b)
                in[c].setBandGain (b, b % 2 ? 6.0 : -4.0);
            for (int b = 0; b < Z9300OutputEq::numBands; ++b)
                out[c].setBandGain (b, 3.0);
            settleOn (in[c].powerSmoother);
            settleOn (out[c].powerSmoother);
            settleOn (out[c].inputTrim);
            settleOn (out[c].outputTrim);
            // The damaged band depends on the channel, band 3 on the left and 4 on the right,
            // while band 9 is hit on both. Each lane thus meets damage alone and together with its
            // neighbour.
            in[c].bands[3 + c].ic1eq = bad;
            in[c].bands[9].ic2eq = bad;
            out[c].bands[c].ic2eq = bad;
            out[c].bands[4].ic1eq = bad;
        }

        // True only for the 1.0e-35 case.
        const bool tiny = std::isfinite (bad);
        const auto input = noise (2 * block, 5);
        juce::AudioBuffer<float> buffer (2, block);

        for (int k = 0; k < 2; ++k)
        {
            // The tiny state runs on silence, as any noise would bury it; the other cases get
            // noise, so the return of the sound can be heard in the second block.
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < block; ++i)
                    buffer.setSample (c, i, tiny ? 0.0f : input[(size_t) (k * block + i)]);

            Z9300InputEq::processStereo (in[0], in[1], buffer);
            Z9300OutputEq::processStereo (out[0], out[1], buffer);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < block; ++i)
                    ASSERT_TRUE (std::isfinite (buffer.getSample (c, i))) << bad << " block " << k;

            // After each block a state has to be exactly 0 or at least 1.0e-30 in size, so 1.0e-35
            // must have been flushed and not merely left to decay.
            for (int c = 0; c < 2; ++c)
            {
                for (const auto& band : in[c].bands)
                    for (double s : { band.ic1eq, band.ic2eq, band.bandOutput, band.lowOutput })
                        ASSERT_TRUE (std::isfinite (s) && (s == 0.0 || std::abs (s) >= 1.0e-30)) << bad;

                for (const auto& band : out[c].bands)
                    for (double s : { band.ic1eq, band.ic2eq, band.bandOutput, band.lowOutput })
                        ASSERT_TRUE (std::isfinite (s) && (s == 0.0 || std::abs (s) >= 1.0e-30)) << bad;
            }
        }

        // The buffer holds the second block by now. With silent input and the tiny state cleared,
        // it must be exactly zero.
        if (tiny)
            EXPECT_EQ (buffer.getMagnitude (0, block), 0.0f);
        else
            EXPECT_GT (buffer.getRMSLevel (0, 0, block), 0.01f);   // the second block sounds
    }
}
