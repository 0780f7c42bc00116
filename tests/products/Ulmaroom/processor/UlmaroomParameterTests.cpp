/*
 * Checks how the processor's parameters read, store and convert their values, with the helpers of
 * UlmaroomTestSupport.h. Values go in normalised, from 0 to 1, and are compared as stored values,
 * as display texts or as typed text turned back into a value. Two tables hold expected texts, one
 * for a freshly prepared instance and one for the Param 1 and Param 2 layouts. Those layouts
 * follow the algorithm the processor has set up, so a test that reads a new layout sets Type first
 * and then processes a block before comparing.
 */
#include "UlmaroomTestSupport.h"

using namespace ulmaroomtest;

namespace
{
    // One expected display text. The value is only handed to getText and never stored, so the rows
    // do not affect each other.
    struct TextCase
    {
        int index;
        float normalised;
        // Compared exactly, unit included. The rows pin some edges: a switch at 0.5 still reads
        // OFF while 0.51 reads ON; Type reads as the value times 100, held at 10, so 1.0 is Room
        // B; Param 2 is skewed, as half way from 20 to 500 Hz reads 104 Hz and not 260 Hz.
        const char* text;
    };

    // Texts on a fresh instance prepared at 48 kHz (Room set up).
    constexpr TextCase freshTexts[] = {
        { HQ,     0.0f,  "0.00 " },
        { HQ,     1.0f,  "1.00 " },
        { ALGO,   0.0f,  "Room" },
        { ALGO,   0.03f, "Plate 2" },
        { ALGO,   0.1f,  "Room B" },
        { ALGO,   1.0f,  "Room B" },
        { PRED,   0.0f,  "0.00 ms" },
        { PRED,   1.0f,  "1500.00 ms" },
        { DIFF,   0.5f,  "50 %" },
        { RMOD,   1.0f,  "100 %" },
        { TONE,   1.0f,  "16000 Hz" },
        { TONE,   0.0f,  "100 Hz" },
        { PARAM1, 0.5f,  "50 %" },
        { PARAM2, 0.5f,  "104 Hz" },
        { PARAM2, 1.0f,  "500 Hz" },
        { MIX,    0.5f,  "50 %" },
        { ACTIVE, 1.0f,  "ON" },
        { ACTIVE, 0.5f,  "OFF" },
        { FREEZE, 0.3f,  "OFF" },
        { LIMIT,  0.51f, "ON" },
    };

    // Param 1 / Param 2 texts at both ends of each algorithm's layout.
    struct LayoutCase
    {
        // Used both to select the algorithm and as the index the processor must report afterwards.
        int algorithm;
        const char* param1At0;
        const char* param1At1;
        const char* param2At0;
        const char* param2At1;
    };

    // The rows run in turn on one processor, so each also tests the change from the row above.
    // Hall, Plate 1 and Plate 2 share the same texts, which is why the test compares the algorithm
    // indices as well.
    constexpr LayoutCase layoutTexts[] = {
        { room,    "0 %",    "100 %",   "20 Hz",        "500 Hz" },
        { hall,    "-6 dB",  "6 dB",    "20 Hz",        "500 Hz" },
        { plate1,  "-6 dB",  "6 dB",    "20 Hz",        "500 Hz" },
        { plate2,  "-6 dB",  "6 dB",    "20 Hz",        "500 Hz" },
        { springy, "0 %",    "100 %",   "20 Hz",        "500 Hz" },
        { glass,   "-6 dB",  "6 dB",    "20 Hz",        "500 Hz" },
        { flow,    "0 %",    "100 %",   "20 Hz",        "500 Hz" },
        { shimmer, "-24 st", "24 st",   "-24 st",       "24 st" },
        { bode,    "0 Hz",   "5000 Hz", "100% | 0%",    "0% | 100%" },
        { formant, "0 %",    "100 %",   "0 %",          "100 %" },
        { roomB,   "0 %",    "100 %",   "20 Hz",        "500 Hz" },
    };
}

