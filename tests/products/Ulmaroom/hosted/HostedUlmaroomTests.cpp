// Loads the built "Ulmaroom.vst3" bundle the way a host does, through JUCE's
// own VST3 hosting, and plays it.
#include <gtest/gtest.h>

#include "HostedPlugin.h"
#include "MessagePump.h"

#include <cmath>
#include <vector>

namespace
{
    // Row i is compared with the instance's parameter i, so the rows must stay in the plug-in's
    // own parameter order. The text belongs to the value in `at`, which need not be the default:
    // Type starts at 0.0, but its text is checked at 0.1.
    struct Expected
    {
        const char* name;
        float defaultNormalised;
        float at;
        const char* text;
    };

    // Every parameter as a host sees it on a fresh prepared instance: name,
    // default, and the text at one value.
    constexpr Expected expectedParameters[] = {
        { "HQ",        0.0f, 1.0f,  "1.00 " },
        { "Type",      0.0f, 0.1f,  "Room B" },
        { "Pre Delay", 0.0f, 0.0f,  "0.00 ms" },
        { "Diffuse",   0.0f, 0.5f,  "50 %" },
        { "Time",      0.5f, 0.5f,  "1.3 s" },
        { "Mod",       0.0f, 1.0f,  "100 %" },
        { "Tone",      1.0f, 1.0f,  "16000 Hz" },
        { "Param 1",   0.5f, 0.5f,  "50 %" },
        { "Param 2",   0.5f, 0.5f,  "104 Hz" },
        { "Mix",       0.5f, 0.5f,  "50 %" },
        { "Active",    1.0f, 1.0f,  "ON" },
        { "Freeze",    0.0f, 0.3f,  "OFF" },
        { "Limit",     0.0f, 0.0f,  "OFF" },
    };

    class HostedUlmaroom : public sktest::HostedPlugin
    {
    protected:
        HostedUlmaroom() : HostedPlugin (SK_ULMAROOM_VST3_BUNDLE) {}

        // The offset is the absolute sample position, so blocks filled with consecutive offsets
        // join without a step, and the same offset gives the same samples again.
        static void fillBurst (juce::AudioBuffer<float>& buffer, double rate, juce::int64 offset)
        {
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                {
                    const auto t = (double) (offset + i) / rate;
                    const auto v = 0.4 * std::sin (juce::MathConstants<double>::twoPi * (220.0 + 110.0 * ch) * t);
                    // Channel 0 carries 220 Hz and channel 1 carries 330 Hz, so swapped or summed
                    // channels show up. The envelope restarts every half second: it begins at 0.4
                    // and has fallen to 0.4 * exp(-3), about 0.02, just before the next burst.
                    buffer.setSample (ch, i, (float) (v * std::exp (-6.0 * std::fmod (t, 0.5))));
                }
        }

    };
}

TEST_F (HostedUlmaroom, IdentityLayoutsTailAndTheThirteenParameters)
{
    EXPECT_EQ (description.name, "Ulmaroom");
    EXPECT_EQ (description.version, "1.5.1");
    EXPECT_FALSE (description.isInstrument);

    auto instance = load();
    ASSERT_NE (instance, nullptr);
    EXPECT_EQ (instance->getName(), "Ulmaroom");
    EXPECT_FALSE (instance->acceptsMidi());
    EXPECT_EQ (instance->getLatencySamples(), 0);

    ASSERT_EQ (instance->getBusCount (true), 1);
    ASSERT_EQ (instance->getBusCount (false), 1);

    // Mono or stereo in, stereo out only.
    struct LayoutCase { juce::AudioChannelSet in, out; bool supported; };
    const LayoutCase layouts[] = {
        { juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo(), true },
        { juce::AudioChannelSet::mono(),   juce::AudioChannelSet::stereo(), true },
        { juce::AudioChannelSet::mono(),   juce::AudioChannelSet::mono(),   false },
        { juce::AudioChannelSet::stereo(), juce::AudioChannelSet::mono(),   false },
    };

    for (const auto& l : layouts)
    {
        // Names the pair in a failure message, since the expectation itself would only show two
        // bools.
        SCOPED_TRACE (l.in.getDescription() + " -> " + l.out.getDescription());
        EXPECT_EQ (instance->checkBusesLayoutSupported (layoutOf (l.in, l.out)), l.supported);
    }

    instance->prepareToPlay (48000.0, 512);
    EXPECT_TRUE (std::isinf (instance->getTailLengthSeconds()));

    // The wrapper adds its bypass parameter after the product's 13.
    const auto& parameters = instance->getParameters();
    // An assertion rather than an expectation, because the loop below indexes the list directly
    // and a shorter one would be read past its end.
    ASSERT_EQ (parameters.size(), 14);

    for (int i = 0; i < 13; ++i)
    {
        const auto& e = expectedParameters[i];
        SCOPED_TRACE (e.name);
        auto* parameter = parameters[i];
        EXPECT_EQ (parameter->getName (256), e.name);
        EXPECT_NEAR (parameter->getDefaultValue(), e.defaultNormalised, 1.0e-6f);
        // Nothing has been edited yet, so the current value must still equal the default. The Type
        // edit has to stay below this loop.
        EXPECT_NEAR (parameter->getValue(), e.defaultNormalised, 1.0e-6f);
        EXPECT_FALSE (parameter->isDiscrete());
        EXPECT_TRUE (parameter->isAutomatable());
        // Asks for the text of a given value without setting it, so the parameter keeps its
        // default while the texts are checked.
        EXPECT_EQ (parameter->getText (e.at, 64), e.text);
    }

    // Type at 1.0 plays as 0.1 (Room B), and its text says so.
    auto* type = parameterNamed (*instance, "Type");
    type->setValueNotifyingHost (1.0f);
    EXPECT_EQ (type->getText (type->getValue(), 64), "Room B");
    EXPECT_EQ (type->getText (0.03f, 64), "Plate 2");
}

