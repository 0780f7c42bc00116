// Loads the built "Brontel Z9300.vst3" bundle the way a host does, through
// JUCE's own VST3 hosting, and plays it.
#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>

namespace
{
    struct ExpectedParameter
    {
        const char* name;
        float defaultNormalised;
        int numSteps;       // 0: continuous (the host's default step count)
    };

    // A sample of the table as a host sees it: index, name, default, steps.
    const std::pair<int, ExpectedParameter> someParameters[] = {
        { 0,  { "HQ",               0.0f,  2 } },
        { 1,  { "Noise Gate Power", 0.0f,  0 } },
        { 3,  { "Noise Band",       0.5f,  3 } },
        { 17, { "Crunch CH1",       0.0f,  2 } },
        { 21, { "Channel",          0.0f,  2 } },
        { 30, { "Master Vol",       1.0f,  0 } },
        { 32, { "Power",            1.0f,  0 } },
        { 47, { "Cab LP Freq A",    1.0f,  0 } },
        { 62, { "Input Gain",       0.5f,  0 } },
        { 64, { "OD Power",         0.0f,  2 } },
        { 68, { "OD Level",         0.5f,  0 } },
    };

    class HostedZ9300 : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            formatManager.addFormat (new juce::VST3PluginFormat());

            const juce::File bundle (SK_Z9300_VST3_BUNDLE);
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

        // The latency the host reads when it restarts the plug-in, as it does
        // after a latency change.
        static int latencyAfterRestart (juce::AudioPluginInstance& instance, double rate, int block)
        {
            instance.releaseResources();
            instance.prepareToPlay (rate, block);
            return instance.getLatencySamples();
        }

        static void fillGuitarLike (juce::AudioBuffer<float>& buffer, double rate, int offset)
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

        static juce::AudioProcessorParameter* parameterNamed (juce::AudioProcessor& p, const juce::String& name)
        {
            for (auto* parameter : p.getParameters())
                if (parameter->getName (256) == name)
                    return parameter;

            return nullptr;
        }

        juce::AudioPluginFormatManager formatManager;
        juce::PluginDescription description;
    };
}

TEST_F (HostedZ9300, IdentityBusesAndParameters)
{
    EXPECT_EQ (description.name, "Brontel Z9300");
    EXPECT_EQ (description.manufacturerName, "Sonderik");
    EXPECT_EQ (description.pluginFormatName, "VST3");
    EXPECT_FALSE (description.isInstrument);

    auto instance = load();
    ASSERT_NE (instance, nullptr);

    EXPECT_EQ (instance->getName(), "Brontel Z9300");
    EXPECT_EQ (instance->getBusCount (true), 1);
    EXPECT_EQ (instance->getBusCount (false), 1);
    EXPECT_EQ (instance->getMainBusNumInputChannels(), 2);
    EXPECT_EQ (instance->getMainBusNumOutputChannels(), 2);
    EXPECT_FALSE (instance->acceptsMidi());
    EXPECT_EQ (instance->getLatencySamples(), 0);

    juce::AudioProcessor::BusesLayout stereo, mono, monoToStereo;
    stereo.inputBuses.add (juce::AudioChannelSet::stereo());
    stereo.outputBuses.add (juce::AudioChannelSet::stereo());
    mono.inputBuses.add (juce::AudioChannelSet::mono());
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    monoToStereo.inputBuses.add (juce::AudioChannelSet::mono());
    monoToStereo.outputBuses.add (juce::AudioChannelSet::stereo());
    EXPECT_TRUE (instance->checkBusesLayoutSupported (stereo));
    EXPECT_TRUE (instance->checkBusesLayoutSupported (mono));
    EXPECT_FALSE (instance->checkBusesLayoutSupported (monoToStereo));

    // The wrapper adds its own bypass parameter after the product's 69.
    const auto& parameters = instance->getParameters();
    ASSERT_EQ (parameters.size(), 70);
    EXPECT_EQ (instance->getBypassParameter(), parameters[69]);

    for (const auto& [index, expected] : someParameters)
    {
        SCOPED_TRACE (expected.name);
        auto* parameter = parameters[index];
        EXPECT_EQ (parameter->getName (256), expected.name);
        EXPECT_NEAR (parameter->getDefaultValue(), expected.defaultNormalised, 1.0e-6f);
        EXPECT_NEAR (parameter->getValue(), expected.defaultNormalised, 1.0e-6f);

        if (expected.numSteps > 0)
        {
            EXPECT_EQ (parameter->getNumSteps(), expected.numSteps);
            EXPECT_TRUE (parameter->isDiscrete());
        }
        else
        {
            EXPECT_FALSE (parameter->isDiscrete());
        }
    }

    EXPECT_EQ (parameters[3]->getText (0.5f, 64), "Mid");
    EXPECT_EQ (parameters[61]->getText (0.0f, 64), "A 100.0% | B 0.0%");
}