TEST (UlmaroomParameters, ThirteenInOrderWithNamesDefaultsAndTexts)
{
    UlmaroomAudioProcessor p;
    // Names and defaults are both looked up by parameter index, so their order must match the
    // index constants.
    const char* const names[] = { "HQ", "Type", "Pre Delay", "Diffuse", "Time", "Mod", "Tone",
                                  "Param 1", "Param 2", "Mix", "Active", "Freeze", "Limit" };
    const float defaults[] = { 0.0f, 0.0f, 0.0f, 0.0f, 0.5f, 0.0f, 1.0f, 0.5f, 0.5f, 0.5f, 1.0f, 0.0f, 0.0f };

    // Stops the test on a wrong count, before the loop indexes the two 13-entry arrays.
    ASSERT_EQ (p.getParameters().size(), 13);

    for (int i = 0; i < count; ++i)
    {
        SCOPED_TRACE (names[i]);
        auto* parameter = param (p, i);
        EXPECT_EQ (parameter->getName (256), names[i]);
        EXPECT_EQ (parameter->getParameterIndex(), i);
        EXPECT_NEAR (parameter->getDefaultValue(), defaults[i], 1.0e-6f);
        EXPECT_NEAR (parameter->getValue(), defaults[i], 1.0e-6f);
        // Holds for the switches and Type too: the host sees a continuous value, and the parameter
        // does the thresholding or stepping.
        EXPECT_FALSE (parameter->isDiscrete());
        EXPECT_TRUE (parameter->isAutomatable());
        // The unit is already part of getText, so a label would make a host show it twice.
        EXPECT_EQ (parameter->getLabel(), "");
    }

    // Before any algorithm is set up, Param 1 and Param 2 read in percent.
    EXPECT_EQ (param (p, PARAM2)->getText (0.5f, 64), "50 %");

    // Sets up the Room layout: Param 2 at 0.5 read "50 %" just above and reads "104 Hz" from here
    // on.
    p.prepareToPlay (48000.0, 512);

    for (const auto& c : freshTexts)
    {
        SCOPED_TRACE (juce::String (names[c.index]) + " at " + juce::String (c.normalised));
        EXPECT_EQ (param (p, c.index)->getText (c.normalised, 64), c.text);
    }

    // Time shows the Room engine's decay, whatever value is asked for.
    EXPECT_EQ (param (p, RTIME)->getText (0.5f, 64), "1.3 s");
    EXPECT_EQ (param (p, RTIME)->getText (0.1f, 64), "1.3 s");
}

TEST (UlmaroomParameters, TypeIsStoredAtMostAsAlgorithmTenAndNonFiniteValuesChangeNothing)
{
    UlmaroomAudioProcessor p;
    param (p, ALGO)->setValue (1.0f);
    // The stored value is the index divided by 100, so the highest algorithm, 10, is kept as 0.1
    // even though 1.0 was set.
    EXPECT_FLOAT_EQ (param (p, ALGO)->getValue(), 0.1f);
    EXPECT_EQ (p.getAlgorithmIndex(), roomB);
    EXPECT_EQ (param (p, ALGO)->getText (param (p, ALGO)->getValue(), 64), "Room B");

    // A known finite value that is not Mix's default of 0.5, so both a reset and a stored NaN
    // would show.
    param (p, MIX)->setValue (0.25f);
    param (p, MIX)->setValue (std::numeric_limits<float>::quiet_NaN());
    param (p, MIX)->setValue (std::numeric_limits<float>::infinity());
    EXPECT_FLOAT_EQ (param (p, MIX)->getValue(), 0.25f);
}

TEST (UlmaroomParameters, EachAlgorithmSetsUpItsParamLayoutAndKeepsTheNormalisedValues)
{
    UlmaroomAudioProcessor p;
    p.prepareToPlay (48000.0, 256);
    UlmaroomProcessorTestAccess access (p);

    for (const auto& c : layoutTexts)
    {
        SCOPED_TRACE (algorithmNames[(size_t) c.algorithm]);
        // Set before the switch, and away from the 0.5 default in Param 2's case, so a layout
        // change that rewrote or reset the values would be caught below.
        param (p, PARAM1)->setValue (0.5f);
        param (p, PARAM2)->setValue (0.25f);
        setAlgorithm (p, c.algorithm);
        // One block is processed between setting Type and reading the layout back.
        play (p, 1, 256);

        EXPECT_EQ (access.currentAlgorithm(), c.algorithm);
        EXPECT_EQ (p.getLayoutAlgorithm(), c.algorithm);
        EXPECT_EQ (param (p, PARAM1)->getText (0.0f, 64), c.param1At0);
        EXPECT_EQ (param (p, PARAM1)->getText (1.0f, 64), c.param1At1);
        EXPECT_EQ (param (p, PARAM2)->getText (0.0f, 64), c.param2At0);
        EXPECT_EQ (param (p, PARAM2)->getText (1.0f, 64), c.param2At1);

        // Only range and label change: the normalised values stay.
        EXPECT_FLOAT_EQ (param (p, PARAM1)->getValue(), 0.5f);
        EXPECT_FLOAT_EQ (param (p, PARAM2)->getValue(), 0.25f);
        EXPECT_FLOAT_EQ (param (p, PARAM2)->getDefaultValue(), 0.5f);
    }

    // Bode's band mix.
    setAlgorithm (p, bode);
    play (p, 1, 256);
    // Each side stays at 100% over one half of the range while the other moves at twice the rate:
    // 0.25 gives 100% and 50%, 0.75 gives 50% and 100%. At 0.5 both would be 100%, and the text is
    // "RM" instead.
    EXPECT_EQ (param (p, PARAM2)->getText (0.5f, 64), "RM");
    EXPECT_EQ (param (p, PARAM2)->getText (0.25f, 64), "100% | 50%");
    EXPECT_EQ (param (p, PARAM2)->getText (0.75f, 64), "50% | 100%");

    // From Plate 2 (0 dB at 0.5) to Room: 50 %.
    setAlgorithm (p, plate2);
    play (p, 1, 256);
    EXPECT_EQ (param (p, PARAM1)->getText (0.5f, 64), "0 dB");
    setAlgorithm (p, room);
    play (p, 1, 256);
    EXPECT_EQ (param (p, PARAM1)->getText (0.5f, 64), "50 %");
}

