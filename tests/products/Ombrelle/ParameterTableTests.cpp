/*
 * Checks the parameter list a host sees and the conversions between normalised values, plain
 * values and texts. A parameter's index is the same in the expected rows, in the host's list and
 * in `table`, so one number picks all three. Values are stored normalised from 0 to 1, capped by a
 * per-parameter limit that can be lower than the end of the range, and texts are read back through
 * that same range. The last test covers what may act on a parameter from outside: locks and the
 * modulation callback, which stores an offset for a later pass.
 */
#include "OmbrelleTestSupport.h"

using namespace ombrelletest;

namespace
{
    // Ranges and defaults are in plain units, such as ms or dB, and are normalised through the
    // parameter's own range when compared. A row's position is the host's parameter index, so
    // moving a row means a changed host order.
    struct Expected
    {
        const char* id;
        const char* name;
        float start, end, defaultPlain, skew;
    };

    // What a host must see, row by row, in host order.
    constexpr Expected expected[] = {
        { "HQ", "HQ", 0, 1, 0, 1 },                  { "GMODE", "Mode", 0, 2, 0, 1 },
        { "GSIZE", "Grain Size", 16, 500, 60, 1 },   { "GOLAP", "Distance", 0, 100, 50, 1 },
        { "GPITCH", "Pitch", -24, 24, 0, 1 },        { "GFBK", "Feedback", 0, 100, 0, 1 },
        { "GFRZSW", "Freeze Switch", 0, 1, 0, 1 },   { "GFRZ", "Freeze", 0, 12, 0, 1 },
        { "GPOS", "Position", -100, 100, 0, 1 },     { "GSTR", "Stretch", -100, 100, 0, 1 },
        { "LFOW", "LFO Wave", 0, 10, 0, 1 },         { "LFOD", "LFO Dest", 0, 100, 0, 1 },
        { "LFOR", "LFO Rate", 0, 22, 5, 1 },         { "LFOU", "LFO Mode", 0, 1, 0, 1 },
        { "LFOAMT", "LFO Amount", -100, 100, 0, 1 }, { "DIFF", "Smear", 0, 100, 0, 1 },
        { "GGAIN", "Grain Vol", -12, 12, 0, 1 },     { "GMIX", "Blend", 0, 100, 100, 1 },
        { "RTIME", "Reverb", 0, 100, 0, 1 },         { "RMIX", "Reverb Mix", 0, 100, 0, 1 },
        { "GFTYPE", "Filter Type", 0, 6, 0, 1 },     { "GFFREQ", "Filter Freq", 20, 19000, 19000, 0.28f },
        { "GFRES", "Filter Res", 0, 100, 0, 1 },     { "GFSAT", "Filter Sat", 0, 100, 0, 1 },
        { "GFRAND", "Filter Rand", 0, 100, 0, 1 },   { "LFO2W", "LFO2 Wave", 0, 10, 0, 1 },
        { "LFO2D", "LFO2 Dest", 0, 100, 0, 1 },      { "LFO2R", "LFO2 Rate", 0, 22, 5, 1 },
        { "LFO2U", "LFO2 Mode", 0, 1, 0, 1 },        { "LFO2AMT", "LFO2 Amount", -100, 100, 0, 1 },
        { "RNDDST1", "RND1 Dest", 0, 100, 0, 1 },    { "RNDAMT1", "RND1 Amount", 0, 100, 0, 1 },
        { "RNDDST2", "RND2 Dest", 0, 100, 0, 1 },    { "RNDAMT2", "RND2 Amount", 0, 100, 0, 1 },
        { "CHTYPE", "Chord Type", 0, 10, 0, 1 },     { "CHTUNE", "Chord Tune", 0, 1, 0, 1 },
        { "CHDEC", "Chord Decay", 0, 100, 0, 1 },    { "CHGAIN", "Chord Gain", -12, 12, 0, 1 },
        { "CHMIX", "Chord Mix", 0, 100, 0, 1 },      { "GPSP", "Grain Pitch Scale", 0, 100, 0, 1 },
        { "GSMP", "Stretch Mode", 0, 1, 0, 1 },      { "IGAIN", "Input Gain", -24, 24, 0, 1 },
        { "OGAIN", "Output Gain", -24, 24, 0, 1 },   { "MIX", "Mix", 0, 100, 100, 1 },
        { "LEGMODE", "Legacy Mode", 0, 1, 0, 1 },
    };
}

