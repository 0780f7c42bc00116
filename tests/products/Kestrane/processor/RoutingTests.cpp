// What a new value drives: the plain copies and the engine.
#include "KestraneTestSupport.h"

#include <cmath>

using namespace kestranetest;

namespace
{
    // Reads the engine's own atomics, not the parameters, so it shows what the taps would really
    // use.
    void expectEightErGains (KestraneAudioProcessor& p, float gain)
    {
        auto& engine = KestraneProcessorTestAccess (p).engine();

        for (int n = 0; n < 8; ++n)
            EXPECT_FLOAT_EQ (engine.erGains[(size_t) n].load(), gain) << "tap " << n + 1;
    }
}

TEST (KestraneRouting, EightErGainsAfterConstructionAndRateChanges)
{
    // No prepareToPlay yet: the 50 % defaults must have reached the engine during construction.
    KestraneAudioProcessor p;
    expectEightErGains (p, 0.5f);

    p.prepareToPlay (44100.0, 256);
    runBlocks (p, 2);
    expectEightErGains (p, 0.5f);

    // The new rate is checked without running a block, so preparing alone must leave the gains in
    // place.
    p.prepareToPlay (96000.0, 256);
    expectEightErGains (p, 0.5f);

    // Released and prepared again at the same rate, the taps still sound.
    p.releaseResources();
    p.prepareToPlay (96000.0, 256);
    expectEightErGains (p, 0.5f);

    // One row drives a pair of taps. ER 5-6 sets indices 4 and 5, while index 3, the upper tap of
    // the pair before it, keeps its 0.5.
    param (p, er56).setValue (0.2f);
    EXPECT_FLOAT_EQ (KestraneProcessorTestAccess (p).engine().erGains[4].load(), 0.2f);
    EXPECT_FLOAT_EQ (KestraneProcessorTestAccess (p).engine().erGains[5].load(), 0.2f);
    EXPECT_FLOAT_EQ (KestraneProcessorTestAccess (p).engine().erGains[3].load(), 0.5f);
}