TEST (UlmaroomParameters, TypedTimesStayInRangeAndNonPositiveTimesReadAsTheShortest)
{
    UlmaroomAudioProcessor p;
    p.prepareToPlay (48000.0, 256);
    auto* time = param (p, RTIME);

    struct Case { int algorithm; const char* text; };
    const Case cases[] = {
        { hall, "-100" }, { hall, "0" }, { hall, "1" }, { hall, "-0.5" }, { hall, "1e30" }, { hall, "abc" },
        { plate1, "-100" }, { plate2, "-2000" }, { springy, "-1" }, { flow, "-100" }, { flow, "10" },
        { shimmer, "-5" }, { shimmer, "3" }, { formant, "-100" }, { room, "-100" }, { glass, "-100" },
        { bode, "99999999" }, { roomB, "-3" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (algorithmNames[(size_t) c.algorithm]) + " \"" + c.text + "\"");
        setAlgorithm (p, c.algorithm);
        // No block is played after setAlgorithm here, so the conversion has to follow the stored
        // Type value itself.
        const auto v = time->getValueForText (c.text);
        EXPECT_GE (v, 0.0f);
        EXPECT_LE (v, 1.0f);

        // "abc" lands here as well, because getDoubleValue gives 0 for text without a number.
        // Without a guard a negative time would turn the exponent of the Hall formula below
        // positive: -100 ms would give 10 to the power 2.9, far above 1.
        if (juce::String (c.text).getDoubleValue() <= 0.0)
        {
            EXPECT_EQ (v, 0.0f);
        }
    }

    // A sensible time maps as before: Glass and Room through their own ranges.
    setAlgorithm (p, glass);
    EXPECT_FLOAT_EQ (time->getValueForText ("2000"), time->glassTimeRange.convertTo0to1 (2000.0f));
    setAlgorithm (p, room);
    EXPECT_FLOAT_EQ (time->getValueForText ("2000"), time->timeRange.convertTo0to1 (2000.0f));
    setAlgorithm (p, hall);
    // Hall stores the gain of one 96.63 ms loop. A 60 dB decay is a factor of 10 to the power -3,
    // so for 2000 ms the gain is 10 to the power -0.145, about 0.716.
    EXPECT_NEAR (time->getValueForText ("2000"), std::pow (10.0f, -3.0f * 96.63f / 2000.0f), 1.0e-6f);
}

TEST (UlmaroomParameters, FlowAndShimmerTimeTextsUseTheirTanksOwnLoops)
{
    UlmaroomAudioProcessor p;
    p.prepareToPlay (48000.0, 256);
    auto* time = param (p, RTIME);
    time->setValue (0.5f);

    // Loop gain 0.75 over 218 ms (Flow) and 280 ms (Shimmer).
    struct Case { int algorithm; float loopMs; };

    for (const auto& c : { Case { flow, 218.0f }, Case { shimmer, 280.0f } })
    {
        SCOPED_TRACE (algorithmNames[(size_t) c.algorithm]);
        setAlgorithm (p, c.algorithm);
        play (p, 1, 256);

        // Solves gain = 10 to the power (-3 * loop / time) for the time. Flow gives 654 / 0.1249,
        // about 5235 ms, shown as "5.2 s"; Shimmer gives about 6723 ms, shown as "6.7 s".
        const auto expectedMs = -3.0f * c.loopMs / std::log10 (0.75f);
        EXPECT_NEAR (p.getDecayTimeMs(), expectedMs, 0.5f);
        EXPECT_EQ (time->getText (0.5f, 64), juce::String (expectedMs * 0.001f, 1) + " s");

        // Typing the time shown gives back the value.
        EXPECT_NEAR (time->getValueForText (juce::String (expectedMs)), 0.5f, 1.0e-4f);
    }
}
