// What a host hears from the built "Brontel Z9300.vst3" while nobody touches
// it, and whether a value the host sets before the first block is the one that
// plays. The plug-in is loaded through JUCE's VST3 hosting; for the blocks whose
// reports are counted, its IAudioProcessor is called directly, so that every
// parameter change it reports from process() is seen.
#include <gtest/gtest.h>

#include "HostedPlugin.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>

#include "MessagePump.h"
#include "Vst3Component.h"

#include <atomic>
#include <cmath>
#include <vector>

namespace
{
    namespace vst = Steinberg::Vst;
    using Steinberg::int32;
    using Steinberg::tresult;

    // Accepts the points of one reported parameter.
    class ReportedQueue : public vst::IParamValueQueue
    {
    public:
        tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** obj) override  { *obj = nullptr; return Steinberg::kNoInterface; }
        Steinberg::uint32 PLUGIN_API addRef() override                                   { return 1; }
        Steinberg::uint32 PLUGIN_API release() override                                  { return 1; }
        vst::ParamID PLUGIN_API getParameterId() override                                { return id; }
        int32 PLUGIN_API getPointCount() override                                        { return 0; }
        tresult PLUGIN_API getPoint (int32, int32&, vst::ParamValue&) override           { return Steinberg::kResultFalse; }
        tresult PLUGIN_API addPoint (int32, vst::ParamValue, int32& index) override      { index = 0; return Steinberg::kResultOk; }

        vst::ParamID id = 0;
    };

    // The output parameter changes of process(): every parameter the plug-in
    // reports there is an edit the host records.
    class ReportedChanges : public vst::IParameterChanges
    {
    public:
        tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** obj) override  { *obj = nullptr; return Steinberg::kNoInterface; }
        Steinberg::uint32 PLUGIN_API addRef() override                                   { return 1; }
        Steinberg::uint32 PLUGIN_API release() override                                  { return 1; }
        int32 PLUGIN_API getParameterCount() override                                    { return 0; }
        vst::IParamValueQueue* PLUGIN_API getParameterData (int32) override              { return nullptr; }

        vst::IParamValueQueue* PLUGIN_API addParameterData (const vst::ParamID& id, int32& index) override
        {
            ++count;
            index = 0;
            queue.id = id;
            return &queue;
        }

        int count = 0;
        ReportedQueue queue;
    };

    // Calls the plug-in's own process() on a prepared instance.
    class DirectProcess
    {
    public:
        explicit DirectProcess (juce::AudioPluginInstance& instance)
        {
            if (auto* component = sktest::vst3ComponentOf (instance))
                component->queryInterface (vst::IAudioProcessor::iid, (void**) &processor);
        }

        ~DirectProcess()
        {
            if (processor != nullptr)
                processor->release();
        }

        bool isValid() const noexcept  { return processor != nullptr; }

        // Processes the buffer in place; returns the number of reported edits.
        int process (juce::AudioBuffer<float>& buffer)
        {
            juce::AudioBuffer<float> output (buffer.getNumChannels(), buffer.getNumSamples());
            output.clear();

            vst::AudioBusBuffers in, out;
            in.numChannels = out.numChannels = buffer.getNumChannels();
            in.channelBuffers32 = const_cast<float**> (buffer.getArrayOfWritePointers());
            out.channelBuffers32 = const_cast<float**> (output.getArrayOfWritePointers());

            ReportedChanges reported;
            vst::ProcessData data;
            data.processMode = vst::kRealtime;
            data.symbolicSampleSize = vst::kSample32;
            data.numSamples = buffer.getNumSamples();
            data.numInputs = 1;
            data.numOutputs = 1;
            data.inputs = &in;
            data.outputs = &out;
            data.outputParameterChanges = &reported;

            EXPECT_EQ (processor->process (data), Steinberg::kResultOk);
            buffer.makeCopyOf (output, true);
            return reported.count;
        }

    private:
        vst::IAudioProcessor* processor = nullptr;
    };

    // The edits and gestures reaching the host through its component handler.
    struct HostEditCounter : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override              { ++edits; }
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override          { ++edits; }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override            { ++edits; }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override             {}

        std::atomic<int> edits { 0 };
    };

    struct Setting
    {
        double rate;
        bool mono;
        juce::String describe() const   { return juce::String (rate) + " Hz, " + (mono ? "mono" : "stereo"); }
    };

    const Setting settings[] = { { 44100.0, false }, { 44100.0, true }, { 48000.0, false }, { 48000.0, true } };

    constexpr int blockSize = 512;

    class HostedZ9300Values : public sktest::HostedPlugin
    {
    protected:
        HostedZ9300Values() : HostedPlugin (SK_Z9300_VST3_BUNDLE) {}

        void TearDown() override
        {
            presetsFolder().deleteRecursively();
            sktest::pumpFor (50);
        }

        static juce::File presetsFolder()
        {
            return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
                       .getChildFile ("Sonderik/Presets/Brontel Z9300");
        }

        std::unique_ptr<juce::AudioPluginInstance> load (const Setting& s)
        {
            auto instance = HostedPlugin::load (s.rate, blockSize);

            if (instance != nullptr && s.mono)
            {
                EXPECT_TRUE (instance->setBusesLayout (layoutOf (juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono())));
            }

            return instance;
        }

        // Plays ten blocks through the plug-in's own process(); returns the
        // edits it reported there (-1: no direct access).
        static int reportsFromTenBlocks (juce::AudioPluginInstance& instance, const Setting& s)
        {
            DirectProcess direct (instance);
            EXPECT_TRUE (direct.isValid());

            if (! direct.isValid())
                return -1;

            juce::AudioBuffer<float> buffer (s.mono ? 1 : 2, blockSize);
            int reported = 0;

            for (int b = 0; b < 10; ++b)
            {
                fillGuitarLike (buffer, s.rate, b * blockSize);
                reported += direct.process (buffer);
            }

            return reported;
        }

        // From the fifth block on the start-up gain fades have ended: Power 0
        // is then exactly a tenth of the input, inverted.
        static void expectPowerOffSound (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output)
        {
            for (int ch = 0; ch < input.getNumChannels(); ++ch)
                for (int i = 0; i < input.getNumSamples(); ++i)
                    ASSERT_NEAR (output.getSample (ch, i), -0.1f * input.getSample (ch, i), 1.0e-6f)
                        << "channel " << ch << " sample " << i;
        }
    };
}