TEST (KestraneRouting, RowsOfTheTable)
{
    // One value written to one row, and one place to read it back. The reader returns double so
    // that switches, shape numbers and levels fit the same comparison; a tolerance of 0 asks for
    // an exact match.
    struct Case
    {
        const char* what;
        int row;
        float value;
        std::function<double (KestraneAudioProcessor&)> read;
        double expected, tolerance;
    };

    // The return type is spelled out because a plain lambda would deduce a value and try to copy
    // the engine.
    const auto engineOf = [] (KestraneAudioProcessor& p) -> SK_KestraneEngine& { return KestraneProcessorTestAccess (p).engine(); };

    // Values are normalised, while the texts name the result. Diffuser rows alternate time and
    // mute, so diff1Mute + 12 is index 6 and diff1Time + 30 is index 15. LFO Wave spans 0 to 2:
    // 0.25 lands on 0.5 and must give wave 0, 0.75 lands on 1.5 and must give wave 2. 24 dB is
    // 10^(24/20) = 15.8489, and -24 dB is its inverse. ER 3 Time at 0.5 is half of 255, or 127.5
    // ms.
    const Case cases[] = {
        { "Diff 7 Mute at 0.999 is off", diff1Mute + 12, 0.999f, [] (auto& p) { return (double) p.diffuserActive[6].load(); }, 0, 0 },
        { "... and in the engine", diff1Mute + 12, 0.999f, [=] (auto& p) { return (double) engineOf (p).diffuserSwitches[6].load(); }, 0, 0 },
        { "Diff 7 Mute at 1 is on", diff1Mute + 12, 1.0f, [=] (auto& p) { return (double) engineOf (p).diffuserSwitches[6].load(); }, 1, 0 },
        { "LFO Wave 0.25 is wave 0", lfoWave, 0.25f, [] (auto& p) { return (double) p.lfoWave.load(); }, 0, 0 },
        { "... shape 0", lfoWave, 0.25f, [=] (auto& p) { return (double) engineOf (p).modShape.load(); }, 0, 0 },
        { "LFO Wave 0.5 is wave 1", lfoWave, 0.5f, [] (auto& p) { return (double) p.lfoWave.load(); }, 1, 0 },
        { "... shape 2", lfoWave, 0.5f, [=] (auto& p) { return (double) engineOf (p).modShape.load(); }, 2, 0 },
        { "LFO Wave 0.75 is wave 2", lfoWave, 0.75f, [] (auto& p) { return (double) p.lfoWave.load(); }, 2, 0 },
        { "... shape 10", lfoWave, 0.75f, [=] (auto& p) { return (double) engineOf (p).modShape.load(); }, 10, 0 },
        { "Swell 0 is a factor 1", swell, 0.0f, [] (auto& p) { return (double) p.swellGain.load(); }, 1.0, 1.0e-6 },
        { "Swell 1 is 24 dB", swell, 1.0f, [] (auto& p) { return (double) p.swellGain.load(); }, 15.8489, 1.0e-3 },
        { "... amount doubled", swell, 1.0f, [=] (auto& p) { return (double) engineOf (p).swellAmount.load(); }, 2.0, 1.0e-6 },
        { "EQ Gain -24 dB", eqGain, 0.0f, [] (auto& p) { return (double) p.eqOutputGain.load(); }, 0.0630957, 1.0e-6 },
        { "... in the engine", eqGain, 0.0f, [=] (auto& p) { return (double) engineOf (p).eqOutputFactor.load(); }, 0.0630957, 1.0e-6 },
        { "EQ Low Gain -24 dB is a cut", eqLowGain, 0.0f, [=] (auto& p) { return (double) engineOf (p).eqLowControl.getGainDb(); }, -24.0, 1.0e-6 },
        { "EQ Mid Freq", eqMidFreq, 0.5f, [=] (auto& p) { return (double) engineOf (p).eqMidControl.getHz(); }, 4040.0, 1.0e-3 },
        { "Smooth 30 ms at 44.1 kHz", smooth, 29.9f / 99.9f, [=] (auto& p) { return (double) engineOf (p).echoSmoothCoefficient.load(); }, std::exp (-2.0 * juce::MathConstants<double>::pi / 1323.0), 1.0e-5 },
        { "LF Cut -10 dB", lfCut, 0.0f, [=] (auto& p) { return (double) engineOf (p).lowCutControl.getGainDb(); }, -10.0, 1.0e-6 },
        { "Pre Delay 100 ms", preDelay, 100.0f / 255.0f, [=] (auto& p) { return (double) engineOf (p).preDelayTargetMs.load(); }, 100.0, 1.0e-3 },
        { "Sample Rate 32000Hz", sampleRate, 1.5f / 9.0f, [=] (auto& p) { return (double) engineOf (p).decimationStep.load(); }, 32000.0 / 44100.0, 1.0e-6 },
        { "ER 3 Time", er1Time + 2, 0.5f, [=] (auto& p) { return (double) engineOf (p).erTimesMs[2].load(); }, 127.5, 1.0e-4 },
        { "Diff 16 Time", diff1Time + 30, 0.2f, [=] (auto& p) { return (double) engineOf (p).diffuserTimesMs[15].load(); }, 51.0, 1.0e-4 },
        { "Width", width, 0.7f, [=] (auto& p) { return (double) engineOf (p).width.load(); }, 0.7, 1.0e-6 },
        { "Shimmer", shimmer, 0.3f, [=] (auto& p) { return (double) engineOf (p).shimmer.load(); }, 0.3, 1.0e-6 },
        { "ER Mix", erMix, 0.3f, [=] (auto& p) { return (double) engineOf (p).erMix.load(); }, 0.3, 1.0e-6 },
        { "Diffusion", diffusion, 0.3f, [=] (auto& p) { return (double) engineOf (p).diffusion.load(); }, 0.3, 1.0e-6 },
        { "Dry", dry, 0.3f, [=] (auto& p) { return (double) engineOf (p).dryLevel.load(); }, 0.3, 1.0e-6 },
        { "Mod Amount with boost", modAmount, 0.6f, [=] (auto& p) { return (double) engineOf (p).modAmount.load(); }, 0.6, 1.0e-6 },
        { "Mod Rate in Hz", modRate, 0.5f, [=] (auto& p) { return (double) engineOf (p).modFrequency.load(); }, 5.0, 1.0e-5 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A fresh processor for each case, so that no earlier value can account for a result.
        KestraneAudioProcessor p;
        // Two expectations depend on this rate: 30 ms is 1323 samples for Smooth, and the
        // decimation step is 32000 / 44100.
        p.prepareToPlay (44100.0, 256);
        // No block runs between the write and the read, so the value has to reach its target
        // within setValue itself.
        param (p, c.row).setValue (c.value);
        EXPECT_NEAR (c.read (p), c.expected, c.tolerance);
    }
}

TEST (KestraneRouting, ReadEveryBlockParametersOnlyStore)
{
    KestraneAudioProcessor p;
    p.prepareToPlay (44100.0, 256);
    // One block first, so that the echo time and wet level noted below are those of a running
    // engine.
    runBlocks (p, 1);
    auto& engine = KestraneProcessorTestAccess (p).engine();
    const auto echoBefore = engine.echoTimeMs.load();
    const auto wetBefore = engine.wetLevel.load();

    for (int row : { input, feedback, hq })
    {
        // Cleared for each row, so that each one has to raise the flag by itself.
        p.parametersChanged = false;
        param (p, row).setValue (0.7f);
        EXPECT_FLOAT_EQ (param (p, row).getValue(), 0.7f);
        EXPECT_TRUE (p.parametersChanged.load());
    }

    // No block has run since the writes, so HQ is still inactive although its parameter already
    // holds 0.7.
    EXPECT_FALSE (p.isHqActive());
    EXPECT_FLOAT_EQ (engine.echoTimeMs.load(), echoBefore);
    EXPECT_FLOAT_EQ (engine.wetLevel.load(), wetBefore);
}

TEST (KestraneRouting, EchoModeChangesTheEchoTimeAtTheNextBlock)
{
    KestraneAudioProcessor p;
    p.prepareToPlay (48000.0, 256);
    runBlocks (p, 1);
    EXPECT_FLOAT_EQ (echoMs (p), 102.0f);

    param (p, echoMode).setValue (1.0f);    // Long
    // The write alone leaves the echo time as it was; only the next block takes up the new mode.
    EXPECT_FLOAT_EQ (echoMs (p), 102.0f);
    runBlocks (p, 1);
    EXPECT_FLOAT_EQ (echoMs (p), 1000.0f);

    // Echo Mode spans 0 to 3, so 2/3 is mode 2. Note 47 is 440 * 2^((47 - 69) / 12) = 123.4708 Hz,
    // and the echo time is one period of it, about 8.1 ms.
    param (p, echoMode).setValue (2.0f / 3.0f);    // Tuned: note 47
    runBlocks (p, 1);
    EXPECT_NEAR (echoMs (p), 1000.0f / 123.4708f, 1.0e-3f);
}

TEST (KestraneRouting, SyncEchoFollowsThePlayHead)
{
    KestraneAudioProcessor p;
    TestPlayHead head;
    p.setPlayHead (&head);
    p.prepareToPlay (48000.0, 256);
    param (p, echoMode).setValue (1.0f / 3.0f);    // Sync, "Echo" 0.4 is 1/16d

    runBlocks (p, 1);
    // At 120 beats per minute a quarter lasts 500 ms and a sixteenth 125 ms; the dot makes it
    // 187.5 ms. At 60 everything doubles.
    EXPECT_FLOAT_EQ (echoMs (p), 187.5f);

    head.bpm = 60.0;
    runBlocks (p, 1);
    EXPECT_FLOAT_EQ (echoMs (p), 375.0f);

    // The integer tempo counts: 120.7 is 120, and 120.2 after it changes nothing.
    head.bpm = 120.7;
    // The unrounded 120.7 would give about 186.4 ms, so 187.5 shows that the fraction is dropped.
    runBlocks (p, 1);
    EXPECT_FLOAT_EQ (echoMs (p), 187.5f);
    EXPECT_EQ (p.getHostTempo(), 120);
    head.bpm = 120.2;
    runBlocks (p, 1);
    EXPECT_EQ (KestraneProcessorTestAccess (p).lastTempoActedOn(), 120.0);

    // No position: 120 beats per minute.
    head.bpm = 90.0;
    // This block at 90 moves the echo away from 187.5 ms, to 250 ms by the same sum. Without it
    // the check below would pass even if losing the position changed nothing.
    runBlocks (p, 1);
    head.hasPosition = false;
    runBlocks (p, 1);
    EXPECT_FLOAT_EQ (echoMs (p), 187.5f);

    // The processor keeps a plain pointer, and head, declared after p, is destroyed before it.
    p.setPlayHead (nullptr);
}
