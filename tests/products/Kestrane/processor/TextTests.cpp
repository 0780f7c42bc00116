// Value texts, typed text and what reads back.
#include "KestraneTestSupport.h"

using namespace kestranetest;

namespace
{
    // Modes the texts follow, set through their parameters.
    void setModes (KestraneAudioProcessor& p, int echoModeValue, int lfoRateModeValue)
    {
        // The four echo modes lie at thirds of the range, so mode 2 is set as 0.667. The LFO rate
        // mode has two states and takes 0 or 1 directly.
        param (p, echoMode).setValue ((float) echoModeValue / 3.0f);
        param (p, lfoRateMode).setValue ((float) lfoRateModeValue);
    }
}

// getText formats the value it is given, but how it reads that value can depend on modes held by
// the processor. Each case therefore names both modes along with the value.
TEST (KestraneTexts, ValueTexts)
{
    struct Case { int row; float value; int echoModeValue, lfoRateModeValue; const char* text; };

    // Fractions undo a parameter's range: (515.2 - 31.5) / 968.5 is the position of 515.2 in a
    // range that starts at 31.5. Notes are cut to whole numbers: 0.4 gives 24 + 0.4 * 59 = 47.6,
    // which shows as note 47, B1, where rounding would give C2. The 60.5 sits mid-note so that
    // float error cannot tip it into a neighbour. Diffusion time and mute rows alternate, so + 30
    // is the sixteenth time and + 8 the fifth mute.
    const Case cases[] = {
        { input,        0.505f,            0, 0, "50 %" },
        { preDelay,     0.0f,              0, 0, "0 ms" },
        { hq,           1.0f,              0, 0, "1 " },
        { eqLowFreq,    (515.2f - 31.5f) / 968.5f, 0, 0, "515 " },
        { lfCut,        0.65f,             0, 0, "-3.50 dB" },
        { eqMidQ,       0.9f / 3.9f,       0, 0, "1.00 " },
        { er1Time,      60.0f / 255.0f,    0, 0, "60.0ms" },
        { diff1Time + 30, 247.0f / 255.0f, 0, 0, "247.0ms" },
        { echo,         0.4f,              0, 0, "102ms" },
        { echo,         0.4f,              1, 0, "1/16d" },
        { echo,         0.4f,              2, 0, "B1" },
        { echo,         0.4f,              3, 0, "1000ms" },
        { echo,         (60.5f - 24.0f) / 59.0f, 2, 0, "C3" },
        { modRate,      0.3f,              0, 0, "3.00Hz" },
        { modRate,      0.3f,              0, 1, "1/1" },
        { diff1Mute + 8, 1.0f,             0, 0, "Active" },
        { diff1Mute + 8, 0.999f,           0, 0, "Muted" },
        { diff1Mute + 8, 0.0f,             0, 0, "Muted" },
        { sampleRate,   3.0f / 9.0f,       0, 0, "22050Hz" },
        { sampleRate,   0.0f,              0, 0, "Host" },
        { echoMode,     0.0f,              2, 0, "Tuned" },   // the mode in force, not the value
        { lfoRateMode,  0.0f,              0, 1, "Sync" },
        { lfoRateMode,  1.0f,              0, 0, "Ms" },
    };

    KestraneAudioProcessor p;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (table[(size_t) c.row].name) + " " + juce::String (c.value));
        // The processor is shared by the cases and keeps its modes, so both are set again for each
        // one.
        setModes (p, c.echoModeValue, c.lfoRateModeValue);
        EXPECT_EQ (param (p, c.row).getText (c.value, 64), c.text);
    }

    // As with the two mode rows above, the text shows the parameter's present state: 0.0 is passed
    // in, yet the result is "Tri" and then "On".
    param (p, lfoWave).setValue (0.5f);
    EXPECT_EQ (param (p, lfoWave).getText (0.0f, 64), "Tri");
    param (p, modBoost).setValue (1.0f);
    EXPECT_EQ (param (p, modBoost).getText (0.0f, 64), "On");
}