TEST (OmbrelleParameterTable, EveryRowAsTheHostSeesIt)
{
    SifteronAudioProcessor p;
    const auto& parameters = p.getParameters();
    // Stops the test on a size mismatch, as the loop below would otherwise read past the end of
    // `expected`.
    ASSERT_EQ (parameters.size(), (int) std::size (expected));

    for (int i = 0; i < parameters.size(); ++i)
    {
        const auto& e = expected[i];
        auto& parameter = param (p, i);
        SCOPED_TRACE (e.id);

        EXPECT_EQ (parameter.paramID, e.id);
        // A length of 4 is asked for, yet the full name must come back: "Grain Size", not "Grai".
        EXPECT_EQ (parameter.getName (4), e.name);
        EXPECT_EQ (parameter.range.start, e.start);
        EXPECT_EQ (parameter.range.end, e.end);
        // An interval of 0 means no snapping, even for choices such as Mode. That agrees with the
        // checks below that the parameters are neither discrete nor boolean.
        EXPECT_EQ (parameter.range.interval, 0.0f);
        EXPECT_FLOAT_EQ (parameter.range.skew, e.skew);
        EXPECT_FLOAT_EQ (parameter.getDefaultRawValue(), e.defaultPlain);
        EXPECT_FLOAT_EQ (parameter.getDefaultValue(), parameter.range.convertTo0to1 (e.defaultPlain));
        EXPECT_FLOAT_EQ (parameter.getValue(), parameter.getDefaultValue());
        EXPECT_FALSE (parameter.isDiscrete());
        EXPECT_FALSE (parameter.isBoolean());
        EXPECT_TRUE (parameter.isAutomatable());
        // The unit is already part of the value text, as in "60 ms", so a label would show it
        // twice.
        EXPECT_TRUE (parameter.getLabel().isEmpty());
        EXPECT_EQ (parameter.getNumSteps(), juce::AudioProcessor::getDefaultNumParameterSteps());
    }
}

