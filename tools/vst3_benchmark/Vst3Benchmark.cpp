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
//
// The audio-thread cost of changes (48 kHz stereo unless --rate, blocks of 64
// unless --block):
//
//   sk_vst3_benchmark [--plugin=<bundle>] --switch-cost [--seconds=<5>]
//                     [--rounds=<5>] [--block=<64>] [--hq] [--state=<XML file>]
//
// prints the mean CPU time of a block (processing thread, best of the
// alternating rounds) when nothing moves, with HQ off and on; when HQ is
// toggled every block; with every parameter but HQ and bypass held at random
// values; and when those are randomised anew every block (--hq keeps HQ on
// there). The difference to the steady blocks is the cost of one HQ switch,
// or of a block in which every parameter moves, in ms and as a share of the
// block's duration.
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

namespace switchcost
{
    using peer::Runner;
    using peer::threadSeconds;

    // Mean CPU seconds of the blocks measured by one run.
    struct Run
    {
        double seconds = 0.0;
        int blocks = 0;

        double mean() const { return blocks > 0 ? seconds / blocks : 0.0; }
    };

    double timedBlock (Runner& runner)
    {
        const auto start = threadSeconds();
        runner.processBlock();
        return threadSeconds() - start;
    }

    void setHq (Runner& runner, bool on)
    {
        if (auto* hq = findParameter (*runner.instance, "HQ"))
            hq->setValueNotifyingHost (on ? 1.0f : 0.0f);
    }

    // Every parameter a user or host moves: all but HQ (measured on its own) and bypass.
    juce::Array<juce::AudioProcessorParameter*> movingParameters (juce::AudioPluginInstance& instance)
    {
        juce::Array<juce::AudioProcessorParameter*> result;

        for (auto* p : instance.getParameters())
            if (p != instance.getBypassParameter() && p->getName (256) != "HQ")
                result.add (p);

        return result;
    }

    void randomise (const juce::Array<juce::AudioProcessorParameter*>& parameters, juce::Random& random)
    {
        for (auto* p : parameters)
            p->setValueNotifyingHost (random.nextFloat());
    }

    Run steady (Runner& runner, bool hq, int blocks)
    {
        setHq (runner, hq);

        for (int i = 0; i < 16; ++i)
            runner.processBlock();

        Run r;
        for (int i = 0; i < blocks; ++i)
            r.seconds += timedBlock (runner);

        r.blocks = blocks;
        return r;
    }

    Run toggled (Runner& runner, int blocks)
    {
        Run r;
        bool hq = false;

        for (int i = 0; i < blocks; ++i)
        {
            hq = ! hq;
            setHq (runner, hq);
            r.seconds += timedBlock (runner);
        }

        r.blocks = blocks;
        setHq (runner, false);
        return r;
    }

    // Random settings, each held long enough for smoothing and fades to end
    // before the blocks are timed: what the moving run costs when nothing moves.
    Run held (Runner& runner, const juce::Array<juce::AudioProcessorParameter*>& parameters, bool hq, int blocks, juce::int64 seed)
    {
        juce::Random random (seed);
        const int settle = (int) (0.25 * sampleRate) / runner.blockSize + 1;
        const int timedPerSetting = 64;
        setHq (runner, hq);
        Run r;

        while (r.blocks < blocks)
        {
            randomise (parameters, random);

            for (int i = 0; i < settle; ++i)
                runner.processBlock();

            for (int i = 0; i < timedPerSetting && r.blocks < blocks; ++i, ++r.blocks)
                r.seconds += timedBlock (runner);
        }

        return r;
    }

    Run moving (Runner& runner, const juce::Array<juce::AudioProcessorParameter*>& parameters, bool hq, int blocks, juce::int64 seed)
    {
        juce::Random random (seed);
        setHq (runner, hq);
        Run r;

        for (; r.blocks < blocks; ++r.blocks)
        {
            randomise (parameters, random);
            r.seconds += timedBlock (runner);
        }

        return r;
    }