TEST_F (HostedZ9300, PlaysAtSeveralRatesAndBlockSizes)
{
    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        for (const auto block : { 32, 441, 1024 })
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, " + juce::String (block));
            auto instance = load (rate, block);
            ASSERT_NE (instance, nullptr);
            instance->enableAllBuses();
            instance->prepareToPlay (rate, block);

            juce::MidiBuffer midi;
            juce::AudioBuffer<float> buffer (2, block);
            double energy = 0.0;
            bool finite = true;

            // Silence stays silence.
            for (int b = 0; b < 20; ++b)
            {
                buffer.clear();
                instance->processBlock (buffer, midi);
                EXPECT_EQ (buffer.getMagnitude (0, block), 0.0f);
            }

            // A guitar-like signal comes out finite and audible.
            for (int b = 0; b < (int) (rate / block); ++b)
            {
                fillGuitarLike (buffer, rate, b * block);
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
            EXPECT_GT (energy, 1.0e-3);
            instance->releaseResources();
        }
    }
}

TEST_F (HostedZ9300, HqReportsTheOversamplerLatencyAndZeroWhenOff)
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

    hq->setValueNotifyingHost (1.0f);
    for (int b = 0; b < 4; ++b)
    {
        fillGuitarLike (buffer, rate, b * block);
        instance->processBlock (buffer, midi);
    }

    EXPECT_EQ (latencyAfterRestart (*instance, rate, block), expectedLatency);

    hq->setValueNotifyingHost (0.0f);
    for (int b = 0; b < 4; ++b)
    {
        fillGuitarLike (buffer, rate, b * block);
        instance->processBlock (buffer, midi);
    }

    EXPECT_EQ (latencyAfterRestart (*instance, rate, block), 0);
}

TEST_F (HostedZ9300, StateRestoresIntoASecondInstance)
{
    auto first = load();
    ASSERT_NE (first, nullptr);
    startPlaying (*first, 48000.0, 512);

    const std::pair<const char*, float> changes[] = {
        { "Gain CH1", 0.7f }, { "Channel", 1.0f }, { "Reverb", 0.25f }, { "Cab Blend", 0.4f },
        { "Input EQ Band 3", 0.8f }, { "OD Attack", 3.0f / 7.0f }, { "Noise Band", 1.0f }, { "HQ", 1.0f },
    };

    for (const auto& [name, value] : changes)
    {
        auto* parameter = parameterNamed (*first, name);
        ASSERT_NE (parameter, nullptr) << name;
        parameter->setValueNotifyingHost (value);
    }

    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    first->processBlock (buffer, midi);

    juce::MemoryBlock state;
    first->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    auto second = load();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (state.getData(), (int) state.getSize());
    second->prepareToPlay (48000.0, 512);

    for (const auto& [name, value] : changes)
    {
        auto* parameter = parameterNamed (*second, name);
        ASSERT_NE (parameter, nullptr) << name;
        EXPECT_NEAR (parameter->getValue(), value, 1.0e-5f) << name;
    }

    const auto& a = first->getParameters();
    const auto& b = second->getParameters();

    for (int i = 0; i < 69; ++i)
        EXPECT_NEAR (a[i]->getValue(), b[i]->getValue(), 1.0e-5f) << a[i]->getName (64);

    second->processBlock (buffer, midi);
}

TEST_F (HostedZ9300, PlaysMonoInMonoOut)
{
    auto instance = load (44100.0, 256);
    ASSERT_NE (instance, nullptr);

    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add (juce::AudioChannelSet::mono());
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    ASSERT_TRUE (instance->setBusesLayout (mono));
    EXPECT_EQ (instance->getTotalNumInputChannels(), 1);
    EXPECT_EQ (instance->getTotalNumOutputChannels(), 1);

    startPlaying (*instance, 44100.0, 256);

    juce::AudioBuffer<float> buffer (1, 256);
    juce::MidiBuffer midi;
    double energy = 0.0;

    for (int b = 0; b < 100; ++b)
    {
        fillGuitarLike (buffer, 44100.0, b * 256);
        instance->processBlock (buffer, midi);

        for (int i = 0; i < 256; ++i)
        {
            ASSERT_TRUE (std::isfinite (buffer.getSample (0, i)));
            energy += (double) buffer.getSample (0, i) * buffer.getSample (0, i);
        }
    }

    EXPECT_GT (energy, 1.0e-3);
}