TEST (OmbrelleParameterTable, LimitsCapWhatIsStored)
{
    SifteronAudioProcessor p;

    // The host range runs to 100, but the scales are numbered 0 to 13. Plain 50 is therefore held
    // at 13, which is stored as 0.13.
    param (p, GPSP).setValue (0.5f);
    EXPECT_FLOAT_EQ (param (p, GPSP).getValue(), 0.13f);

    param (p, LFOD).setValue (1.0f);
    EXPECT_FLOAT_EQ (param (p, LFOD).getValue(), 0.17f);

    // The plain-value route meets the same limit as setValue: 50 becomes 17.
    param (p, RNDDST2).setRawValueNotifyingHost (50.0f);
    EXPECT_FLOAT_EQ (param (p, RNDDST2).getValue(), 0.17f);

    for (const auto index : { LFO2D, RNDDST1 })
    {
        param (p, index).setValue (0.9f);
        EXPECT_FLOAT_EQ (param (p, index).getValue(), 0.17f);
    }

    // Values outside 0..1 or not finite never get stored.
    param (p, MIX).setValue (20.0f);
    EXPECT_FLOAT_EQ (param (p, MIX).getValue(), 1.0f);
    // NaN needs its own case, because comparisons with it are false and a simple clamp can let it
    // through.
    param (p, MIX).setValue (std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ (param (p, MIX).getValue(), 1.0f);
}

TEST (OmbrelleParameterTable, DefaultsAndValueTexts)
{
    SifteronAudioProcessor p;

    EXPECT_NEAR (param (p, GSIZE).getDefaultValue(), 44.0f / 484.0f, 1e-6);
    EXPECT_FLOAT_EQ (param (p, LFOR).getDefaultValue(), 5.0f / 22.0f);
    EXPECT_FLOAT_EQ (param (p, GFFREQ).getDefaultValue(), 1.0f);
    // The skew is an exponent on the linear proportion: ((1000 - 20) / 18980)^0.28 is about 0.436.
    EXPECT_NEAR (param (p, GFFREQ).range.convertTo0to1 (1000.0f), 0.4361f, 1e-4);

    struct TextRow { int index; float value; const char* text; };
    // Some rows format the value passed in; others, such as Pitch and Freeze, show the setting in
    // force whatever is passed. Numbers lose their fraction: Position at 0.4975 is -0.5 and reads
    // "0 %", without a minus sign, and Filter Freq at 0.5 is about 1616.6 and reads "1616 Hz".
    const TextRow rows[] = {
        { GPOS,    0.4975f, "0 %" },
        { GSIZE,   param (p, GSIZE).getDefaultValue(), "60 ms" },
        { LEGMODE, 0.0f,    "0 " },
        { GFFREQ,  0.5f,    "1616 Hz" },
        { GMODE,   0.0f,    "Stereo" },
        { GMODE,   0.5f,    "Mono (Mid)" },
        { GFTYPE,  1.0f,    "Allpass" },
        { CHTUNE,  0.5f,    "E3" },
        { CHTUNE,  0.0f,    "C-2" },
        { CHTUNE,  1.0f,    "G8" },
        { CHTYPE,  0.4f,    "Maj 7th" },
        { GFRZSW,  0.0f,    "Off" },
        { LFOR,    0.0f,    "1/1" },       // the rate in force, not the argument
        { LFOW,    0.3f,    "Sine" },
        { LFOU,    1.0f,    "Bipolar" },
        { LFOD,    0.1f,    "Position" },
        { GFRZ,    0.5f,    "Off" },
        { GPITCH,  0.9f,    "0 st" },
        { GPSP,    0.05f,   "5 " },
    };

    for (const auto& r : rows)
        EXPECT_EQ (param (p, r.index).getText (r.value, 1024), r.text) << table[(size_t) r.index].name << " at " << r.value;

    // Texts that follow the processor's settings.
    setPlain (p, GPSP, 5.0f);    // Major
    setPlain (p, GPITCH, 3.0f);
    // Three steps up the major scale are 2 + 2 + 1 = 5 semitones. The 0 passed in, which would be
    // -24 on the Pitch range, plays no part.
    EXPECT_EQ (param (p, GPITCH).getText (0.0f, 1024), "5 st");
    setPlain (p, GFRZ, 2.0f);
    EXPECT_EQ (param (p, GFRZ).getText (0.0f, 1024), "1/32");
    setPlain (p, GFRZ, 12.0f);
    EXPECT_EQ (param (p, GFRZ).getText (0.0f, 1024), "16x");
    setPlain (p, LFO2D, 9.0f);
    EXPECT_EQ (param (p, LFO2D).getCurrentValueAsText(), "Smear");
    EXPECT_EQ (p.getScaleName (0), "- Bypass -");
    // The scales end at index 13, so 14 is the first one outside and gives an empty name, not an
    // error.
    EXPECT_EQ (p.getScaleName (14), "");
}

// Typed values used to give the minimum for every text.
TEST (OmbrelleParameterTable, TypedTextIsReadThroughTheMainRange)
{
    SifteronAudioProcessor p;

    struct Row { int index; const char* text; float plain; };
    // Choices are matched by name whatever the case and give their index. Elsewhere the number is
    // read, its unit ignored, and the result held within the range and limit.
    const Row rows[] = {
        { GSIZE,  "258",        258.0f },
        { GSIZE,  "60 ms",      60.0f },
        { GSIZE,  "9000",       500.0f },     // clamped
        { GSIZE,  "-5",         16.0f },
        { GPOS,   "-50 %",      -50.0f },
        { GFFREQ, "1000 Hz",    1000.0f },
        { GPITCH, "+7",         7.0f },
        { LFOD,   "40",         17.0f },      // the limit
        { GPSP,   "3",          3.0f },
        { GMODE,  "Side",       2.0f },
        { GMODE,  "mono (mid)", 1.0f },
        { GFTYPE, "Notch",      5.0f },
        { CHTYPE, "Dom 9th",    10.0f },
        { LFOR,   "1/4",        3.0f },
        { LFOR,   "1/32t",      22.0f },
        { LFOW,   "Smooth Random", 10.0f },
        { LFOU,   "Unipolar",   1.0f },
        { GFRZSW, "On",         1.0f },
        { GFRZ,   "Off",        0.0f },
        { GFRZ,   "On",         1.0f },
        { GFRZ,   "1/4",        5.0f },
        { GFRZ,   "16x",        12.0f },
        { LFO2D,  "Rev Mix",    17.0f },
        { CHTUNE, "E3",         64.0f / 127.0f },
    };

    for (const auto& r : rows)
    {
        auto& parameter = param (p, r.index);
        EXPECT_NEAR (parameter.getValueForText (r.text), parameter.range.convertTo0to1 (r.plain), 1e-5)
            << table[(size_t) r.index].name << " \"" << r.text << "\"";
    }

    // A text without a number leaves the value as it is.
    setPlain (p, GSIZE, 120.0f);
    EXPECT_FLOAT_EQ (param (p, GSIZE).getValueForText ("abc"), param (p, GSIZE).getValue());
    EXPECT_FLOAT_EQ (param (p, GSIZE).getValueForText (""), param (p, GSIZE).getValue());

    // Every value text reads back as (about) its own value.
    for (const auto index : { GSIZE, GMODE, GFTYPE, CHTYPE, CHTUNE, GFRZSW })
    {
        auto& parameter = param (p, index);
        const auto v = parameter.getValueForText (parameter.getText (parameter.getValue(), 1024));
        // The tolerance is in plain units and leaves room for the fraction that the text drops.
        EXPECT_NEAR (parameter.range.convertFrom0to1 (v), parameter.getRawValue(), 1.0f) << table[(size_t) index].name;
    }
}

TEST (OmbrelleParameterTable, MetaLockAndModulationCapabilities)
{
    SifteronAudioProcessor p;

    // Freeze and its switch are meta parameters because setting one can move another: the switch
    // also changes Freeze.
    EXPECT_TRUE (param (p, GFRZ).isMetaParameter());
    EXPECT_TRUE (param (p, GFRZSW).isMetaParameter());
    EXPECT_FALSE (param (p, GSIZE).isMetaParameter());

    // Locking changes neither the value nor what the engine receives.
    setPlain (p, GSIZE, 200.0f);
    param (p, GSIZE).setLocked (true);
    EXPECT_TRUE (param (p, GSIZE).isLocked());
    EXPECT_FLOAT_EQ (p.current.grainSizeMs, 200.0f);
    setPlain (p, GSIZE, 300.0f);
    EXPECT_FLOAT_EQ (p.current.grainSizeMs, 300.0f);

    // The CLAP flag is always false; the modulation callback only stores.
    EXPECT_FALSE (p.is_clap);
    auto& feedback = param (p, GFBK);
    EXPECT_TRUE (feedback.supportsMonophonicModulation());
    feedback.setValue (0.9f);
    // Only stored for now: both the parameter and the mapped value stay at 0.9 until a pass runs.
    feedback.applyMonophonicModulation (0.3);
    EXPECT_FLOAT_EQ (feedback.getValue(), 0.9f);
    EXPECT_FLOAT_EQ (p.current.feedback, 0.9f);

    // The CLAP pass, called directly: w = 1, the parameter keeps 0.9.
    p.applyPendingModulation();
    // 0.9 + 0.3 = 1.2 is held at 1. Only the mapped value moves, so the host's own value is not
    // overwritten by modulation.
    EXPECT_FLOAT_EQ (p.current.feedback, 1.0f);
    EXPECT_FLOAT_EQ (feedback.getValue(), 0.9f);

    // Consumed once.
    feedback.setValue (0.5f);
    p.applyPendingModulation();
    // A leftover offset of 0.3 would give 0.8 here.
    EXPECT_FLOAT_EQ (p.current.feedback, 0.5f);

    // In the VST3 build the pass never runs from the block update.
    feedback.applyMonophonicModulation (0.4);
    p.prepareToPlay (48000.0, 256);
    run (p, 1, 256);
    // The pending 0.4 would lift this to 0.9 if a block applied it.
    EXPECT_FLOAT_EQ (p.current.feedback, 0.5f);
}
