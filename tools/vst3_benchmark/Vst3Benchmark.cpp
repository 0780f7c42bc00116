// Real-time factor of a VST3 bundle of ours: seconds of audio processed per
// second of CPU, at 48 kHz stereo, HQ off and on, blocks of 64 and 512 samples,
// on a fixed guitar-like test signal. The plug-in is loaded the way a host
// loads it (JUCE's VST3 hosting).
//
//   sk_vst3_benchmark [--plugin=<path to .vst3 bundle>] [--state=<XML file>]
//                     [--rate=<Hz, 48000>] [--block=<samples>]
//                     [Google Benchmark flags]
//
// --rate runs every mode at that sample rate; --block measures that one block
// size instead of 64 and 512 (here and in the peer mode), so the fixed cost of
// a call shows as the ratio of two runs' real-time factors.
//
// --state hands the XML (a preset of ours, e.g. one naming impulse files) to
// the plug-in as its host state before playback starts, in the peer mode too.
//
// The "x_realtime" counter is the real-time factor.
//
//   sk_vst3_benchmark [--plugin=<bundle>] [--state=<XML file>] [--hq]
//                     [--block=<512>] --render=<WAV file>
//
// writes ours' output for the test signal (after a few blocks that let the
// settings arrive) as a 32-bit float WAV: two builds rendered this way can be
// compared sample by sample, unless the product seeds random modulation anew
// in each instance (Ulmaroom, Ombrelle); their seeded renders live in the
// stored-render tests.
//
// Against a peer (another VST3 bundle, or an LV2 plug-in given by its URI):
//
//   sk_vst3_benchmark [--plugin=<bundle>] --peer=<bundle or LV2 URI>
//                     [--seconds=<audio seconds per run, 30>] [--rounds=<5>]
//                     [--hq] [--state=<XML file>]
//
// runs ours (HQ off) and the peer (its defaults) back to back on the same
// signal, rate and block size, alternating for a few rounds, and prints both
// real-time factors (best round, CPU time of the processing thread) and
// their ratio.
#include <benchmark/benchmark.h>

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <iomanip>
#include <iostream>
#include <vector>

namespace
{
    double sampleRate = 48000.0;
    std::vector<int> blockSizes { 64, 512 };
    constexpr int numChannels = 2;

    juce::String bundlePath;
    std::unique_ptr<juce::XmlElement> hostState;
    juce::AudioPluginFormatManager* formatManager = nullptr;
    juce::PluginDescription description;

    // Four seconds of plucked notes: a few harmonics with a fast attack and an
    // exponential decay, a little pick noise, slightly different per channel.
    const juce::AudioBuffer<float>& testSignal()
    {
        static const juce::AudioBuffer<float> signal = []
        {
            const int length = (int) (4.0 * sampleRate);
            juce::AudioBuffer<float> b (numChannels, length);
            juce::Random random (1234);
            const double notes[] = { 82.41, 110.0, 146.83, 196.0, 246.94, 329.63, 110.0, 164.81 };
            const int noteLength = length / (int) std::size (notes);

            for (int i = 0; i < length; ++i)
            {
                const int note = i / noteLength;
                const double t = (double) (i - note * noteLength) / sampleRate;
                const double f = notes[note];
                const double envelope = std::exp (-2.5 * t) * std::min (1.0, t * 500.0);
                double v = 0.0;

                for (int h = 1; h <= 6; ++h)
                    v += std::sin (juce::MathConstants<double>::twoPi * f * h * t) / (h * h);

                const double pick = t < 0.005 ? (random.nextDouble() * 2.0 - 1.0) * 0.3 : 0.0;

                for (int ch = 0; ch < numChannels; ++ch)
                    b.setSample (ch, i, (float) (0.6 * envelope * v * (ch == 0 ? 1.0 : 0.97) + pick));
            }

            return b;
        }();

        return signal;
    }

    juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& p, const juce::String& name)
    {
        for (auto* parameter : p.getParameters())
            if (parameter->getName (256) == name)
                return parameter;

        return nullptr;
    }

    // The --state XML (our plug-in's chunk) inside the hosted VST3's own state format.
    void applyHostState (juce::AudioPluginInstance& instance)
    {
        if (hostState == nullptr)
            return;

        juce::MemoryBlock chunk, wrapped;
        juce::AudioProcessor::copyXmlToBinary (*hostState, chunk);
        juce::XmlElement vst3State ("VST3PluginState");
        vst3State.createNewChildElement ("IComponent")->addTextElement (chunk.toBase64Encoding());
        juce::AudioProcessor::copyXmlToBinary (vst3State, wrapped);
        instance.setStateInformation (wrapped.getData(), (int) wrapped.getSize());
    }

    void runPlugin (benchmark::State& state, bool hq, int blockSize)
    {
        juce::String error;
        auto instance = formatManager->createPluginInstance (description, sampleRate, blockSize, error);

        if (instance == nullptr)
        {
            state.SkipWithError (("cannot load the plug-in: " + error).toRawUTF8());
            return;
        }

        auto* hqParameter = findParameter (*instance, "HQ");

        if (hq && hqParameter == nullptr)
        {
            state.SkipWithError ("the plug-in has no HQ parameter");
            return;
        }

        applyHostState (*instance);
        instance->prepareToPlay (sampleRate, blockSize);

        juce::AudioBuffer<float> buffer (numChannels, blockSize);
        juce::MidiBuffer midi;
        const auto& signal = testSignal();
        int position = 0;

        auto nextBlock = [&]
        {
            if (position + blockSize > signal.getNumSamples())
                position = 0;

            for (int ch = 0; ch < numChannels; ++ch)
                buffer.copyFrom (ch, 0, signal, ch, position, blockSize);

            position += blockSize;
            instance->processBlock (buffer, midi);
        };

        // Let the plug-in take its settings (HQ reaches it with the next block).
        for (int i = 0; i < 4; ++i)
            nextBlock();

        if (hqParameter != nullptr)
        {
            hqParameter->setValueNotifyingHost (hq ? 1.0f : 0.0f);

            for (int i = 0; i < 4; ++i)
                nextBlock();
        }

        for (auto _ : state)
        {
            nextBlock();
            benchmark::DoNotOptimize (buffer.getReadPointer (0)[blockSize - 1]);
        }

        const auto audioSeconds = (double) state.iterations() * blockSize / sampleRate;
        state.counters["x_realtime"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);

        instance->releaseResources();
    }
}

namespace render
{
    int run (const juce::String& oursPath, const juce::File& target, bool hq, int blockSize)
    {
        juce::AudioPluginFormatManager manager;
        manager.addFormat (new juce::VST3PluginFormat());

        juce::OwnedArray<juce::PluginDescription> found;
        manager.getFormat (0)->findAllTypesForFile (found, oursPath);

        if (found.isEmpty())
        {
            std::cerr << "No VST3 plug-in found in " << oursPath << std::endl;
            return 1;
        }

        juce::String error;
        auto instance = manager.createPluginInstance (*found[0], sampleRate, blockSize, error);

        if (instance == nullptr)
        {
            std::cerr << "cannot load the plug-in: " << error << std::endl;
            return 1;
        }

        applyHostState (*instance);
        instance->prepareToPlay (sampleRate, blockSize);

        juce::AudioBuffer<float> buffer (numChannels, blockSize);
        juce::MidiBuffer midi;
        const auto& signal = testSignal();
        const int length = signal.getNumSamples();

        auto processFrom = [&] (int position)
        {
            for (int ch = 0; ch < numChannels; ++ch)
                buffer.copyFrom (ch, 0, signal, ch, position % (length - blockSize), blockSize);

            instance->processBlock (buffer, midi);
        };

        if (auto* hqParameter = findParameter (*instance, "HQ"))
            hqParameter->setValueNotifyingHost (hq ? 1.0f : 0.0f);

        for (int i = 0; i < 8; ++i)
            processFrom (i * blockSize);

        juce::AudioBuffer<float> output (numChannels, length - length % blockSize);

        for (int position = 0; position < output.getNumSamples(); position += blockSize)
        {
            processFrom (position);

            for (int ch = 0; ch < numChannels; ++ch)
                output.copyFrom (ch, position, buffer, ch, 0, blockSize);
        }

        instance->releaseResources();
        target.deleteFile();
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (target), sampleRate,
                                                                              (unsigned int) numChannels, 32, {}, 0));

        if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (output, 0, output.getNumSamples()))
        {
            std::cerr << "cannot write " << target.getFullPathName() << std::endl;
            return 1;
        }

        return 0;
    }
}

