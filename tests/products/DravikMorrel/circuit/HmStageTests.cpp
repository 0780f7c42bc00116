/*
 * Checks MorrelHmStage: fixed stage gains, the equaliser bands the controls yield, the limit on
 * the normal variant's level, the warm switch and the decay of DC. makeHm prepares a stage,
 * chooses the variant and then sets the controls. Coefficients are read from the stage's fields,
 * and bands are also measured with a sine on a copy, so a right-looking number with a wrong
 * response would still fail.
 */
#include <gtest/gtest.h>
#include "MorrelHmStage.h"
#include "MorrelTestSupport.h"

#include <cmath>

using namespace morreltest;

namespace
{
MorrelHmStage makeHm (double fs, bool warm, float midCut = 0.5f, float grind = 0.5f, float high = 0.5f)
{
    MorrelHmStage h;
    h.prepare (fs);
    h.setWarm (warm);
    h.setControls (midCut, grind, high, 1.0f);
    return h;
}

// Magnitude of a band measured from outside at hz (a copy, driven by a sine).
double bandDb (const SK_SvfFilter& band, double fs, double hz)
{
    // Copy and reset, so the measurement starts from rest and leaves the stage untouched.
    SK_SvfFilter f = band;
    f.reset();
    return gainDb ([&] (float x) { return f.processSample (x); }, fs, hz, 0.3);
}
}

TEST (MorrelHmStage, StageGainsDoNotDependOnTheWarmSwitch)
{
    for (bool warm : { false, true })
    {
        const MorrelHmStage h = makeHm (44100.0, warm);
        EXPECT_NEAR (h.stageGainA, 19.195970, 1e-6);
        EXPECT_NEAR (h.stageGainU, 15.172156, 1e-6);
        // The stage gain is kept in double precision and the envelope's in single, so the cast
        // makes an exact comparison possible.
        EXPECT_EQ (h.envelope1.gain, (float) h.stageGainA);
        EXPECT_EQ (h.envelope2.gain, (float) h.stageGainU);
    }
}

TEST (MorrelHmStage, EqualiserBandsOnATableOfControlSettings)
{
    enum Band { mid, grind, high };
    struct Case { Band band; float control; double centreHz, q, gainDb; };
    // Mid only cuts, from -3 to -11 dB, while grind and high go from cut to boost. Grind keeps its
    // centre and q over its whole range; the centres of the other two drift down as the control
    // rises.
    const Case cases[] = {
        { mid, 0.0f, 330.98, 2.6447, -3.0 },
        { mid, 1.0f, 323.38, 2.7069, -11.0 },
        { grind, 0.0f, 874.51, 1.6851, -4.0 },
        { grind, 0.5f, 874.51, 1.6851, -2.5 },
        { grind, 1.0f, 874.51, 1.6851, 10.0 },
        { high, 0.0f, 3683.9, 1.2858, -10.5 },
        { high, 0.5f, 3639.5, 1.3014, -4.5 },
        { high, 1.0f, 3595.97, 1.3172, 6.0 },
    };

    for (double fs : { 44100.0, 96000.0 })
    {
        for (const auto& c : cases)
        {
            // Only the control of the band under test leaves 0.5.
            const MorrelHmStage h = makeHm (fs, false, c.band == mid ? c.control : 0.5f,
                                            c.band == grind ? c.control : 0.5f, c.band == high ? c.control : 0.5f);
            const SK_SvfFilter& band = c.band == mid ? h.bandMidCut : (c.band == grind ? h.bandGrind : h.bandHigh);

            EXPECT_NEAR (band.cutoff, c.centreHz, 0.01 + 1e-4 * c.centreHz) << c.band << " " << c.control;
            EXPECT_NEAR (band.q, c.q, 1e-3) << c.band << " " << c.control;
            EXPECT_NEAR (band.gainDb, c.gainDb, 1e-4) << c.band << " " << c.control;

            // From outside: the band's extreme sits at its centre.
            const double atCentre = bandDb (band, fs, c.centreHz);
            // Seven percent to either side the response must be nearer to 0 dB than at the centre.
            // Comparing magnitudes lets the same test serve cuts and boosts.
            EXPECT_NEAR (atCentre, c.gainDb, 0.02) << c.band << " " << c.control;
            for (double ratio : { 0.93, 1.07 })
                EXPECT_LT (std::abs (bandDb (band, fs, c.centreHz * ratio)), std::abs (atCentre)) << c.band << " " << c.control;
        }
    }

    const MorrelHmStage h = makeHm (44100.0, false);
    EXPECT_NEAR (h.bandFixed.cutoff, 1345.58, 0.02);
    EXPECT_NEAR (h.bandFixed.q, 1.7921, 1e-3);
    EXPECT_EQ (h.bandFixed.gainDb, 11.0);
    EXPECT_NEAR (h.hmOp.gain, 5.6167026, 1e-6);
}

