// How parameter values reach the stages, once per block after a change.
#include "Z9300TestSupport.h"

using namespace Z9300Parameters;
using z9300test::param;

namespace
{
    // Gives each test its own processor, prepared at 48 kHz for blocks of 128. Tests change
    // parameters, run a block, then read the stages through the access object.
    struct MappingTest : public ::testing::Test
    {
        void SetUp() override
        {
            processor.prepareToPlay (48000.0, 128);
        }

        // Takes the value in the parameter's own units and converts it with its own range: 4.5 dB
        // on a band from -12 to 12 becomes 16.5 / 24 = 0.6875. The stages do not see it until a
        // block has run.
        void set (int index, float plainValue)
        {
            auto* p = param (processor, index);
            p->setValue (p->range.convertTo0to1 (plainValue));
        }

        // Mapping happens inside processBlock, so a silent block is enough to carry pending
        // changes to the stages.
        void mapNow()
        {
            juce::AudioBuffer<float> buffer (2, 128);
            juce::MidiBuffer midi;
            buffer.clear();
            processor.processBlock (buffer, midi);
        }

        Z9300AudioProcessor processor;
        // Built from the processor, so it must be declared after it.
        Z9300ProcessorTestAccess access { processor };
    };
}

// The rows share one processor and nothing is reset between them, so a value set by an earlier row
// still stands in later ones. Keep this in mind when adding or moving rows.
TEST_F (MappingTest, StageSettingsFollowTheParameters)
{
    struct Case
    {
        const char* what;
        int index;
        float plain;
        // Returns double whatever the stage stores, so one comparison serves all rows. A tolerance
        // of 0 asks for an exact match.
        std::function<double (Z9300ProcessorTestAccess&)> read;
        double expected;
        double tolerance;
    };

    const auto tau = juce::MathConstants<double>::twoPi;

    // Expected values are written as formulas where there is one. Decibels become 10^(dB / 20), so
    // a cab volume of -20 gives 0.1. The gate threshold runs from 1e-5 (-100 dB) to 10^-0.5 (-10
    // dB). The crunch input amp comes to about 26.82. The coupling frequencies are about 32.9 Hz
    // for OD1 and 72.3 Hz for OD2. The cab delay at 20 ms gives a cutoff near 50 Hz, while 0 ms is
    // held at 19000. A centred pan gives 0.707 for equal power.
    const Case cases[] = {
        { "gate threshold at 0",   NGATE, 0.0f,  [] (auto& a) { return (double) a.gate (1).threshold; }, 1.0e-5, 1.0e-9 },
        { "gate threshold at 10",  NGATE, 10.0f, [] (auto& a) { return (double) a.gate (0).threshold; }, std::pow (10.0, -0.5), 1.0e-3 },
        { "gate band",             NGBAND, 2.0f, [] (auto& a) { return (double) a.gate (1).band; }, 2.0, 0.0 },
        { "boost gain at 0",       TEQBST, 0.0f, [] (auto& a) { return a.inputEq (0).boost.gain; }, 1.0022, 1.0e-6 },
        { "boost gain at 10",      TEQBST, 10.0f, [] (auto& a) { return a.inputEq (1).boost.gain; }, 3.2022, 1.0e-4 },
        { "input band 3 gain",     TEQ3, -6.0f,  [] (auto& a) { return a.inputEq (0).bands[2].gainDb; }, -6.0, 1.0e-5 },
        { "dist amp gain at 10",   GAIN_N, 10.0f, [] (auto& a) { return a.channelA (0).distAmp.gain; }, 23.022, 1.0e-3 },
        { "crunch input amp",      CRUNCH, 1.0f, [] (auto& a) { return a.channelA (1).inputAmp.gain; }, 100000.0 / 3872.6591760299625 + 1.0, 1.0e-6 },
        { "crunch output level",   CRUNCH, 1.0f, [] (auto& a) { return (double) a.channelA (0).outputLevel; }, std::pow (10.0, -0.65), 1.0e-6 },
        { "clean output level",    CRUNCH, 0.0f, [] (auto& a) { return (double) a.channelA (0).outputLevel; }, std::pow (10.0, -1.1), 1.0e-6 },
        { "boost dist amp, OD1",   GAIN_B, 0.0f, [] (auto& a) { return a.channelB (0).boostDistAmp.gain; }, 2.0, 1.0e-6 },
        { "coupling HP, OD1",      OD, 0.0f, [] (auto& a) { return (double) a.channelB (0).couplingHighpass.g; },
          (double) SK_OnePoleFilter::designG (48000.0, (float) (1.0 / (tau * 22000.0 * 220.0e-9)), 30.0f), 1.0e-7 },
        { "coupling HP, OD2",      OD, 1.0f, [] (auto& a) { return (double) a.channelB (1).couplingHighpass.g; },
          (double) SK_OnePoleFilter::designG (48000.0, (float) (1.0 / (tau * 10000.0 * 220.0e-9)), 30.0f), 1.0e-7 },
        { "out band 5 gain",       EQF5, 4.5f,   [] (auto& a) { return a.outputEq (1).bands[4].gainDb; }, 4.5, 1.0e-5 },
        { "out input trim",        EQFIN, -6.0f, [] (auto& a) { return (double) a.outputEq (0).inputTrim.target; }, std::pow (10.0, -6.0 / 20.0), 1.0e-6 },
        { "cab delay at 0 ms",     CDEL1, 0.0f,  [] (auto& a) { return a.dualCab().cabA.delay[0].cutoff; }, 19000.0, 1.0e-6 },
        { "cab delay at 20 ms",    CDEL2, 20.0f, [] (auto& a) { return a.dualCab().cabB.delay[1].cutoff; }, 1000.0 / 20.001, 1.0e-3 },
        { "cab pan A hard right",  CPAN1, 100.0f, [] (auto& a) { return (double) a.dualCab().panGains[1][0]; }, 1.0, 1.0e-6 },
        { "cab pan B centre",      CPAN2, 0.0f,  [] (auto& a) { return (double) a.dualCab().panGains[0][1]; }, std::sqrt (0.5), 1.0e-6 },
        { "cab volume B",          CVOL2, -20.0f, [] (auto& a) { return (double) a.dualCab().volume[1]; }, 0.1, 1.0e-6 },
        { "cab resonance gain",    CRESA, 10.0f, [] (auto& a) { return a.dualCab().cabA.resonance[1].gainDb; }, 16.0, 1.0e-6 },
        { "cab air frequency B",   CAIRF2, 8.0f, [] (auto& a) { return a.dualCab().cabB.air[0].cutoff; }, 8000.0, 1.0e-3 },
        { "cab blend",             CBLEND, 50.0f, [] (auto& a) { return (double) a.dualCab().blendSmoother[1].target; }, 0.5, 1.0e-6 },
        { "cab power B",           CAB2, 0.0f,   [] (auto& a) { return (double) a.dualCab().cabB.powerSmoother[0].target; }, 0.0, 0.0 },
        { "input gain",            IGAIN, 6.0f,  [] (auto& a) { return (double) a.inputGainTarget(); }, std::pow (10.0, 6.0 / 20.0), 1.0e-5 },
        { "output gain",           OGAIN, -24.0f, [] (auto& a) { return (double) a.outputGainTarget(); }, std::pow (10.0, -24.0 / 20.0), 1.0e-6 },
        { "power",                 POWER, 0.0f,  [] (auto& a) { return (double) a.powerTarget(); }, 0.0, 0.0 },
    };

    for (const auto& c : cases)
    {
        set (c.index, c.plain);
        mapNow();
        EXPECT_NEAR (c.read (access), c.expected, c.tolerance) << c.what;
    }
}