namespace peer
{
    double threadSeconds()
    {
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
    }

    // One loaded plug-in, fed the test signal block by block.
    struct Runner
    {
        std::unique_ptr<juce::AudioPluginInstance> instance;
        juce::AudioBuffer<float> buffer;
        juce::MidiBuffer midi;
        int blockSize = 0;
        int position = 0;
        double sumOfSquares = 0.0;
        juce::int64 samplesMeasured = 0;

        bool load (juce::AudioPluginFormatManager& manager, const juce::PluginDescription& d, int block, juce::String& error)
        {
            blockSize = block;
            instance = manager.createPluginInstance (d, sampleRate, blockSize, error);

            if (instance == nullptr)
                return false;

            // Stereo where the plug-in takes it; otherwise its own layout.
            auto layout = instance->getBusesLayout();
            if (! layout.inputBuses.isEmpty() && ! layout.outputBuses.isEmpty())
            {
                layout.inputBuses.getReference (0) = juce::AudioChannelSet::stereo();
                layout.outputBuses.getReference (0) = juce::AudioChannelSet::stereo();
                instance->setBusesLayout (layout);
            }

            instance->prepareToPlay (sampleRate, blockSize);
            const int channels = std::max ({ 1, instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels() });
            buffer.setSize (channels, blockSize);

            for (int i = 0; i < 8; ++i)     // settles parameters and smoothing
                processBlock();

            return true;
        }

        void processBlock()
        {
            const auto& signal = testSignal();

            if (position + blockSize > signal.getNumSamples())
                position = 0;

            buffer.clear();
            for (int ch = 0; ch < std::min (buffer.getNumChannels(), instance->getTotalNumInputChannels()); ++ch)
                buffer.copyFrom (ch, 0, signal, ch % numChannels, position, blockSize);

            position += blockSize;
            instance->processBlock (buffer, midi);
        }

        // Real-time factor of one run over the given seconds of audio.
        double run (double audioSeconds)
        {
            const int blocks = std::max (1, (int) (audioSeconds * sampleRate / blockSize));
            const auto start = threadSeconds();

            for (int i = 0; i < blocks; ++i)
                processBlock();

            benchmark::DoNotOptimize (buffer.getReadPointer (0)[blockSize - 1]);
            const auto cpu = threadSeconds() - start;
            return (double) blocks * blockSize / sampleRate / std::max (cpu, 1.0e-9);
        }

        // Output level over a few seconds, outside the timed runs: shows that
        // the plug-in really produced sound.
        double outputLevelDb()
        {
            sumOfSquares = 0.0;
            samplesMeasured = 0;

            for (int i = 0; i < (int) (2.0 * sampleRate) / blockSize; ++i)
            {
                processBlock();

                for (int ch = 0; ch < instance->getTotalNumOutputChannels(); ++ch)
                {
                    const auto* out = buffer.getReadPointer (ch);
                    for (int n = 0; n < blockSize; ++n)
                        sumOfSquares += (double) out[n] * out[n];
                    samplesMeasured += blockSize;
                }
            }

            return samplesMeasured > 0 ? juce::Decibels::gainToDecibels (std::sqrt (sumOfSquares / (double) samplesMeasured), -200.0)
                                       : -200.0;
        }
    };