// A plug-in left alone reports nothing: not while it loads, not from
// prepareToPlay, not from its first blocks.
TEST_F (HostedZ9300Values, NoEditReachesTheHostFromLoadPrepareAndTenBlocks)
{
    for (const auto& s : settings)
    {
        SCOPED_TRACE (s.describe());
        auto instance = load (s);
        ASSERT_NE (instance, nullptr);

        HostEditCounter host;
        instance->addListener (&host);
        sktest::pumpFor (100);

        instance->prepareToPlay (s.rate, blockSize);
        sktest::pumpFor (100);

        const auto reported = reportsFromTenBlocks (*instance, s);

        sktest::pumpFor (200);
        instance->removeListener (&host);

        EXPECT_EQ (reported, 0);
        EXPECT_EQ (host.edits.load(), 0);
        instance->releaseResources();
    }
}

// A host puts a project's first values between prepareToPlay and the first
// block; they play from the first block on and stay.
TEST_F (HostedZ9300Values, AValueSetBeforeTheFirstBlockIsTheOneThatPlays)
{
    for (const auto& s : settings)
    {
        SCOPED_TRACE (s.describe());
        const int channels = s.mono ? 1 : 2;

        // Reference: the same value, already set when the plug-in is prepared.
        auto reference = load (s);
        auto instance = load (s);
        ASSERT_TRUE (reference != nullptr && instance != nullptr);

        parameterNamed (*reference, "Power")->setValueNotifyingHost (0.0f);
        reference->prepareToPlay (s.rate, blockSize);

        instance->prepareToPlay (s.rate, blockSize);
        parameterNamed (*instance, "Power")->setValueNotifyingHost (0.0f);

        juce::AudioBuffer<float> input (channels, blockSize), played (channels, blockSize), expected (channels, blockSize);
        juce::MidiBuffer midi;

        for (int b = 0; b < 20; ++b)
        {
            SCOPED_TRACE ("block " + juce::String (b));
            fillGuitarLike (input, s.rate, b * blockSize);
            played.makeCopyOf (input);
            expected.makeCopyOf (input);
            instance->processBlock (played, midi);
            reference->processBlock (expected, midi);

            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    ASSERT_EQ (played.getSample (ch, i), expected.getSample (ch, i)) << "channel " << ch << " sample " << i;

            if (b >= 4)
                expectPowerOffSound (input, played);

            // Whatever the plug-in reports travels through the message threads.
            sktest::pumpFor (b < 3 ? 30 : 0);
        }

        EXPECT_EQ (parameterNamed (*instance, "Power")->getValue(), 0.0f);
    }
}

