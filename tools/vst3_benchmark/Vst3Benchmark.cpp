// Real-time factor of a VST3 bundle of ours: seconds of audio processed per
// second of CPU, at 48 kHz stereo, HQ off and on, blocks of 64 and 512 samples,
// on a fixed guitar-like test signal. The plug-in is loaded the way a host
// loads it (JUCE's VST3 hosting).
//
//   sk_vst3_benchmark [--plugin=<path to .vst3 bundle>] [--state=<XML file>]
//                     [Google Benchmark flags]
//
// --state hands the XML (a preset of ours, e.g. one naming impulse files) to
// the plug-in as its host state before playback starts.
//
// The "x_realtime" counter is the real-time factor.
#include <benchmark/benchmark.h>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <cmath>
#include <cstring>
#include <iostream>
#include <vector>

namespace
{
    constexpr double sampleRate = 48000.0;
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

        if (hostState != nullptr)
        {
            // Our plug-in's chunk, inside the hosted VST3's own state format.
            juce::MemoryBlock chunk, wrapped;
            juce::AudioProcessor::copyXmlToBinary (*hostState, chunk);
            juce::XmlElement vst3State ("VST3PluginState");
            vst3State.createNewChildElement ("IComponent")->addTextElement (chunk.toBase64Encoding());
            juce::AudioProcessor::copyXmlToBinary (vst3State, wrapped);
            instance->setStateInformation (wrapped.getData(), (int) wrapped.getSize());
        }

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

int main (int argc, char** argv)
{
    bundlePath = SK_DEFAULT_VST3_BUNDLE;
    std::vector<char*> remaining;

    for (int i = 0; i < argc; ++i)
    {
        if (std::strncmp (argv[i], "--plugin=", 9) == 0)
            bundlePath = argv[i] + 9;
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
        for (const int block : { 64, 512 })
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
