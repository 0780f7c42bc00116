/*
 * Sets parameter values and checks what the engine receives, with no audio block run by the tests,
 * so the mapping must happen inside the set call. A value goes in through a parameter object,
 * lands as a mapped number in the processor's `current`, and from there reaches the scheduler,
 * pools, LFOs, filters or modulation slots. The mapping tests prepare at 44.1 kHz because grain
 * lengths and LFO increments depend on the rate. State carries over within a test, so later rows
 * build on earlier ones.
 */
#include "OmbrelleTestSupport.h"

using namespace ombrelletest;

namespace
{
    // Engine at 44.1 kHz, as the timing rows assume.
    std::unique_ptr<SifteronAudioProcessor> at44k()
    {
        return prepared (44100.0, 512);
    }
}

TEST (OmbrelleParameterApplication, GrainTimingRows)
{
    auto p = at44k();
    auto& s = p->getEngine().scheduler;

    // Distance 0.5 at the default 60 ms: 2646 samples, spaced by 2646 / (0.5 x 32).
    param (*p, GOLAP).setValue (0.5f);
    EXPECT_FLOAT_EQ (p->current.distance, 0.5f);
    EXPECT_EQ (s.grainLength, 2646);
    EXPECT_DOUBLE_EQ (s.spacing, 165.375);

    // Distance 0 divides by 0.015 x 32, not by 0.
    param (*p, GOLAP).setValue (0.0f);
    EXPECT_NEAR (s.spacing, 2646.0 / (0.015 * 32.0), 1e-2);

    // Grain Size 0.5 stores nearest(258) ms.
    param (*p, GSIZE).setValue (0.5f);
    EXPECT_FLOAT_EQ (p->current.grainSizeMs, 258.0f);
    // The length in samples is cut, not rounded: 258 ms x 44.1 = 11377.8 gives 11377.
    EXPECT_EQ (s.grainLength, (int) (258.0 * 44100.0 * 0.001));
}

TEST (OmbrelleParameterApplication, PitchScaleAndChordRows)
{
    auto p = at44k();
    auto& pools = p->getEngine().pools;

    setPlain (*p, GPITCH, 12.0f);
    EXPECT_FLOAT_EQ (pools[0].getPitchRatio(), 2.0f);

    setPlain (*p, GPSP, 3.0f);       // Fifths: 12 steps are 84 semitones
    for (auto& pool : pools)
        EXPECT_FLOAT_EQ (pool.getPitchRatio(), 128.0f);
    EXPECT_EQ (p->current.scaleIndex, 3);

    // Changing the scale re-maps the Pitch still set to 12: as plain semitones again, 2^(12/12) =
    // 2, down from 2^(84/12) = 128.
    setPlain (*p, GPSP, 0.0f);
    EXPECT_FLOAT_EQ (pools[1].getPitchRatio(), 2.0f);

    // Chord Tune 0.5 sends note 63 while its text names 64 (E3).
    param (*p, CHTUNE).setValue (0.5f);
    EXPECT_EQ (p->current.chordNote, 63);
    // Octaves are counted from C-2 = 0, so E3 is 5 x 12 + 4 = 64.
    EXPECT_EQ (param (*p, CHTUNE).getCurrentValueAsText(), "E3");

    setPlain (*p, CHTYPE, 3.0f);
    EXPECT_EQ (p->current.chordType, 3);
    param (*p, CHDEC).setValue (0.25f);
    EXPECT_FLOAT_EQ (p->current.chordDampingBase, 0.75f);
}