// A number is taken from the text, placed in the parameter's range and clamped. "-3.5 dB" in a
// range of -10 to 0 gives 6.5 / 10 = 0.65, and "250" for wet ends at 1. Text without a number
// counts as 0, which for lfCut is the top of the range, hence 1.
TEST (KestraneTexts, TypedNumbersKeepTheGenericRule)
{
    KestraneAudioProcessor p;
    EXPECT_FLOAT_EQ (param (p, input).getValueForText ("50"), 0.5f);
    EXPECT_FLOAT_EQ (param (p, lfCut).getValueForText ("none"), 1.0f);
    EXPECT_NEAR (param (p, lfCut).getValueForText ("-3.5 dB"), 0.65f, 1.0e-6f);
    EXPECT_FLOAT_EQ (param (p, wet).getValueForText ("250"), 1.0f);
    EXPECT_FLOAT_EQ (param (p, er1Time).getValueForText ("60.0ms"), 60.0f / 255.0f);
}

// Typed text used to read "32000Hz" as the last entry and "102ms" as the
// maximum: each text getText shows now reads back as the same text.
TEST (KestraneTexts, TypedTextReadsBackWhatIsShown)
{
    // The typed text and the expected text are separate because a bare number gains its unit, as
    // "255" becomes "255ms", or picks a list entry, as "3" becomes "22050Hz".
    struct Case { int row; int echoModeValue, lfoRateModeValue; const char* typed; const char* shown; };

    const Case cases[] = {
        { sampleRate, 0, 0, "32000Hz",  "32000Hz" },
        { sampleRate, 0, 0, "5512.5Hz", "5512.5Hz" },
        { sampleRate, 0, 0, "host",     "Host" },
        { sampleRate, 0, 0, "3",        "22050Hz" },    // a number keeps the plain reading
        { echo,       0, 0, "102ms",    "102ms" },
        { echo,       0, 0, "255",      "255ms" },
        { echo,       1, 0, "1/16d",    "1/16d" },
        { echo,       1, 0, "1/1t",     "1/1t" },
        { echo,       2, 0, "B1",       "B1" },
        { echo,       2, 0, "Db3",      "Db3" },
        { echo,       3, 0, "1000ms",   "1000ms" },
        { echo,       3, 0, "2500",     "2500ms" },
        { modRate,    0, 0, "3.00Hz",   "3.00Hz" },
        { modRate,    0, 0, "7.25",     "7.25Hz" },
        { modRate,    0, 1, "1/1",      "1/1" },
        { modRate,    0, 1, "1/8d",     "1/8d" },
    };

    KestraneAudioProcessor p;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (table[(size_t) c.row].name) + " " + c.typed);
        setModes (p, c.echoModeValue, c.lfoRateModeValue);
        auto& parameter = param (p, c.row);
        // The two texts are compared and not the values, since many values share one text and the
        // typed one cannot tell which of them was meant.
        const auto value = parameter.getValueForText (c.typed);
        EXPECT_EQ (parameter.getText (value, 64), c.shown);
    }

    // Every division and every note the modes can show reads back.
    KestraneAudioProcessor q;
    for (int mode : { 0, 1, 2, 3 })
    {
        // Echo mode 1 is paired with the synced LFO rate, so the sweep covers divisions for both
        // rows as well as their plain units.
        setModes (q, mode, mode == 1 ? 1 : 0);

        // Steps of 0.0025 move the 59-semitone note range by about 0.15 of a note, so no note is
        // skipped, and both ends of the range are included.
        for (int step = 0; step <= 400; ++step)
        {
            const float v = (float) step / 400.0f;

            for (int row : { echo, modRate, sampleRate })
            {
                const auto shown = param (q, row).getText (v, 64);
                EXPECT_EQ (param (q, row).getText (param (q, row).getValueForText (shown), 64), shown)
                    << table[(size_t) row].name << " mode " << mode << " at " << v;
            }
        }
    }
}
