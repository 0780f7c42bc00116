// Faults the processor no longer has, one group each.
#include "KestraneTestSupport.h"
#include "SK_StateXml.h"

#include <limits>

using namespace kestranetest;

namespace
{
    juce::MemoryBlock stateWith (KestraneAudioProcessor& p, std::initializer_list<std::pair<const char*, const char*>> attributes)
    {
        juce::MemoryBlock state;
        p.getStateInformation (state);
        auto xml = SK_PluginProcessor::parseStateChunk (state.getData(), (int) state.getSize());

        for (const auto& [name, value] : attributes)
            xml->setAttribute (name, value);

        juce::MemoryBlock changed;
        juce::AudioProcessor::copyXmlToBinary (*xml, changed);
        return changed;
    }

    float modHz (KestraneAudioProcessor& p)   { return KestraneProcessorTestAccess (p).engine().modFrequency.load(); }
}

// A host tempo below 1 made a synced echo infinite and hung the audio thread.
TEST (KestraneMendedFaults, TempoBelowOneKeepsTheEchoAndModulation)
{
    KestraneAudioProcessor p;
    TestPlayHead head;
    head.bpm = 100.0;
    p.setPlayHead (&head);
    p.prepareToPlay (48000.0, 256);
    param (p, echoMode).setValue (1.0f / 3.0f);
    param (p, lfoRateMode).setValue (1.0f);
    runBlocks (p, 2);

    const auto echo = echoMs (p);
    const auto rate = modHz (p);
    EXPECT_NEAR (echo, 0.6f * 375.0f, 1.0e-3f);   // 1/16d at 100
    ASSERT_GT (rate, 0.0f);

    for (const double bpm : { 0.5, 0.0, -20.0, std::numeric_limits<double>::quiet_NaN(),
                              std::numeric_limits<double>::infinity(), 1.0e300 })
    {
        SCOPED_TRACE (bpm);
        head.bpm = bpm;
        runBlocks (p, 2);
        EXPECT_EQ (p.getHostTempo(), 100);
        EXPECT_FLOAT_EQ (echoMs (p), echo);
        EXPECT_FLOAT_EQ (modHz (p), rate);
    }

    // The engine still plays: a finite output.
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    juce::Random random (3);
    fillNoise (buffer, random);
    p.processBlock (buffer, midi);
    EXPECT_TRUE (std::isfinite (buffer.getMagnitude (0, 256)));

    head.bpm = 1.0;
    runBlocks (p, 1);
    EXPECT_EQ (p.getHostTempo(), 1);
    EXPECT_NEAR (echoMs (p), 60000.0f * 0.375f, 1.0f);
    p.setPlayHead (nullptr);
}