TEST (OmbrelleParameterApplication, FreezeRows)
{
    auto p = at44k();
    auto& engine = p->getEngine();

    param (*p, GFRZSW).setValue (1.0f);
    EXPECT_EQ (p->current.freezeMode, 1);
    EXPECT_TRUE (engine.getFreeze());
    EXPECT_TRUE (engine.scheduler.freeze);
    // The switch moves the Freeze parameter too: 0.09909375 of its 0 to 12 range is about 1.19,
    // which reads as mode 1.
    EXPECT_NEAR (param (*p, GFRZ).getValue(), 0.09909375f, 1e-7);
    EXPECT_EQ (param (*p, GFRZ).getCurrentValueAsText(), "On");

    param (*p, GFRZSW).setValue (0.0f);
    EXPECT_EQ (p->current.freezeMode, 0);
    EXPECT_FALSE (engine.getFreeze());
    EXPECT_FALSE (engine.scheduler.freeze);

    // A timed mode leaves the flags to the transport.
    param (*p, GFRZSW).setValue (1.0f);
    setPlain (*p, GFRZ, 5.0f);
    EXPECT_EQ (p->current.freezeMode, 5);
    // Still up from the switch two steps before; no play head update runs here that could drop it.
    EXPECT_TRUE (engine.getFreeze());
}

TEST (OmbrelleParameterApplication, ModulationSourceRows)
{
    auto p = at44k();
    auto& engine = p->getEngine();

    // LFO Rate at its default ("1/1") is 0.5 Hz at 120 bpm in 4/4; "1/4" 2 Hz.
    EXPECT_FLOAT_EQ (engine.lfo1.frequency, 0.5f);
    EXPECT_FLOAT_EQ (engine.lfo2.frequency, 0.5f);
    setPlain (*p, LFOR, 3.0f);
    EXPECT_FLOAT_EQ (engine.lfo1.frequency, 2.0f);
    EXPECT_FLOAT_EQ (engine.lfo1.increment, 4096.0f * 2.0f / 44100.0f);

    // Plain 11.5: 12 from a setValue, 11 through the legacy conversion.
    param (*p, LFOR).setValue (11.5f / 22.0f);
    EXPECT_EQ (p->current.lfo[0].rateIndex, 12);
    // The same normalised value as above goes in by the other route, so the two results differ
    // only in how 11.5 becomes whole.
    param (*p, LFOR).applyToEngine (11.5f / 22.0f, 0.0f, true);
    EXPECT_EQ (p->current.lfo[0].rateIndex, 11);

    setPlain (*p, LFO2AMT, -40.0f);
    // LFO 2 drives slot 1; the random sources checked below drive slots 2 and 3. Amounts are
    // stored as fractions, -40 as -0.4.
    EXPECT_FLOAT_EQ (engine.modulation.getSlot (1).amount, -0.4f);
    setPlain (*p, LFO2D, 9.0f);
    EXPECT_EQ (engine.modulation.getSlot (1).destination, 9);

    // Setting the wave to its current value still restarts the LFO.
    engine.lfo1.phase = 1000.0f;
    param (*p, LFOW).setValue (param (*p, LFOW).getValue());
    EXPECT_EQ (engine.lfo1.phase, 0.0f);
    setPlain (*p, LFOW, 4.0f);
    EXPECT_EQ (engine.lfo1.shape, 4);
    setPlain (*p, LFOU, 1.0f);
    EXPECT_TRUE (engine.lfo1.unipolar);

    param (*p, RNDAMT1).setValue (0.5f);
    // The amount follows a power curve, 0.5^(1/0.3) = 0.0992, while its text stays linear at 50 %.
    EXPECT_NEAR (p->current.random[0].amount, std::pow (0.5, 1.0 / 0.3), 1e-5);
    EXPECT_NEAR (engine.modulation.getSlot (2).amount, 0.0992f, 1e-4);
    EXPECT_EQ (param (*p, RNDAMT1).getCurrentValueAsText(), "50 %");
    setPlain (*p, RNDDST2, 16.0f);
    EXPECT_EQ (engine.modulation.getSlot (3).destination, 16);
}