TEST (MorrelHmStage, BandsAreFlatUntilTheControlsAreSet)
{
    // Without setControls, even the fixed band, which otherwise boosts by 11 dB, must pass
    // everything at 0 dB.
    MorrelHmStage h;
    h.prepare (44100.0);
    for (const auto* band : { &h.bandMidCut, &h.bandGrind, &h.bandFixed, &h.bandHigh })
        for (double hz : { 100.0, 1000.0, 5000.0 })
            EXPECT_NEAR (bandDb (*band, 44100.0, hz), 0.0, 1e-4) << hz;
}

TEST (MorrelHmStage, NormalVariantLimitsTheSignalBeforeItsFinalHighpass)
{
    // The final high-pass's input is recovered from its state before and
    // after each step: v = (s + s') / 2, x = (v (1 + g) - s) / g.
    for (float level : { 0.5f, 5.0f, 50.0f })
    {
        // Least mid cut with full grind and high gives the highest band gains, the hardest case
        // for the limit.
        MorrelHmStage h = makeHm (44100.0, false, 0.0f, 1.0f, 1.0f);
        Noise noise (level);
        const double g = h.finalHighpass.g;
        double largest = 0.0;
        for (int i = 0; i < 44100; ++i)
        {
            // Has to be read before the step overwrites it. With g = 0.25, s = 0.2 and x = 1 the
            // filter gives v = 0.45 / 1.25 = 0.36 and s' = 0.52; going back, v = 0.72 / 2 = 0.36
            // and x = (0.45 - 0.2) / 0.25 = 1.
            const double before = h.finalHighpass.state;
            h.processSample (noise.next());
            const double v = 0.5 * (before + (double) h.finalHighpass.state);
            largest = std::max (largest, std::abs ((v * (1.0 + g) - before) / g));
        }
        EXPECT_LE (largest, 1.41 + 1e-3) << level;
        // Shows that a real signal reached the high-pass, since near silence would meet the upper
        // bound as well.
        EXPECT_GT (largest, 0.5) << level;
    }
}

TEST (MorrelHmStage, WarmSwitchRaisesTheInputGainByOneAndAHalfDecibels)
{
    MorrelHmStage h = makeHm (44100.0, false);
    const double normal = h.inputGain;
    // Undoes g = tan(pi * fc / fs) to get the corner in Hz from the coefficient.
    const double normalCorner = std::atan ((double) h.stage1Highpass.g) * 44100.0 / pi;
    h.setWarm (true);
    // 1.5 dB is a ratio of about 1.1885. The switch acts at once on a prepared stage and also
    // moves the first high-pass corner down, from 195.67 to 154.62 Hz.
    EXPECT_NEAR (db (h.inputGain / normal), 1.5, 1e-9);
    EXPECT_NEAR (normalCorner, 195.67, 0.01);
    EXPECT_NEAR (std::atan ((double) h.stage1Highpass.g) * 44100.0 / pi, 154.62, 0.01);

    // A rate change keeps the warm gain.
    h.prepare (96000.0);
    EXPECT_EQ (h.inputGain, MorrelHmStage::warmInputGain);
}

TEST (MorrelHmStage, DcDecaysInBothVariants)
{
    for (bool warm : { false, true })
    {
        MorrelHmStage h = makeHm (44100.0, warm, 1.0f, 1.0f, 1.0f);
        float y = 1.0f;
        // The variant has its own process method, so the caller must pick the one that matches
        // setWarm.
        for (int i = 0; i < 3 * 44100; ++i)
            y = warm ? h.processSampleWarm (0.7f) : h.processSample (0.7f);
        EXPECT_NEAR (y, 0.0f, 1e-4f) << warm;
    }
}