    int run (const juce::String& oursPath, double audioSeconds, int rounds, int blockSize, bool hqOn)
    {
        juce::AudioPluginFormatManager manager;
        manager.addFormat (new juce::VST3PluginFormat());
        juce::PluginDescription d;

        if (! peer::describe (manager, oursPath, d))
        {
            std::cerr << "No VST3 plug-in found in " << oursPath << std::endl;
            return 1;
        }

        Runner runner;
        juce::String error;

        if (! runner.load (manager, d, blockSize, error))
        {
            std::cerr << "cannot load " << oursPath << ": " << error << std::endl;
            return 1;
        }

        applyHostState (*runner.instance);

        if (findParameter (*runner.instance, "HQ") == nullptr)
        {
            std::cerr << d.name << " has no HQ parameter" << std::endl;
            return 1;
        }

        for (int i = 0; i < 4; ++i)
            runner.processBlock();

        // The steady runs use these settings (the defaults, or the given state's).
        const auto parameters = movingParameters (*runner.instance);
        std::vector<float> settings;

        for (auto* p : parameters)
            settings.push_back (p->getValue());

        auto restoreSettings = [&]
        {
            for (size_t i = 0; i < settings.size(); ++i)
                parameters[(int) i]->setValueNotifyingHost (settings[i]);
        };

        const int blocks = std::max (1, (int) (audioSeconds * sampleRate / blockSize));
        Run best[5];

        auto keepBest = [] (Run& b, const Run& r)
        {
            if (b.blocks == 0 || r.mean() < b.mean())
                b = r;
        };

        // The same random settings in every round, held and moving alike.
        for (int r = 0; r < rounds; ++r)
        {
            restoreSettings();
            keepBest (best[0], steady (runner, false, blocks));
            keepBest (best[1], steady (runner, true, blocks));
            keepBest (best[2], toggled (runner, blocks));
            keepBest (best[3], held (runner, parameters, hqOn, blocks, 5678));
            keepBest (best[4], moving (runner, parameters, hqOn, blocks, 5678));
        }

        runner.instance->releaseResources();

        const double blockMs = 1000.0 * blockSize / sampleRate;
        auto ms = [] (const Run& r) { return 1000.0 * r.mean(); };
        auto line = [&] (const char* what, const Run& r)
        {
            std::cout << std::left << std::setw (44) << what << std::right << std::setw (10) << std::setprecision (4) << ms (r)
                      << std::setw (12) << std::setprecision (2) << blockMs / std::max (ms (r), 1.0e-9) << "\n";
        };
        auto extra = [&] (const char* what, double cost)
        {
            std::cout << std::left << std::setw (44) << what << std::right << std::setw (10) << std::setprecision (4) << cost
                      << std::setw (11) << std::setprecision (1) << 100.0 * cost / blockMs << "%\n";
        };

        std::cout << std::fixed << d.name << ", " << (int) sampleRate << " Hz stereo, blocks of " << blockSize << " ("
                  << std::setprecision (3) << blockMs << " ms)" << (hostState != nullptr ? ", the given state" : "")
                  << "; " << audioSeconds << " s of audio per run, best of " << rounds << " rounds; "
                  << parameters.size() << " parameters move\n\n"
                  << std::left << std::setw (44) << "block" << std::right << std::setw (10) << "ms" << std::setw (12) << "x_rt" << "\n";

        line ("steady, HQ off", best[0]);
        line ("steady, HQ on", best[1]);
        line ("HQ toggled every block", best[2]);
        line (hqOn ? "random settings held, HQ on" : "random settings held, HQ off", best[3]);
        line (hqOn ? "every parameter moves each block, HQ on" : "every parameter moves each block, HQ off", best[4]);

        std::cout << "\n" << std::left << std::setw (44) << "cost above the steady block" << std::right << std::setw (10) << "ms"
                  << std::setw (12) << "of block" << "\n";
        extra ("one HQ switch", ms (best[2]) - 0.5 * (ms (best[0]) + ms (best[1])));
        extra ("a block in which every parameter moves", ms (best[4]) - ms (best[3]));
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
    bool blockGiven = false;
    bool secondsGiven = false;
    bool switchCost = false;

    for (int i = 0; i < argc; ++i)
    {
        if (std::strncmp (argv[i], "--plugin=", 9) == 0)
            bundlePath = argv[i] + 9;
        else if (std::strncmp (argv[i], "--peer=", 7) == 0)
            peerId = juce::String::fromUTF8 (argv[i] + 7);
        else if (std::strncmp (argv[i], "--seconds=", 10) == 0)
        {
            seconds = juce::jlimit (0.1, 600.0, juce::String (argv[i] + 10).getDoubleValue());
            secondsGiven = true;
        }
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
            blockGiven = true;
        }
        else if (std::strncmp (argv[i], "--rate=", 7) == 0)
            sampleRate = juce::jlimit (8000.0, 384000.0, juce::String (argv[i] + 7).getDoubleValue());
        else if (std::strcmp (argv[i], "--switch-cost") == 0)
            switchCost = true;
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

    if (switchCost)
    {
        juce::ScopedJuceInitialiser_GUI juce;
        const auto result = switchcost::run (bundlePath, secondsGiven ? seconds : 5.0, rounds, blockGiven ? renderBlock : 64, hqOn);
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