// Plants a gain of 99 that no setting produces and watches whether mapping overwrites it.
TEST_F (MappingTest, NothingIsMappedWithoutAChange)
{
    // Uses up any change still pending from the set-up; otherwise the next block would map and
    // wipe out the planted value.
    mapNow();
    access.channelA (0).distAmp.gain = 99.0;
    mapNow();
    EXPECT_EQ (access.channelA (0).distAmp.gain, 99.0);

    // Reverb has no part in this gain, yet its change rewrites it: a change to one parameter maps
    // the other stages again too.
    param (processor, REVERB)->setValue (0.1f);
    mapNow();
    EXPECT_NE (access.channelA (0).distAmp.gain, 99.0);
}

// The rate follows the HQ parameter in the next block, without another prepareToPlay.
TEST_F (MappingTest, HqRunsOnlyTheAmpChannelsAtTwiceTheRate)
{
    param (processor, HQ)->setValue (1.0f);
    mapNow();

    for (int c = 0; c < 2; ++c)
    {
        EXPECT_EQ (access.channelA (c).sampleRate, 96000.0);
        EXPECT_EQ (access.channelB (c).sampleRate, 96000.0);
        // Pedal, gate, reverb and cabinet stay at the host rate; only the two amp channels run at
        // 96 kHz.
        EXPECT_EQ (access.pedal (c).sampleRate, 48000.0);
        EXPECT_EQ (access.gate (c).sampleRate, 48000.0);
    }

    EXPECT_EQ (access.reverbRate(), 48000.0);
    EXPECT_EQ (access.dualCab().cabA.sampleRate, 48000.0);

    // Settings survive the set-up at the new rate.
    set (GAIN_N, 10.0f);
    mapNow();
    // The gain was mapped at 96 kHz and is not set again. Changing the rate back sets the channels
    // up anew, and the gain has to be there afterwards.
    param (processor, HQ)->setValue (0.0f);
    mapNow();
    EXPECT_EQ (access.channelA (0).sampleRate, 48000.0);
    EXPECT_NEAR (access.channelA (0).distAmp.gain, 23.022, 1.0e-3);
}

