/*
 * Checks MorrelPreampStage: the gain and corner its gain control yields, the polarity of a small
 * tone, the decay of DC, the rate of its filters and its recovery from damaged input. makePreamp
 * prepares the stage before setting gain and tone. Corners are mostly worked out from filter
 * coefficients through cornerOf, and one test confirms that result by measuring a filter's
 * response.
 */
#include <gtest/gtest.h>
#include "MorrelPreampStage.h"
#include "MorrelTestSupport.h"

#include <cmath>
#include <complex>

using namespace morreltest;

namespace
{
MorrelPreampStage makePreamp (double fs, float gain, float bass = 0.5f, float treble = 0.5f)
{
    MorrelPreampStage p;
    p.prepare (fs);
    p.setGain (gain);
    p.toneCircuit.setControls (bass, treble);
    return p;
}

// Inverts g = tan(pi * fc / fs). A corner of 482.29 Hz at 44.1 kHz has g of about 0.03437, and
// atan(g) * 44100 / pi leads back to 482.29.
double cornerOf (const SK_OnePoleFilter& f)
{
    return std::atan ((double) f.g) * f.sampleRate / pi;
}
}

TEST (MorrelPreampStage, GainControlSetsStageOneGainAndItsCorner)
{
    struct Case { double fs; float gain; double amp, cornerHz; };
    // The gain runs from 1.001 to 101.001 while the corner comes down to 2842.05 Hz. At zero gain
    // the corner sits at its cap, which at 32 kHz is 13760 Hz.
    const Case cases[] = {
        { 44100.0, 0.0f, 1.001, 19000.0 },
        { 32000.0, 0.0f, 1.001, 0.43 * 32000.0 },
        { 44100.0, 1.0f, 101.001, 2842.05 },
        { 176400.0, 1.0f, 101.001, 2842.05 },
    };

    for (const auto& c : cases)
    {
        MorrelPreampStage p = makePreamp (c.fs, c.gain);
        EXPECT_NEAR (p.stage1Amp.gain, c.amp, 1e-5 * c.amp) << c.fs << " " << c.gain;
        EXPECT_NEAR (cornerOf (p.gainLowpass), c.cornerHz, 0.01) << c.fs << " " << c.gain;

        // Measured from outside: -3 dB at the corner.
        SK_OnePoleFilter f = p.gainLowpass;
        // -3.0103 dB is half power. This ties the corner computed from g to what the filter really
        // does.
        EXPECT_NEAR (gainDb ([&] (float x) { return f.processLowpass (x); }, c.fs, c.cornerHz, 0.05), -3.0103, 0.01);
    }
}

TEST (MorrelPreampStage, SmallSignalLeavesWithItsInputPolarity)
{
    // Four inversions (stage 2, clipping amp, output network, final factor):
    // a small 1 kHz tone comes out in phase, within the filters' shift.
    for (double fs : { 44100.0, 176400.0 })
    {
        for (float gain : { 0.0f, 0.5f })
        {
            MorrelPreampStage p = makePreamp (fs, gain);
            const auto r = measureResponse ([&] (float x) { return p.processSample (x); }, fs, 1000.0, 0.5, 1.0e-4);
            // The phase of a zero response is 0, so a silent stage would pass the polarity check
            // below without this one.
            EXPECT_GT (std::abs (r), 0.0) << fs;
            // One inversion too many or too few would turn the phase by 180 degrees, so staying
            // within 90 degrees of the input tells the two cases apart.
            EXPECT_LT (std::abs (std::arg (r)), 0.5 * pi) << fs << " " << gain << " phase " << std::arg (r);
        }
    }
}

TEST (MorrelPreampStage, DcDecaysAndEveryFilterRunsAtTheStageRate)
{
    for (double fs : { 44100.0, 96000.0, 176400.0 })
    {
        MorrelPreampStage p = makePreamp (fs, 0.8f, 1.0f, 0.0f);
        float y = 1.0f;
        for (int i = 0; i < (int) (3.0 * fs); ++i)
            y = p.processSample (0.5f);
        EXPECT_NEAR (y, 0.0f, 1e-4f) << fs;

        // A filter missed by prepare would keep another rate and put its corner in the wrong
        // place, so each is checked by name.
        for (const auto* f : { &p.inputHighpass, &p.bypassLowpass, &p.stage1Highpass, &p.gainLowpass, &p.stage2Highpass,
                               &p.stage2Lowpass, &p.clippingAmpHighpass, &p.clipperBLowpass, &p.postAmpHighpass,
                               &p.postAmpLowpass, &p.clipperAHighpass, &p.toneHighpass })
            EXPECT_EQ (f->sampleRate, fs);
        EXPECT_NEAR (cornerOf (p.bypassLowpass), 482.29, 0.01) << fs;
    }

    // The low shelf sits at 257 Hz wherever 0.43 fs allows it.
    for (double fs : { 600.0, 8000.0, 44100.0, 192000.0 })
    {
        // 600 Hz is the tight case: 0.43 * 600 = 258, just above the shelf's 257 Hz.
        MorrelPreampStage p = makePreamp (fs, 0.5f);
        EXPECT_EQ (p.lowShelf.cutoff, 257.0) << fs;
    }
}

TEST (MorrelPreampStage, RecoversFromNonFiniteInput)
{
    // One stage takes all three bad values in turn, so each recovery starts from whatever the
    // previous one left in the filters.
    MorrelPreampStage p = makePreamp (44100.0, 1.0f);
    for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -1.0e30f })
    {
        p.processSample (bad);
        float y = 0.0f;
        for (int i = 0; i < 100; ++i)
            y = p.processSample (0.1f);
        EXPECT_TRUE (std::isfinite (y)) << bad;
    }
}
