// What a damaged project file and a careless host do to the built VST3 of
// every product, loaded through JUCE's VST3 hosting: a state chunk whose
// private-data trailer claims a size the chunk cannot hold is refused and the
// sound before it kept; a block longer than the host announced in
// setupProcessing comes out finite, the same as the announced blocks would.
#include <gtest/gtest.h>

#include "HostedPlugin.h"
#include "SKVst3Bundles.h"
#include "Vst3Component.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
    namespace vst = Steinberg::Vst;

    constexpr double rate = 48000.0;
    constexpr int announcedBlock = 512;

    // The wrapper ends its chunk with <private data><64-bit size>"JUCEPrivateData".
    constexpr char trailerMarker[] = "JUCEPrivateData";
    constexpr size_t markerBytes = sizeof (trailerMarker) - 1;

    // A trailer size as a damaged file holds it: one that leaves n bytes for
    // the plug-in's own state (wrapping past zero when n exceeds the chunk),
    // one n bytes larger than the chunk has room for, or the chunk's length.
    enum class Claim { leaves, exceedsBy, wholeChunk };

    struct TrailerCase
    {
        const char* name;
        Claim claim;
        juce::uint64 n;

        juce::uint64 sizeFor (juce::uint64 chunkBytes) const
        {
            const auto room = chunkBytes - markerBytes - 2 * sizeof (juce::uint64);

            switch (claim)
            {
                case Claim::leaves:     return room - n;
                case Claim::exceedsBy:  return room + n;
                case Claim::wholeChunk: break;
            }

            return chunkBytes;
        }
    };

    constexpr juce::uint64 megabyte = 1024 * 1024;

    constexpr TrailerCase trailerCases[] = {
        { "leaves 100 bytes",            Claim::leaves,     100 },
        { "leaves 3 MB",                 Claim::leaves,     3 * megabyte },
        { "leaves 64 MB",                Claim::leaves,     64 * megabyte },
        { "leaves 2^32 + 4096 bytes",    Claim::leaves,     (juce::uint64 (1) << 32) + 4096 },
        { "100 bytes too large",         Claim::exceedsBy,  100 },
        { "3 MB too large",              Claim::exceedsBy,  3 * megabyte },
        { "64 MB too large",             Claim::exceedsBy,  64 * megabyte },
        { "2^32 + 4096 bytes too large", Claim::exceedsBy,  (juce::uint64 (1) << 32) + 4096 },
        { "the whole chunk",             Claim::wholeChunk, 0 },
    };

    // JUCE's host keeps the component's chunk base64-encoded in the
    // "IComponent" child of its own state.
    juce::MemoryBlock componentChunkOf (const juce::MemoryBlock& hostState)
    {
        juce::MemoryBlock chunk;

        if (const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
            if (const auto* component = xml->getChildByName ("IComponent"))
                chunk.fromBase64Encoding (component->getAllSubText());

        return chunk;
    }

    juce::MemoryBlock withComponentChunk (const juce::MemoryBlock& hostState, const juce::MemoryBlock& chunk)
    {
        juce::MemoryBlock result;

        if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
        {
            if (auto* component = xml->getChildByName ("IComponent"))
            {
                component->deleteAllTextElements();
                component->addTextElement (chunk.toBase64Encoding());
                juce::AudioProcessor::copyXmlToBinary (*xml, result);
            }
        }

        return result;
    }

    juce::MemoryBlock hostStateOf (juce::AudioPluginInstance& instance)
    {
        juce::MemoryBlock state;
        instance.getStateInformation (state);
        return state;
    }

    bool endsWithTrailer (const juce::MemoryBlock& chunk)
    {
        return chunk.getSize() > markerBytes + 2 * sizeof (juce::uint64)
            && std::memcmp (static_cast<const char*> (chunk.getData()) + chunk.getSize() - markerBytes,
                            trailerMarker, markerBytes) == 0;
    }

    void writeTrailerSize (juce::MemoryBlock& chunk, juce::uint64 size)
    {
        const auto littleEndian = juce::ByteOrder::swapIfBigEndian (size);
        chunk.copyFrom (&littleEndian, (int) (chunk.getSize() - markerBytes - sizeof (juce::uint64)), sizeof (juce::uint64));
    }

    double rmsDifference (const std::vector<float>& a, const std::vector<float>& b)
    {
        double sum = 0.0;

        for (size_t i = 0; i < a.size(); ++i)
            sum += juce::square ((double) a[i] - (double) b[i]);

        return std::sqrt (sum / (double) juce::jmax ((size_t) 1, a.size()));
    }

    int channelsOf (const juce::AudioProcessor& p)
    {
        return juce::jmax (p.getTotalNumInputChannels(), p.getTotalNumOutputChannels());
    }

    // The plug-in's own IComponent and IAudioProcessor behind a hosted instance.
    struct Vst3Interfaces
    {
        explicit Vst3Interfaces (juce::AudioPluginInstance& instance)
            : component (sktest::vst3ComponentOf (instance))
        {
            if (component != nullptr)
                component->queryInterface (vst::IAudioProcessor::iid, (void**) &processor);
        }

        ~Vst3Interfaces()
        {
            if (processor != nullptr)
                processor->release();
        }

        // Restarts processing with the given largest block, as a host does.
        bool announce (int maxSamplesPerBlock)
        {
            processor->setProcessing (false);
            component->setActive (false);

            vst::ProcessSetup setup { vst::kRealtime, vst::kSample32, maxSamplesPerBlock, rate };
            const auto accepted = processor->setupProcessing (setup) == Steinberg::kResultTrue;

            component->setActive (true);
            processor->setProcessing (true);
            return accepted;
        }

        // One block of process() on the channels of `in`, written to `out`.
        Steinberg::tresult process (juce::AudioBuffer<float>& in, juce::AudioBuffer<float>& out, int start, int numSamples)
        {
            std::vector<float*> inputs, outputs;

            for (int ch = 0; ch < in.getNumChannels(); ++ch)
                inputs.push_back (in.getWritePointer (ch, start));

            for (int ch = 0; ch < out.getNumChannels(); ++ch)
                outputs.push_back (out.getWritePointer (ch, start));

            vst::AudioBusBuffers inBus, outBus;
            inBus.numChannels = (Steinberg::int32) inputs.size();
            inBus.channelBuffers32 = inputs.data();
            outBus.numChannels = (Steinberg::int32) outputs.size();
            outBus.channelBuffers32 = outputs.data();

            vst::ProcessData data;
            data.processMode = vst::kRealtime;
            data.symbolicSampleSize = vst::kSample32;
            data.numSamples = numSamples;
            data.numInputs = 1;
            data.numOutputs = 1;
            data.inputs = &inBus;
            data.outputs = &outBus;
            return processor->process (data);
        }

        vst::IComponent* const component;
        vst::IAudioProcessor* processor = nullptr;
    };

    class HostileHost : public sktest::HostedPlugin,
                        public ::testing::WithParamInterface<const char*>
    {
    protected:
        HostileHost() : HostedPlugin (GetParam()) {}

        // Two seconds of the guitar-like signal, in the announced blocks.
        static std::vector<float> render (juce::AudioPluginInstance& instance)
        {
            instance.prepareToPlay (rate, announcedBlock);

            juce::AudioBuffer<float> buffer (channelsOf (instance), announcedBlock);
            juce::MidiBuffer midi;
            std::vector<float> out;

            for (int b = 0; b < 2 * (int) rate / announcedBlock; ++b)
            {
                fillGuitarLike (buffer, rate, b * announcedBlock);
                instance.processBlock (buffer, midi);

                for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                    out.insert (out.end(), buffer.getReadPointer (ch), buffer.getReadPointer (ch) + announcedBlock);
            }

            return out;
        }

        // A state whose continuous parameters all sit a quarter away from
        // their defaults (switches keep theirs, so the product stays audible).
        std::unique_ptr<juce::AudioPluginInstance> loadMoved()
        {
            auto instance = load (rate, announcedBlock);

            if (instance == nullptr)
                return {};

            instance->prepareToPlay (rate, announcedBlock);

            for (auto* parameter : instance->getParameters())
            {
                if (parameter == instance->getBypassParameter() || parameter->isDiscrete() || parameter->isBoolean())
                    continue;

                const auto value = parameter->getValue();
                parameter->setValueNotifyingHost (value < 0.5f ? value + 0.25f : value - 0.25f);
            }

            juce::AudioBuffer<float> buffer (channelsOf (*instance), announcedBlock);
            juce::MidiBuffer midi;
            buffer.clear();
            instance->processBlock (buffer, midi);
            return instance;
        }
    };
}

