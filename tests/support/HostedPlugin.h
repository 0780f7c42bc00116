// A test fixture that loads a built VST3 bundle the way a host does, through
// JUCE's own VST3 hosting, with the helpers every hosted test program uses.
#pragma once

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "MessagePump.h"

#include <cmath>
#include <functional>
#include <memory>
#include <utility>

namespace sktest
{
    class HostedPlugin : public ::testing::Test
    {
    protected:
        using Fill = std::function<void (juce::AudioBuffer<float>&, double rate, int offset)>;
        using Change = std::pair<const char*, float>;

        explicit HostedPlugin (const char* path) : bundlePath (path) {}

        void SetUp() override
        {
            formatManager.addFormat (new juce::VST3PluginFormat());

            const juce::File bundle (bundlePath);
            ASSERT_TRUE (bundle.isDirectory()) << bundle.getFullPathName();

            juce::OwnedArray<juce::PluginDescription> found;
            formatManager.getFormat (0)->findAllTypesForFile (found, bundle.getFullPathName());
            ASSERT_EQ (found.size(), 1);
            description = *found[0];
        }

        std::unique_ptr<juce::AudioPluginInstance> load (double rate = 48000.0, int block = 512)
        {
            juce::String error;
            auto instance = formatManager.createPluginInstance (description, rate, block, error);
            EXPECT_NE (instance, nullptr) << error;
            return instance;
        }

        static juce::AudioProcessorParameter* parameterNamed (juce::AudioProcessor& p, const juce::String& name)
        {
            for (auto* parameter : p.getParameters())
                if (parameter->getName (256) == name)
                    return parameter;

            return nullptr;
        }