// State and preset values were applied unchecked: Wet="40" was +32 dB.
TEST (KestraneMendedFaults, StateValuesAreClampedAndNonFiniteOnesIgnored)
{
    KestraneAudioProcessor source;
    param (source, dry).setValue (0.6f);
    param (source, width).setValue (0.3f);
    const auto state = stateWith (source, { { "Wet", "40" }, { "Input", "-3" }, { "Dry", "nan" },
                                            { "Width", "inf" }, { "ER1-2", "1e9" }, { "Shimmer", "0x7fc00000" } });

    KestraneAudioProcessor p;
    p.prepareToPlay (44100.0, 256);
    param (p, dry).setValue (0.8f);
    param (p, width).setValue (0.1f);
    param (p, shimmer).setValue (0.2f);
    p.setStateInformation (state.getData(), (int) state.getSize());

    auto& engine = KestraneProcessorTestAccess (p).engine();
    EXPECT_FLOAT_EQ (param (p, wet).getValue(), 1.0f);
    EXPECT_FLOAT_EQ (engine.wetLevel.load(), 1.0f);
    EXPECT_FLOAT_EQ (param (p, input).getValue(), 0.0f);
    EXPECT_FLOAT_EQ (param (p, er12).getValue(), 1.0f);
    EXPECT_FLOAT_EQ (engine.erGains[0].load(), 1.0f);

    // Unreadable values leave what was there.
    EXPECT_FLOAT_EQ (param (p, dry).getValue(), 0.8f);
    EXPECT_FLOAT_EQ (engine.dryLevel.load(), 0.8f);
    EXPECT_FLOAT_EQ (param (p, width).getValue(), 0.1f);
    EXPECT_FLOAT_EQ (engine.width.load(), 0.1f);
    EXPECT_FLOAT_EQ (param (p, shimmer).getValue(), 0.2f);

    // A caller's value outside 0..1 is limited the same way; NaN changes nothing.
    param (p, wet).setValue (40.0f);
    EXPECT_FLOAT_EQ (engine.wetLevel.load(), 1.0f);
    param (p, wet).setValue (std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ (param (p, wet).getValue(), 1.0f);
    param (p, width).setValue (-2.0f);
    EXPECT_FLOAT_EQ (engine.width.load(), 0.0f);
}

// "LFO Rate Mode" was saved but applied nothing; after a switch "Mod Rate"
// kept a value converted in the other mode.
TEST (KestraneMendedFaults, LfoRateModeParameterCarriesTheMode)
{
    KestraneAudioProcessor source;
    param (source, lfoRateMode).setValue (1.0f);
    param (source, modRate).setValue (0.3f);                // 1/1: one cycle in two seconds at 120
    juce::MemoryBlock state;
    source.getStateInformation (state);

    KestraneAudioProcessor p;
    p.prepareToPlay (44100.0, 256);
    EXPECT_FLOAT_EQ (modHz (p), 3.0f);
    p.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (p.lfoRateMode.load(), 1);
    EXPECT_FLOAT_EQ (p.modRate.load(), 4.0f);
    EXPECT_NEAR (modHz (p), 0.5f, 1.0e-6f);
    EXPECT_EQ (param (p, modRate).getText (param (p, modRate).getValue(), 64), "1/1");

    // Back to Hz: "Mod Rate" is read again in hertz, not left as index 4.
    param (p, lfoRateMode).setValue (0.0f);
    EXPECT_EQ (p.lfoRateMode.load(), 0);
    EXPECT_FLOAT_EQ (p.modRate.load(), 3.0f);
    EXPECT_FLOAT_EQ (modHz (p), 3.0f);

    // Sync from a plain 0.5.
    param (p, lfoRateMode).setValue (0.5f);
    EXPECT_EQ (p.lfoRateMode.load(), 1);
    param (p, lfoRateMode).setValue (0.49f);
    EXPECT_EQ (p.lfoRateMode.load(), 0);
}

// Synced modulation ignored later tempo changes.
TEST (KestraneMendedFaults, SyncedModulationFollowsTheTempo)
{
    KestraneAudioProcessor p;
    TestPlayHead head;
    p.setPlayHead (&head);
    p.prepareToPlay (48000.0, 256);
    param (p, lfoRateMode).setValue (1.0f);                 // "Mod Rate" 0.3: 1/1
    runBlocks (p, 1);
    EXPECT_NEAR (modHz (p), 0.5f, 1.0e-6f);

    head.bpm = 60.0;
    runBlocks (p, 1);
    EXPECT_NEAR (modHz (p), 0.25f, 1.0e-6f);

    head.bpm = 180.0;
    runBlocks (p, 1);
    EXPECT_NEAR (modHz (p), 0.75f, 1.0e-5f);
    p.setPlayHead (nullptr);
}

// The first prepareToPlay re-sent the defaults instead of the values standing,
// and under Reason left the engine at its set-up values. Now it maps what
// stands, tells the host nothing, and the same holds for every later set-up.
TEST (KestraneMendedFaults, FirstPrepareMapsTheCurrentValuesWithoutNotifying)
{
    struct Listener : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override   { ++changes; }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override  {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestures; }
        int changes = 0, gestures = 0;
    } listener;

    KestraneAudioProcessor p;
    p.addListener (&listener);

    // A host sets values directly (no state) before the first preparation.
    const std::pair<int, float> values[] = { { wet, 0.8f }, { erMix, 0.2f }, { er34, 0.9f }, { echoMode, 1.0f },
                                             { echo, 0.1f }, { diffusion, 0.7f }, { eqGain, 0.75f } };

    for (const auto& [row, value] : values)
        param (p, row).setValue (value);

    p.prepareToPlay (44100.0, 256);
    runBlocks (p, 1);

    auto& engine = KestraneProcessorTestAccess (p).engine();
    EXPECT_FLOAT_EQ (engine.wetLevel.load(), 0.8f);
    EXPECT_FLOAT_EQ (engine.erMix.load(), 0.2f);
    EXPECT_FLOAT_EQ (engine.erGains[2].load(), 0.9f);
    EXPECT_FLOAT_EQ (engine.erGains[0].load(), 0.5f);
    EXPECT_FLOAT_EQ (engine.diffusion.load(), 0.7f);
    EXPECT_FLOAT_EQ (echoMs (p), 250.0f);                   // Long, 0.1
    EXPECT_NEAR (engine.eqOutputFactor.load(), std::pow (10.0f, 12.0f / 20.0f), 1.0e-5f);

    for (const auto& [row, value] : values)
        EXPECT_FLOAT_EQ (param (p, row).getValue(), value);

    // A new rate and an HQ set-up map them again; none of it reaches the host.
    p.prepareToPlay (96000.0, 256);
    param (p, hq).setValue (1.0f);
    runBlocks (p, 1);
    EXPECT_FLOAT_EQ (engine.wetLevel.load(), 0.8f);
    EXPECT_FLOAT_EQ (echoMs (p), 250.0f);
    EXPECT_EQ (listener.changes, 0);
    EXPECT_EQ (listener.gestures, 0);

    p.removeListener (&listener);
}