TEST_P (HostileHost, AChunkWhoseTrailerDoesNotFitIsRefusedAndTheSoundKept)
{
    auto moved = loadMoved();
    ASSERT_NE (moved, nullptr);
    const auto previous = hostStateOf (*moved);

    // The damaged chunks carry the defaults: read, they would change the sound.
    auto defaults = load (rate, announcedBlock);
    ASSERT_NE (defaults, nullptr);
    const auto defaultState = hostStateOf (*defaults);
    const auto defaultChunk = componentChunkOf (defaultState);
    ASSERT_TRUE (endsWithTrailer (defaultChunk));
    ASSERT_NE (componentChunkOf (previous), defaultChunk);

    auto restored = load (rate, announcedBlock);
    ASSERT_NE (restored, nullptr);
    restored->setStateInformation (previous.getData(), (int) previous.getSize());
    const auto before = componentChunkOf (hostStateOf (*restored));

    for (const auto& row : trailerCases)
    {
        SCOPED_TRACE (row.name);
        auto damaged = defaultChunk;
        writeTrailerSize (damaged, row.sizeFor (damaged.getSize()));
        const auto hostState = withComponentChunk (defaultState, damaged);
        ASSERT_GT (hostState.getSize(), 0u);

        restored->setStateInformation (hostState.getData(), (int) hostState.getSize());
        EXPECT_EQ (componentChunkOf (hostStateOf (*restored)), before);
    }

    // The sound is the one of the state before, not the defaults'. Two
    // instances of a product whose modulators or grains do not yet restart
    // identically differ slightly, so "the same" is: far nearer the state
    // before than the defaults (bit for bit where renders repeat).
    auto reference = load (rate, announcedBlock);
    ASSERT_NE (reference, nullptr);
    reference->setStateInformation (previous.getData(), (int) previous.getSize());

    const auto expected = render (*reference);
    const auto defaultsApart = rmsDifference (render (*defaults), expected);
    ASSERT_GT (defaultsApart, 0.0);
    EXPECT_LE (rmsDifference (render (*restored), expected), 0.05 * defaultsApart);
}

