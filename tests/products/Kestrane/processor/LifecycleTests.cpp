// Preparation, HQ, the audio thread's promises and the plain processor answers.
#include "KestraneTestSupport.h"
#include "AllocationCounter.h"

#include <limits>

using namespace kestranetest;

TEST (KestraneLifecycle, FreshInstance)
{
    KestraneAudioProcessor p;
    EXPECT_EQ (p.getName(), "Kestrane");
    EXPECT_EQ (p.getTailLengthSeconds(), std::numeric_limits<double>::infinity());
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_TRUE (p.getProgramName (0).isEmpty());
    // There is a single program, so choosing another index must change nothing.
    p.setCurrentProgram (3);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.CurrentWidth, 980);
    EXPECT_EQ (p.CurrentHeight, 296);
    EXPECT_TRUE (p.getShowNewsfeed());

    // The tap reset values hold the tap parameters' defaults.
    for (int n = 0; n < 8; ++n)
        EXPECT_FLOAT_EQ (p.erTimeResetValues[(size_t) n], param (p, er1Time + n).getDefaultValue());

    for (int n = 0; n < 16; ++n)
    {
        // Time and mute rows alternate in the parameter list, hence the step of 2 per diffuser,
        // while the reflection times above lie side by side.
        EXPECT_FLOAT_EQ (p.diffuserTimeResetValues[(size_t) n], param (p, diff1Time + 2 * n).getDefaultValue());
        EXPECT_EQ (p.diffuserSwitchResetValues[(size_t) n], 1);
    }
}

TEST (KestraneLifecycle, ResetButtonsRestoreTheTapDefaults)
{
    // The processor is not prepared here, so the resets have to reach the engine without a
    // prepareToPlay().
    KestraneAudioProcessor p;

    for (int n = 0; n < 8; ++n)
        param (p, er1Time + n).setValue (0.9f);

    for (int n = 0; n < 16; ++n)
    {
        param (p, diff1Time + 2 * n).setValue (0.1f);
        param (p, diff1Mute + 2 * n).setValue (0.0f);
    }

    p.resetErTaps();
    p.resetDiffusionTaps();

    auto& engine = KestraneProcessorTestAccess (p).engine();
    // Index 3 is the fourth reflection tap, whose default is 112 ms. One value is sampled from
    // each of the three groups.
    EXPECT_FLOAT_EQ (engine.erTimesMs[3].load(), 112.0f);
    EXPECT_FLOAT_EQ (engine.diffuserTimesMs[15].load(), 247.0f);
    EXPECT_EQ (engine.diffuserSwitches[9].load(), 1);
}

TEST (KestraneLifecycle, HqReportsTheRoundedOversamplerLatency)
{
    KestraneAudioProcessor p;
    p.prepareToPlay (48000.0, 256);
    EXPECT_EQ (p.getLatencySamples(), 0);
    auto& engine = KestraneProcessorTestAccess (p).engine();
    const auto expected = juce::roundToInt (KestraneProcessorTestAccess (p).oversampler().getLatencyInSamples());
    // With a latency of 0 the later comparisons could not tell HQ on from HQ off.
    ASSERT_GT (expected, 0);

    param (p, hq).setValue (1.0f);
    // The switch is acted on while processing: the engine then runs at twice the host rate. The
    // latency is read after applyHostUpdates(), the step that passes it on outside the audio
    // thread.
    runBlocks (p, 2);
    EXPECT_TRUE (p.isHqActive());
    EXPECT_EQ (engine.sampleRate.load(), 96000.0);
    p.applyHostUpdates();                                   // the message thread's timer
    EXPECT_EQ (p.getLatencySamples(), expected);

    // Only exactly 1 is on.
    param (p, hq).setValue (0.99f);
    runBlocks (p, 2);
    EXPECT_FALSE (p.isHqActive());
    EXPECT_EQ (engine.sampleRate.load(), 48000.0);
    p.applyHostUpdates();
    EXPECT_EQ (p.getLatencySamples(), 0);

    // A preparation with HQ on reports it at once.
    param (p, hq).setValue (1.0f);
    p.prepareToPlay (44100.0, 512);
    // Here no applyHostUpdates() is needed. The count in samples is expected to match the one
    // measured at 48 kHz, although the host rate is now 44.1 kHz.
    EXPECT_EQ (p.getLatencySamples(), expected);
    EXPECT_EQ (engine.sampleRate.load(), 88200.0);
}