// Three rates, two HQ settings and seven block sizes make 42 runs. One instance serves all seven
// sizes of a rate and HQ pair, so each size also tests preparing an instance that has already
// played.
TEST_F (HostedUlmaroom, PlaysAtEveryRateAndBlockSizeHqOffAndOn)
{
    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto hq : { 0.0f, 1.0f })
        {
            auto instance = load (rate, 8192);
            ASSERT_NE (instance, nullptr);
            // Set before the prepare calls in the inner loop, so each of them already finds HQ at
            // the wanted value.
            parameterNamed (*instance, "HQ")->setValueNotifyingHost (hq);

            for (const auto block : { 1, 7, 64, 441, 512, 4096, 8192 })
            {
                SCOPED_TRACE (juce::String (rate) + " Hz, block " + juce::String (block) + ", HQ " + juce::String (hq));
                instance->releaseResources();
                instance->prepareToPlay (rate, block);

                juce::MidiBuffer midi;
                juce::AudioBuffer<float> buffer (2, block);
                // About a tenth of a second, but at least two blocks: at 48000 Hz a block of 512
                // gives 4800 / 512 = 9 blocks, while 8192 gives 0 and is raised to 2.
                const auto blocks = juce::jmax (2, (int) (rate * 0.1) / block);
                bool finite = true;
                double energy = 0.0;

                for (int b = 0; b < blocks; ++b)
                {
                    // The cast comes before the multiplication, so the position is computed in 64
                    // bits.
                    fillBurst (buffer, rate, (juce::int64) b * block);
                    instance->processBlock (buffer, midi);

                    for (int ch = 0; ch < 2; ++ch)
                        for (int i = 0; i < block; ++i)
                        {
                            const auto s = buffer.getSample (ch, i);
                            finite = finite && std::isfinite (s);
                            energy += (double) s * s;
                        }
                }

                EXPECT_TRUE (finite);
                // Silence is finite too, so the energy floor is what proves that sound came out.
                EXPECT_GT (energy, 1.0e-3);
            }
        }
}

TEST_F (HostedUlmaroom, MixZeroIsTheInputAndHqReportsItsLatencyOnlyAtOne)
{
    auto instance = load (48000.0, 512);
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (48000.0, 512);
    parameterNamed (*instance, "Mix")->setValueNotifyingHost (0.0f);

    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer (2, 512), input (2, 512);

    for (int b = 0; b < 20; ++b)
    {
        fillBurst (buffer, 48000.0, b * 512);
        // processBlock overwrites the buffer in place, so the input has to be copied first.
        input.makeCopyOf (buffer);
        instance->processBlock (buffer, midi);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                ASSERT_EQ (buffer.getSample (ch, i), input.getSample (ch, i)) << "block " << b;
    }

    const auto latencyAfter = [&] (float hq)    { return latencyWithHq (*instance, hq, buffer, midi); };

    // This call also leaves HQ on for the delay check below, so the two must stay in this order.
    const auto hqLatency = latencyAfter (1.0f);
    EXPECT_GT (hqLatency, 0);
    EXPECT_LT (hqLatency, 16);

    // With HQ on the output is the input delayed by exactly the reported
    // latency, so it lines up with a dry copy the host compensates.
    std::vector<float> history[2];

    for (int b = 0; b < 20; ++b)
    {
        fillBurst (buffer, 48000.0, b * 512);

        // The input is recorded before processBlock replaces it with the output.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                history[ch].push_back (buffer.getSample (ch, i));

        instance->processBlock (buffer, midi);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
            {
                // Index of the input sample that should come out now. With a latency of 5, sample
                // 3 of the first block gives 512 - 512 + 3 - 5 = -2, before the start, so 0 is
                // expected; sample 5 gives index 0, the first input sample.
                const auto at = (int) history[ch].size() - 512 + i - hqLatency;
                ASSERT_EQ (buffer.getSample (ch, i), at >= 0 ? history[ch][(size_t) at] : 0.0f) << "block " << b << ", sample " << i;
            }
    }
    // Just below 1.0 counts as off, so the latency must fall back to 0.
    EXPECT_EQ (latencyAfter (0.99f), 0);
}

TEST_F (HostedUlmaroom, StateRestoresIntoASecondInstance)
{
    // Each value differs from the default in the table above, so an instance that ignored the
    // state would not hold them by chance.
    const Change edits[] = {
        { "Type", 0.07f }, { "Time", 0.8f }, { "Param 1", 0.25f }, { "Mix", 0.6f }, { "Limit", 1.0f }, { "HQ", 1.0f },
    };

    expectStateRoundTrips (edits);
}

// A new algorithm switches Freeze off; the host hears it as an edit of Freeze,
// also when the new algorithm came from its own automation.
TEST_F (HostedUlmaroom, FreezeSwitchedOffByANewTypeReachesTheHost)
{
    // Freeze comes first because the new Type is what switches it off; in the other order it would
    // simply stay on.
    const Change edits[] = { { "Freeze", 1.0f }, { "Type", 0.08f } };   // Bode
    expectDependentValueReachesTheHost (edits, "Freeze", 0.0f);
}

TEST_F (HostedUlmaroom, RestoringAStateReportsNoEdit)
{
    // Here Type comes before Freeze, the reverse of the test above, so the list ends with Freeze
    // on beside a changed Type.
    const Change edits[] = { { "Type", 0.08f }, { "Freeze", 1.0f }, { "Time", 0.7f }, { "HQ", 1.0f } };
    expectStateRestoreReportsNoEdit (edits);
}