TEST_P (HostileHost, BlocksLongerThanAnnouncedPlayAsTheAnnouncedOnes)
{
    // 4096 is eight announced blocks; 1000 leaves a shorter last slice.
    for (const auto longBlock : { 4096, 1000 })
    {
        SCOPED_TRACE (longBlock);
        auto careless = load (rate, announcedBlock);
        auto careful = load (rate, announcedBlock);
        ASSERT_NE (careless, nullptr);
        ASSERT_NE (careful, nullptr);
        careless->prepareToPlay (rate, announcedBlock);
        careful->prepareToPlay (rate, announcedBlock);

        Vst3Interfaces carelessHost (*careless), carefulHost (*careful);
        ASSERT_NE (carelessHost.processor, nullptr);
        ASSERT_NE (carefulHost.processor, nullptr);
        ASSERT_TRUE (carelessHost.announce (announcedBlock));
        ASSERT_TRUE (carefulHost.announce (announcedBlock));

        // The main buses as the host sees them (a mono input for some products).
        const auto channels = careless->getTotalNumOutputChannels();
        juce::AudioBuffer<float> input (careless->getTotalNumInputChannels(), longBlock);
        juce::AudioBuffer<float> carelessOut (channels, longBlock), carefulOut (channels, longBlock);
        bool finite = true;
        double energy = 0.0;

        for (int b = 0; b < 4; ++b)
        {
            SCOPED_TRACE (b);
            fillGuitarLike (input, rate, b * longBlock);
            carelessOut.clear();
            carefulOut.clear();

            EXPECT_EQ (carelessHost.process (input, carelessOut, 0, longBlock), Steinberg::kResultOk);

            for (int start = 0; start < longBlock; start += announcedBlock)
                EXPECT_EQ (carefulHost.process (input, carefulOut, start, juce::jmin (announcedBlock, longBlock - start)),
                           Steinberg::kResultOk);

            measure (carelessOut, channels, finite, energy);

            for (int ch = 0; ch < channels; ++ch)
                EXPECT_EQ (std::memcmp (carelessOut.getReadPointer (ch), carefulOut.getReadPointer (ch),
                                        sizeof (float) * (size_t) longBlock), 0) << "channel " << ch;
        }

        EXPECT_TRUE (finite);
        EXPECT_GT (energy, 0.0);
    }
}

INSTANTIATE_TEST_SUITE_P (EveryProduct, HostileHost, ::testing::ValuesIn (sktest::vst3Bundles),
                          [] (const ::testing::TestParamInfo<const char*>& bundle)
                          {
                              return juce::File (bundle.param).getFileNameWithoutExtension()
                                         .retainCharacters ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789")
                                         .toStdString();
                          });