TEST (OmbrelleParameterApplication, FilterGainAndMotionRows)
{
    auto p = at44k();
    auto& engine = p->getEngine();

    param (*p, GFRES).setValue (0.0f);
    // Q is (0.7071 + 2 x resonance) cubed: about 0.35 at 0 and 19.84 at 1. Checking a different
    // filter at each end shows that both are set.
    EXPECT_NEAR (engine.filters[0].svf.q, std::pow (0.7071, 3.0), 1e-4);
    param (*p, GFRES).setValue (1.0f);
    EXPECT_NEAR (engine.filters[1].svf.q, std::pow (2.7071, 3.0), 1e-3);

    setPlain (*p, GFTYPE, 4.0f);
    EXPECT_EQ (engine.filters[0].getType(), 4);
    EXPECT_EQ (engine.filters[1].getType(), 4);
    setPlain (*p, GFFREQ, 1000.0f);
    EXPECT_NEAR (engine.filters[0].getBaseFrequency(), 1000.0f, 0.05f);

    param (*p, GPOS).setValue (0.5f);
    EXPECT_FLOAT_EQ (p->current.position, 0.0f);
    param (*p, GSTR).setValue (0.5f);
    // Stretch has the same -100 to 100 range as Position, but the normalised 0.5 is passed on, not
    // the plain 0.
    EXPECT_FLOAT_EQ (p->current.stretch, 0.5f);
    param (*p, GFBK).setValue (1.0f);
    EXPECT_FLOAT_EQ (p->current.feedback, 1.0f);
    setPlain (*p, GGAIN, 6.0f);
    EXPECT_NEAR (p->current.grainGain, 1.9953f, 1e-3);
    param (*p, RTIME).setValue (1.0f);
    EXPECT_FLOAT_EQ (p->current.reverbDecay, 0.95f);
    setPlain (*p, GMODE, 2.0f);
    EXPECT_EQ (p->current.stereoMode, 2);

    // Block-processing parameters pass through the application untouched.
    const auto before = p->current.grainSizeMs;
    param (*p, MIX).setValue (0.3f);
    param (*p, HQ).setValue (1.0f);
    EXPECT_FLOAT_EQ (p->current.grainSizeMs, before);
    // The parameter already holds 1, but HQ only switches when a block is processed.
    EXPECT_FALSE (p->isHqOn());
}

TEST (OmbrelleParameterApplication, RandomiserSkipsLockedAndFixedParameters)
{
    SifteronAudioProcessor p;
    p.lockTable[(size_t) GSIZE] = 1;
    p.lockTable[(size_t) LFOD] = 1;

    // GSIZE is skipped because of its lock above; the others are not locked here and are skipped
    // all the same.
    for (const auto index : { HQ, IGAIN, OGAIN, MIX, LEGMODE, GSIZE })
    {
        const auto before = param (p, index).getValue();
        p.randomizeParameter (&param (p, index), 0.77f);
        EXPECT_EQ (param (p, index).getValue(), before) << table[(size_t) index].name;
    }

    p.randomizeParameter (&param (p, GFBK), 0.77f);
    EXPECT_FLOAT_EQ (param (p, GFBK).getValue(), 0.77f);

    // Destinations and the scale draw their own whole values, locked or not.
    p.random.setSeed (3);
    bool moved = false;

    for (int i = 0; i < 20; ++i)
    {
        // The 0 passed in must be ignored: if it were stored, `moved` would stay false.
        p.randomizeParameter (&param (p, LFOD), 0.0f);
        p.randomizeParameter (&param (p, GPSP), 0.0f);
        EXPECT_LE (param (p, LFOD).getRawIntValue(), 17);
        EXPECT_LE (param (p, GPSP).getRawIntValue(), 13);
        EXPECT_NEAR (param (p, LFOD).getRawValue(), (float) param (p, LFOD).getRawIntValue(), 1e-3f);
        moved = moved || param (p, LFOD).getRawIntValue() != 0;
    }

    EXPECT_TRUE (moved);
}