TEST_F (MappingTest, HqRestoredBeforeTheFirstPrepare)
{
    // A processor of its own, because the fixture's has already been prepared and the order
    // matters here: the state comes first, then prepareToPlay has to set the amp channels up at
    // the doubled rate.
    Z9300AudioProcessor fresh;
    Z9300ProcessorTestAccess a (fresh);
    juce::XmlElement element ("Z9300_Preset");
    element.setAttribute ("isHQ", "1.0");
    fresh.readPresetXml (element, true);
    fresh.prepareToPlay (48000.0, 256);

    EXPECT_TRUE (fresh.isHqActive());
    EXPECT_EQ (a.channelA (0).sampleRate, 96000.0);
    EXPECT_EQ (a.pedal (0).sampleRate, 48000.0);
    EXPECT_EQ (a.inputEq (0).bands[0].sampleRate, 48000.0);
}

// Renders the same signal at full and half master volume and compares the results sample by
// sample.
TEST_F (MappingTest, MasterVolumeIsALinearGainOnTheAmp)
{
    // Everything after the amp is transparent: power on, reverb, EQs and cab off.
    auto render = [] (float masterVolume)
    {
        // Each render starts from a new processor, so the two runs differ in nothing but the
        // master volume.
        Z9300AudioProcessor p;
        p.prepareToPlay (44100.0, 256);
        param (p, VOL_M)->setValue (masterVolume);
        param (p, GAIN_N)->setValue (0.5f);
        z9300test::settle (p, 2, 256);

        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        for (int b = 0; b < 10; ++b)
        {
            // The position moves on by 256 per block, so the signal continues across blocks. The
            // buffer is processed in place, and the last of the ten blocks is what gets returned.
            z9300test::fillGuitarLike (buffer, 44100.0, b * 256);
            p.processBlock (buffer, midi);
        }

        return buffer;
    };

    const auto full = render (1.0f);
    const auto half = render (0.5f);
    // Two silent renders would also satisfy the comparison below.
    ASSERT_GT (full.getMagnitude (0, 256), 1.0e-3f);

    for (int i = 0; i < 256; ++i)
        ASSERT_NEAR (half.getSample (0, i), 0.5f * full.getSample (0, i), 1.0e-5f) << i;
}

TEST_F (MappingTest, GateLamp)
{
    EXPECT_FALSE (processor.isGateAttenuating());

    // The highest setting puts the threshold at -10 dB, the most the gate can be asked to hold
    // back.
    set (NGATEPOW, 1.0f);
    set (NGATE, 10.0f);
    z9300test::settle (processor, 2, 128, 20);
    EXPECT_TRUE (processor.isGateAttenuating());

    set (NGATEPOW, 0.0f);
    // No block runs between switching off and this check, so the lamp has to follow the power
    // parameter itself and not wait for the next mapping.
    EXPECT_FALSE (processor.isGateAttenuating());
}