        // One main input and one main output bus.
        static juce::AudioProcessor::BusesLayout layoutOf (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
        {
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (in);
            layout.outputBuses.add (out);
            return layout;
        }

        // The latency the host reads when it restarts the plug-in, as it does
        // after a latency change.
        static int latencyAfterRestart (juce::AudioPluginInstance& instance, double rate, int block)
        {
            instance.releaseResources();
            instance.prepareToPlay (rate, block);
            return instance.getLatencySamples();
        }

        // Sets HQ as a host does, plays one silent block, lets the message
        // thread report the latency and returns what the host reads when it
        // restarts the plug-in at 48 kHz.
        static int latencyWithHq (juce::AudioPluginInstance& instance, float hq,
                                  juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
        {
            parameterNamed (instance, "HQ")->setValueNotifyingHost (hq);
            buffer.clear();
            instance.processBlock (buffer, midi);
            pumpFor (200);
            return latencyAfterRestart (instance, 48000.0, buffer.getNumSamples());
        }

        // Prepares and runs two silent blocks, as a host does when it starts.
        static void startPlaying (juce::AudioPluginInstance& instance, double rate, int block)
        {
            instance.prepareToPlay (rate, block);
            juce::AudioBuffer<float> buffer (2, block);
            juce::MidiBuffer midi;

            for (int b = 0; b < 2; ++b)
            {
                buffer.clear();
                instance.processBlock (buffer, midi);
            }
        }

        static void fillGuitarLike (juce::AudioBuffer<float>& buffer, double rate, juce::int64 offset)
        {
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                {
                    const auto t = (double) (offset + i) / rate;
                    const auto v = 0.4 * std::sin (juce::MathConstants<double>::twoPi * 110.0 * t)
                                 + 0.2 * std::sin (juce::MathConstants<double>::twoPi * 220.0 * t + ch)
                                 + 0.1 * std::sin (juce::MathConstants<double>::twoPi * 330.0 * t);
                    buffer.setSample (ch, i, (float) (v * std::exp (-3.0 * std::fmod (t, 1.0))));
                }
        }

        // Adds the energy of the first channels of a block; finite turns false
        // at the first sample that is not.
        static void measure (const juce::AudioBuffer<float>& buffer, int channels, bool& finite, double& energy)
        {
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                {
                    const auto s = buffer.getSample (ch, i);
                    finite = finite && std::isfinite (s);
                    energy += (double) s * s;
                }
        }

        // Silence stays silence and a second of signal comes out finite and
        // audible, at every rate and block size a host commonly uses.
        void expectPlaysAtSeveralRates (const Fill& fill, int silentBlocks, bool enableAllBuses)
        {
            for (const auto rate : { 44100.0, 48000.0, 96000.0 })
            {
                for (const auto block : { 32, 441, 1024 })
                {
                    SCOPED_TRACE (juce::String (rate) + " Hz, " + juce::String (block));
                    auto instance = load (rate, block);
                    ASSERT_NE (instance, nullptr);

                    if (enableAllBuses)
                        instance->enableAllBuses();

                    instance->prepareToPlay (rate, block);

                    juce::MidiBuffer midi;
                    juce::AudioBuffer<float> buffer (2, block);
                    double energy = 0.0;
                    bool finite = true;

                    for (int b = 0; b < silentBlocks; ++b)
                    {
                        buffer.clear();
                        instance->processBlock (buffer, midi);
                        EXPECT_EQ (buffer.getMagnitude (0, block), 0.0f);
                    }

                    for (int b = 0; b < (int) (rate / block); ++b)
                    {
                        fill (buffer, rate, b * block);
                        instance->processBlock (buffer, midi);
                        measure (buffer, 2, finite, energy);
                    }

                    EXPECT_TRUE (finite);
                    EXPECT_GT (energy, 1.0e-3);
                    instance->releaseResources();
                }
            }
        }

        // HQ reports the latency of the 2x polyphase IIR oversampler, and 0
        // once it is off again.
        void expectHqReportsTheOversamplerLatency (const Fill& fill)
        {
            constexpr double rate = 48000.0;
            constexpr int block = 256;

            juce::dsp::Oversampling<float> reference (2, 1, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, false, false);
            reference.initProcessing ((size_t) block);
            const auto expectedLatency = juce::roundToInt (reference.getLatencyInSamples());
            ASSERT_GT (expectedLatency, 0);

            auto instance = load (rate, block);
            ASSERT_NE (instance, nullptr);
            startPlaying (*instance, rate, block);

            juce::MidiBuffer midi;
            juce::AudioBuffer<float> buffer (2, block);
            auto* hq = instance->getParameters()[0];

            const auto playFourBlocks = [&]
            {
                for (int b = 0; b < 4; ++b)
                {
                    fill (buffer, rate, b * block);
                    instance->processBlock (buffer, midi);
                }
            };

            hq->setValueNotifyingHost (1.0f);
            playFourBlocks();
            EXPECT_EQ (latencyAfterRestart (*instance, rate, block), expectedLatency);

            hq->setValueNotifyingHost (0.0f);
            playFourBlocks();
            EXPECT_EQ (latencyAfterRestart (*instance, rate, block), 0);
        }

        // Saves the state of an instance into `state` and loads a second
        // instance restored from it; null when the second does not load.
        std::unique_ptr<juce::AudioPluginInstance> loadWithStateOf (juce::AudioPluginInstance& from, juce::MemoryBlock& state)
        {
            from.getStateInformation (state);
            auto second = load();

            if (second != nullptr)
                second->setStateInformation (state.getData(), (int) state.getSize());

            return second;
        }

        // Sets the changes as a host does, restores the state into a second
        // instance, which reads the same values and saves the same state.
        template <size_t N>
        void expectStateRoundTrips (const Change (&changes)[N])
        {
            auto first = load();
            ASSERT_NE (first, nullptr);

            for (const auto& [name, value] : changes)
                parameterNamed (*first, name)->setValueNotifyingHost (value);

            juce::MemoryBlock state;
            auto second = loadWithStateOf (*first, state);
            ASSERT_NE (second, nullptr);

            for (const auto& [name, value] : changes)
            {
                SCOPED_TRACE (name);
                EXPECT_NEAR (parameterNamed (*second, name)->getValue(), value, 1.0e-6f);
            }

            juce::MemoryBlock again;
            second->getStateInformation (again);
            EXPECT_EQ (again, state);
        }

        // Sets the changes on a playing instance, restores its state into a
        // second one and compares every product parameter. Returns the second
        // instance, prepared, for the product's own checks.
        template <size_t N>
        std::unique_ptr<juce::AudioPluginInstance> expectStateRestoresIntoASecondInstance (const Change (&changes)[N],
                                                                                          int productParameters)
        {
            auto first = load();
            EXPECT_NE (first, nullptr);

            if (first == nullptr)
                return {};

            startPlaying (*first, 48000.0, 512);

            for (const auto& [name, value] : changes)
            {
                auto* parameter = parameterNamed (*first, name);
                EXPECT_NE (parameter, nullptr) << name;

                if (parameter == nullptr)
                    return {};

                parameter->setValueNotifyingHost (value);
            }

            juce::MidiBuffer midi;
            juce::AudioBuffer<float> buffer (2, 512);
            buffer.clear();
            first->processBlock (buffer, midi);

            juce::MemoryBlock state;
            first->getStateInformation (state);
            EXPECT_GT (state.getSize(), 0u);

            auto second = load();
            EXPECT_NE (second, nullptr);

            if (second == nullptr)
                return {};

            second->setStateInformation (state.getData(), (int) state.getSize());
            second->prepareToPlay (48000.0, 512);

            for (const auto& [name, value] : changes)
            {
                auto* parameter = parameterNamed (*second, name);
                EXPECT_NE (parameter, nullptr) << name;

                if (parameter != nullptr)
                {
                    EXPECT_NEAR (parameter->getValue(), value, 1.0e-5f) << name;
                }
            }

            const auto& a = first->getParameters();
            const auto& b = second->getParameters();

            for (int i = 0; i < productParameters; ++i)
                EXPECT_NEAR (a[i]->getValue(), b[i]->getValue(), 1.0e-5f) << a[i]->getName (64);

            second->processBlock (buffer, midi);
            return second;
        }

        // Counts the gestures a plug-in opens towards the host: every edit it
        // reports comes inside one.
        struct GestureCounter : juce::AudioProcessorListener
        {
            void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
            void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
            void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override  { begun.add (index); }
            void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override          { ++ended; }

            juce::Array<int> begun;
            int ended = 0;
        };

        // Plays one silent block.
        static void playSilentBlock (juce::AudioPluginInstance& instance, int block = 512)
        {
            juce::AudioBuffer<float> buffer (2, block);
            juce::MidiBuffer midi;
            buffer.clear();
            instance.processBlock (buffer, midi);
        }

        // The host sets each change as automation does, a block after each,
        // then runs the message loop: the value the plug-in changed because of
        // the last one is what the host reads, reported in one gesture.
        template <size_t N>
        void expectDependentValueReachesTheHost (const Change (&changes)[N], const char* dependent, float expected)
        {
            auto instance = load();
            ASSERT_NE (instance, nullptr);
            startPlaying (*instance, 48000.0, 512);
            auto* parameter = parameterNamed (*instance, dependent);
            ASSERT_NE (parameter, nullptr) << dependent;

            GestureCounter host;
            instance->addListener (&host);

            for (const auto& [name, value] : changes)
            {
                auto* changed = parameterNamed (*instance, name);
                ASSERT_NE (changed, nullptr) << name;
                changed->setValueNotifyingHost (value);
                playSilentBlock (*instance);
            }

            EXPECT_TRUE (pumpUntil ([&] { return std::abs (parameter->getValue() - expected) < 1.0e-6f; }, 2000))
                << dependent << " reads " << parameter->getValue();
            pumpFor (150);
            EXPECT_NEAR (parameter->getValue(), expected, 1.0e-6f);
            EXPECT_EQ (host.begun, juce::Array<int> { parameter->getParameterIndex() });
            EXPECT_EQ (host.ended, 1);

            // The plug-in plays what the host reads.
            playSilentBlock (*instance);
            pumpFor (100);
            EXPECT_NEAR (parameter->getValue(), expected, 1.0e-6f);
            instance->removeListener (&host);
        }

        // A state restored into a fresh instance, which is then prepared and
        // plays while the message loop runs, reports no edit: the state says
        // what every value is.
        template <size_t N>
        void expectStateRestoreReportsNoEdit (const Change (&changes)[N])
        {
            auto first = load();
            ASSERT_NE (first, nullptr);
            startPlaying (*first, 48000.0, 512);

            for (const auto& [name, value] : changes)
            {
                auto* changed = parameterNamed (*first, name);
                ASSERT_NE (changed, nullptr) << name;
                changed->setValueNotifyingHost (value);
                playSilentBlock (*first);
            }

            pumpFor (100);
            juce::MemoryBlock state;
            first->getStateInformation (state);

            for (const bool playing : { false, true })
            {
                SCOPED_TRACE (playing ? "into a playing instance" : "into a new instance");
                auto second = load();
                ASSERT_NE (second, nullptr);

                if (playing)
                    startPlaying (*second, 48000.0, 512);

                GestureCounter host;
                second->addListener (&host);
                second->setStateInformation (state.getData(), (int) state.getSize());

                if (! playing)
                    startPlaying (*second, 48000.0, 512);

                for (int b = 0; b < 4; ++b)
                    playSilentBlock (*second);

                pumpFor (200);
                EXPECT_TRUE (host.begun.isEmpty()) << host.begun.size() << " gestures";
                EXPECT_EQ (host.ended, 0);
                second->removeListener (&host);
            }
        }

        juce::AudioPluginFormatManager formatManager;
        juce::PluginDescription description;

    private:
        const char* bundlePath;
    };
}