    bool describe (juce::AudioPluginFormatManager& manager, const juce::String& identifier, juce::PluginDescription& out)
    {
        for (auto* format : manager.getFormats())
        {
            if (! format->fileMightContainThisPluginType (identifier))
                continue;

            juce::OwnedArray<juce::PluginDescription> found;
            format->findAllTypesForFile (found, identifier);

            if (! found.isEmpty())
            {
                out = *found[0];
                return true;
            }
        }

        return false;
    }

    int compare (const juce::String& oursPath, const juce::String& peerId, double seconds, int rounds, bool hqOn)
    {
        juce::AudioPluginFormatManager manager;
        manager.addFormat (new juce::VST3PluginFormat());

        const bool peerIsVst3 = juce::File::isAbsolutePath (peerId) || peerId.endsWithIgnoreCase (".vst3");

        if (! peerIsVst3)
            manager.addFormat (new juce::LV2PluginFormat());

        juce::PluginDescription oursDescription, peerDescription;

        if (! describe (manager, oursPath, oursDescription))
        {
            std::cerr << "No VST3 plug-in found in " << oursPath << std::endl;
            return 1;
        }

        if (! describe (manager, peerIsVst3 ? juce::File::getCurrentWorkingDirectory().getChildFile (peerId).getFullPathName() : peerId,
                        peerDescription))
        {
            std::cerr << "No peer plug-in found for " << peerId << " (a VST3 bundle or an installed LV2 plug-in's URI)" << std::endl;
            return 1;
        }

        std::cout << std::fixed << std::setprecision (1)
                  << "ours: " << oursDescription.name << " (" << oursDescription.pluginFormatName << (hqOn ? ", HQ on" : ", HQ off")
                  << (hostState != nullptr ? ", the given state)\n" : ")\n")
                  << "peer: " << peerDescription.name << " (" << peerDescription.pluginFormatName << ", "
                  << peerDescription.fileOrIdentifier << ", default settings)\n"
                  << "signal: plucked notes, " << sampleRate << " Hz, stereo; " << seconds
                  << " s of audio per run, " << rounds << " alternating rounds; real-time factor of the best round"
                  << " (audio seconds per CPU second)\n\n";

        std::cout << std::left << std::setw (8) << "block" << std::right << std::setw (14) << "ours x_rt"
                  << std::setw (14) << "peer x_rt" << std::setw (16) << "ours / peer"
                  << std::setw (18) << "ours out dBFS" << std::setw (18) << "peer out dBFS" << "\n";

        for (const int block : blockSizes)
        {
            Runner ours, other;
            juce::String error;

            if (! ours.load (manager, oursDescription, block, error))
            {
                std::cerr << "cannot load " << oursPath << ": " << error << std::endl;
                return 1;
            }

            if (! other.load (manager, peerDescription, block, error))
            {
                std::cerr << "cannot load " << peerId << ": " << error << std::endl;
                return 1;
            }

            if (hostState != nullptr)
            {
                applyHostState (*ours.instance);

                for (int i = 0; i < 4; ++i)
                    ours.processBlock();
            }

            if (auto* hq = findParameter (*ours.instance, "HQ"))
            {
                hq->setValueNotifyingHost (hqOn ? 1.0f : 0.0f);
                for (int i = 0; i < 4; ++i)
                    ours.processBlock();
            }

            double bestOurs = 0.0, bestPeer = 0.0;

            for (int r = 0; r < rounds; ++r)
            {
                bestOurs = std::max (bestOurs, ours.run (seconds));
                bestPeer = std::max (bestPeer, other.run (seconds));
            }

            const auto oursLevel = ours.outputLevelDb();
            const auto peerLevel = other.outputLevelDb();

            std::cout << std::left << std::setw (8) << block << std::right << std::setw (14) << bestOurs
                      << std::setw (14) << bestPeer << std::setw (16) << std::setprecision (2) << bestOurs / bestPeer
                      << std::setprecision (1) << std::setw (18) << oursLevel << std::setw (18) << peerLevel << std::endl;

            ours.instance->releaseResources();
            other.instance->releaseResources();
        }

        return 0;
    }
}