TEST (KestraneLifecycle, SecondPrepareAtANewRateKeepsEveryValue)
{
    KestraneAudioProcessor p;
    p.prepareToPlay (44100.0, 256);

    juce::Random random (11);
    std::vector<float> values;

    for (int r = 0; r < count; ++r)
    {
        // HQ stays off so that the other parameters are tested without a change of engine rate
        // mixed in.
        const auto v = r == hq ? 0.0f : random.nextFloat();
        param (p, r).setValue (v);
        // The value is read back instead of storing v, so the comparison uses what the parameter
        // really holds.
        values.push_back (param (p, r).getValue());
    }

    runBlocks (p, 2);
    const auto echoBefore = echoMs (p);
    const auto wetBefore = KestraneProcessorTestAccess (p).engine().wetLevel.load();

    p.prepareToPlay (96000.0, 512);
    runBlocks (p, 2, 512);

    for (int r = 0; r < count; ++r)
        EXPECT_EQ (param (p, r).getValue(), values[(size_t) r]) << table[(size_t) r].name;

    EXPECT_EQ (p.getLastSampleRate(), 96000.0);
    // Equal parameters alone would not prove that the new preparation mapped them again, so the
    // engine's own values are compared too.
    EXPECT_FLOAT_EQ (echoMs (p), echoBefore);
    EXPECT_FLOAT_EQ (KestraneProcessorTestAccess (p).engine().wetLevel.load(), wetBefore);
}

TEST (KestraneLifecycle, ProcessBlockAllocatesNothingAlsoWhenHqOrModesChange)
{
    KestraneAudioProcessor p;
    TestPlayHead head;
    p.setPlayHead (&head);
    p.prepareToPlay (96000.0, 512);
    // Two blocks run before the counting starts, so work done once after a preparation is not
    // measured.
    runBlocks (p, 2, 512);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    juce::Random random (5);
    std::size_t allocations = 0;

    for (int b = 0; b < 24; ++b)
    {
        fillNoise (buffer, random);

        // Between blocks, as a host's automation would.
        param (p, hq).setValue ((b / 3) % 2 == 0 ? 1.0f : 0.0f);
        param (p, echoMode).setValue ((float) (b % 4) / 3.0f);
        param (p, lfoRateMode).setValue ((float) (b % 2));
        param (p, shimmer).setValue (0.5f);
        param (p, swell).setValue (0.4f);
        head.bpm = 80.0 + b;

        // Built after the noise and the parameter changes, so the count covers processBlock()
        // alone.
        AllocationCounter counter;
        p.processBlock (buffer, midi);
        allocations += counter.count();
    }

    EXPECT_EQ (allocations, 0u);
    EXPECT_TRUE (std::isfinite (buffer.getMagnitude (0, 512)));
    // The play head is declared after the processor and so is destroyed first. Detaching it keeps
    // the processor from holding a dead pointer.
    p.setPlayHead (nullptr);
}

TEST (KestraneLifecycle, LongerBlocksThanPreparedAndHostileInput)
{
    KestraneAudioProcessor p;
    param (p, hq).setValue (1.0f);
    p.prepareToPlay (48000.0, 128);

    // 1000 frames against 128 prepared is 7 x 128 + 104, so the length is neither within the limit
    // nor a multiple of it.
    juce::AudioBuffer<float> buffer (2, 1000);
    juce::MidiBuffer midi;
    juce::Random random (9);
    fillNoise (buffer, random);
    buffer.setSample (0, 10, std::numeric_limits<float>::quiet_NaN());
    buffer.setSample (1, 20, std::numeric_limits<float>::infinity());

    // The same buffer goes round four times, each output becoming the next input. A NaN or
    // infinity kept in the processor's state would still surface in the last pass, which is the
    // one checked.
    for (int b = 0; b < 4; ++b)
        p.processBlock (buffer, midi);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 1000; ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
}

TEST (KestraneLifecycle, MonoToMonoPassesTheInput)
{
    KestraneAudioProcessor p;
    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add (juce::AudioChannelSet::mono());
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    // The layout is set before prepareToPlay(), so the processor is prepared for one channel.
    ASSERT_TRUE (p.setBusesLayout (mono));
    p.prepareToPlay (44100.0, 256);

    juce::AudioBuffer<float> buffer (1, 256), input (1, 256);
    juce::MidiBuffer midi;
    juce::Random random (2);

    for (int b = 0; b < 10; ++b)
    {
        fillNoise (input, random);
        buffer.makeCopyOf (input);
        p.processBlock (buffer, midi);

        // Exact equality is meant: not even a gain of 1 with rounding may touch the samples.
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (buffer.getSample (0, i), input.getSample (0, i));
    }
}