// HQ set the same way brings its latency to the host once the message thread
// has run; switched off again, the latency goes back to 0.
TEST_F (HostedZ9300Values, HqSetBeforeTheFirstBlockReportsItsLatency)
{
    juce::dsp::Oversampling<float> oversampler (2, 1, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, false, false);
    oversampler.initProcessing ((size_t) blockSize);
    const auto expectedLatency = juce::roundToInt (oversampler.getLatencyInSamples());
    ASSERT_GT (expectedLatency, 0);

    for (const auto& s : settings)
    {
        SCOPED_TRACE (s.describe());
        auto instance = load (s);
        ASSERT_NE (instance, nullptr);

        instance->prepareToPlay (s.rate, blockSize);
        auto* hq = parameterNamed (*instance, "HQ");
        hq->setValueNotifyingHost (1.0f);

        juce::AudioBuffer<float> buffer (s.mono ? 1 : 2, blockSize);
        juce::MidiBuffer midi;
        int block = 0;

        const auto playUntil = [&] (int latency)
        {
            return sktest::pumpUntil ([&]
            {
                fillGuitarLike (buffer, s.rate, block++ * blockSize);
                instance->processBlock (buffer, midi);
                return instance->getLatencySamples() == latency;
            }, 3000);
        };

        EXPECT_TRUE (playUntil (expectedLatency)) << instance->getLatencySamples();
        EXPECT_EQ (hq->getValue(), 1.0f);

        hq->setValueNotifyingHost (0.0f);
        EXPECT_TRUE (playUntil (0)) << instance->getLatencySamples();
        instance->releaseResources();
    }
}

// A restored project: its state, then prepareToPlay and ten blocks. The host
// hears nothing back, and the loaded state is what sounds.
TEST_F (HostedZ9300Values, AStateLoadedBeforePrepareTellsTheHostNothingAndPlays)
{
    const std::pair<const char*, float> stored[] = {
        { "Power", 0.0f }, { "Gain CH1", 0.7f }, { "Reverb", 0.25f }, { "Input EQ Band 3", 0.8f }, { "Noise Band", 1.0f },
    };

    for (const auto& s : settings)
    {
        SCOPED_TRACE (s.describe());
        juce::MemoryBlock state;

        {
            auto first = load (s);
            ASSERT_NE (first, nullptr);

            for (const auto& [name, value] : stored)
                parameterNamed (*first, name)->setValueNotifyingHost (value);

            first->getStateInformation (state);
        }

        auto instance = load (s);
        ASSERT_NE (instance, nullptr);

        // JUCE's host re-reads every value after a state load and tells its
        // own listeners; only what comes after that is counted.
        instance->setStateInformation (state.getData(), (int) state.getSize());
        sktest::pumpFor (100);

        HostEditCounter host;
        instance->addListener (&host);
        instance->prepareToPlay (s.rate, blockSize);
        sktest::pumpFor (100);

        DirectProcess direct (*instance);
        ASSERT_TRUE (direct.isValid());
        juce::AudioBuffer<float> buffer (s.mono ? 1 : 2, blockSize), input;
        int reported = 0;

        for (int b = 0; b < 10; ++b)
        {
            fillGuitarLike (buffer, s.rate, b * blockSize);
            input.makeCopyOf (buffer);
            reported += direct.process (buffer);

            if (b >= 4)
                expectPowerOffSound (input, buffer);
        }

        sktest::pumpFor (200);
        instance->removeListener (&host);

        EXPECT_EQ (reported, 0);
        EXPECT_EQ (host.edits.load(), 0);

        for (const auto& [name, value] : stored)
            EXPECT_NEAR (parameterNamed (*instance, name)->getValue(), value, 1.0e-6f) << name;
    }
}

// "00 - INIT" applied at construction differs from the defaults: the host shows
// its values once the message thread has run, and hears no edit.
TEST_F (HostedZ9300Values, TheInitPresetsValuesReachTheHostWithoutAnEdit)
{
    const std::pair<const char*, float> preset[] = {
        { "Gain CH1", 0.42f }, { "Reverb", 0.3f }, { "Master Vol", 0.8f }, { "Noise Band", 0.0f },
    };

    juce::XmlElement element ("Z9300_Preset");
    element.setAttribute ("presetName", "00 - INIT");
    element.setAttribute ("majorVersion", 1);
    element.setAttribute ("minorVersion", 3);
    element.setAttribute ("revisionVersion", 0);

    for (const auto& [name, value] : preset)
        element.setAttribute (juce::String (name).removeCharacters (" "), (double) value);

    const auto file = presetsFolder().getChildFile ("Factory/00 - INIT.skp");
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (element.writeTo (file));

    for (const auto& s : settings)
    {
        SCOPED_TRACE (s.describe());
        auto instance = load (s);
        ASSERT_NE (instance, nullptr);
        HostEditCounter host;
        instance->addListener (&host);

        const auto showsPreset = [&]
        {
            for (const auto& [name, value] : preset)
                if (std::abs (parameterNamed (*instance, name)->getValue() - value) > 1.0e-6f)
                    return false;

            return true;
        };

        EXPECT_TRUE (sktest::pumpUntil (showsPreset, 2000));

        instance->prepareToPlay (s.rate, blockSize);
        const auto reported = reportsFromTenBlocks (*instance, s);

        sktest::pumpFor (200);
        instance->removeListener (&host);

        EXPECT_TRUE (showsPreset());
        EXPECT_EQ (reported, 0);
        EXPECT_EQ (host.edits.load(), 0);
    }
}