int main (int argc, char** argv)
{
    bundlePath = SK_DEFAULT_VST3_BUNDLE;
    std::vector<char*> remaining;
    juce::String peerId;
    double seconds = 30.0;
    int rounds = 5;
    bool hqOn = false;
    juce::String renderPath;
    int renderBlock = 512;

    for (int i = 0; i < argc; ++i)
    {
        if (std::strncmp (argv[i], "--plugin=", 9) == 0)
            bundlePath = argv[i] + 9;
        else if (std::strncmp (argv[i], "--peer=", 7) == 0)
            peerId = juce::String::fromUTF8 (argv[i] + 7);
        else if (std::strncmp (argv[i], "--seconds=", 10) == 0)
            seconds = juce::jlimit (0.1, 600.0, juce::String (argv[i] + 10).getDoubleValue());
        else if (std::strncmp (argv[i], "--rounds=", 9) == 0)
            rounds = juce::jlimit (1, 100, juce::String (argv[i] + 9).getIntValue());
        else if (std::strcmp (argv[i], "--hq") == 0)
            hqOn = true;
        else if (std::strncmp (argv[i], "--render=", 9) == 0)
            renderPath = juce::String::fromUTF8 (argv[i] + 9);
        else if (std::strncmp (argv[i], "--block=", 8) == 0)
        {
            renderBlock = juce::jlimit (1, 8192, juce::String (argv[i] + 8).getIntValue());
            blockSizes = { renderBlock };
        }
        else if (std::strncmp (argv[i], "--rate=", 7) == 0)
            sampleRate = juce::jlimit (8000.0, 384000.0, juce::String (argv[i] + 7).getDoubleValue());
        else if (std::strncmp (argv[i], "--state=", 8) == 0)
        {
            hostState = juce::parseXML (juce::File (argv[i] + 8));

            if (hostState == nullptr)
            {
                std::cerr << "Cannot read the state " << (argv[i] + 8) << std::endl;
                return 1;
            }
        }
        else
            remaining.push_back (argv[i]);
    }

    if (renderPath.isNotEmpty())
    {
        juce::ScopedJuceInitialiser_GUI juce;
        const auto result = render::run (bundlePath, juce::File::getCurrentWorkingDirectory().getChildFile (renderPath), hqOn, renderBlock);
        hostState.reset();
        return result;
    }

    if (peerId.isNotEmpty())
    {
        juce::ScopedJuceInitialiser_GUI juce;
        return peer::compare (bundlePath, peerId, seconds, rounds, hqOn);
    }

    int remainingCount = (int) remaining.size();
    benchmark::Initialize (&remainingCount, remaining.data());

    juce::ScopedJuceInitialiser_GUI juce;
    juce::AudioPluginFormatManager manager;
    manager.addFormat (new juce::VST3PluginFormat());
    formatManager = &manager;

    juce::OwnedArray<juce::PluginDescription> found;
    manager.getFormat (0)->findAllTypesForFile (found, bundlePath);

    if (found.isEmpty())
    {
        std::cerr << "No VST3 plug-in found in " << bundlePath << std::endl;
        return 1;
    }

    description = *found[0];

    for (const bool hq : { false, true })
        for (const int block : blockSizes)
        {
            const auto name = description.name + (hq ? "/HQ on" : "/HQ off") + "/block " + juce::String (block);
            benchmark::RegisterBenchmark (name.toRawUTF8(), [hq, block] (benchmark::State& s) { runPlugin (s, hq, block); })
                ->MinTime (2.0)
                ->Unit (benchmark::kMicrosecond);
        }

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    hostState.reset();
    return 0;
}
