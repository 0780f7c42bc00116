// What one instance of a VST3 costs the host that loads it: resident memory
// and wall time to create the instance and prepare it, at each rate given.
//
//   sk_vst3_load_cost [--plugin=<bundle>] [--rates=48000,192000] [--instances=4] [--block=512]
//
// The bundle is scanned and one instance is made and kept first (so its
// library is loaded and its statics exist, as in a host that already uses
// the plug-in); then, per rate, the instances are created and prepared one
// after another and kept alive. Printed per instance: the time to create,
// to prepare, and the growth of the process's resident memory (VmRSS) it
// caused, in MiB; then the means.
#include <juce_audio_processors/juce_audio_processors.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <string>
#include <vector>

namespace
{
    double residentMiB()
    {
        std::ifstream status ("/proc/self/status");
        std::string line;

        while (std::getline (status, line))
            if (line.rfind ("VmRSS:", 0) == 0)
                return std::stod (line.substr (6)) / 1024.0;

        return 0.0;
    }

    double msSince (std::chrono::steady_clock::time_point start)
    {
        return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
    }
}

int main (int argc, char** argv)
{
    juce::String bundle = SK_DEFAULT_VST3_BUNDLE;
    juce::StringArray rates { "48000", "192000" };
    int instances = 4, block = 512;

    for (int i = 1; i < argc; ++i)
    {
        if (std::strncmp (argv[i], "--plugin=", 9) == 0)
            bundle = juce::String::fromUTF8 (argv[i] + 9);
        else if (std::strncmp (argv[i], "--rates=", 8) == 0)
            rates = juce::StringArray::fromTokens (argv[i] + 8, ",", {});
        else if (std::strncmp (argv[i], "--instances=", 12) == 0)
            instances = juce::jlimit (1, 64, juce::String (argv[i] + 12).getIntValue());
        else if (std::strncmp (argv[i], "--block=", 8) == 0)
            block = juce::jlimit (1, 8192, juce::String (argv[i] + 8).getIntValue());
    }

    juce::ScopedJuceInitialiser_GUI juceInit;
    juce::AudioPluginFormatManager manager;
    manager.addFormat (new juce::VST3PluginFormat());

    juce::OwnedArray<juce::PluginDescription> found;
    manager.getFormat (0)->findAllTypesForFile (found, bundle);

    if (found.isEmpty())
    {
        std::cerr << "No VST3 plug-in found in " << bundle << std::endl;
        return 1;
    }

    const auto description = *found[0];
    std::cout << description.name << " (" << bundle << "), blocks of " << block << "\n";

    // One instance made first and kept: the library and its shared data stay
    // loaded, as in a host that already uses the plug-in, and the memory the
    // instances measured below take is their own (none is freed before them).
    juce::String warmError;
    auto warm = manager.createPluginInstance (description, 48000.0, block, warmError);

    std::cout << std::fixed << std::setprecision (1);

    for (const auto& rateText : rates)
    {
        const auto rate = rateText.getDoubleValue();
        std::vector<std::unique_ptr<juce::AudioPluginInstance>> kept;
        double totalMs = 0.0, totalMiB = 0.0;
        std::cout << "\n" << (int) rate << " Hz        create ms   prepare ms   MiB above before\n";

        for (int n = 0; n < instances; ++n)
        {
            const auto before = residentMiB();
            const auto start = std::chrono::steady_clock::now();
            juce::String error;
            auto instance = manager.createPluginInstance (description, rate, block, error);

            if (instance == nullptr)
            {
                std::cerr << "cannot create: " << error << std::endl;
                return 1;
            }

            const auto created = msSince (start);
            const auto prepareStart = std::chrono::steady_clock::now();
            instance->prepareToPlay (rate, block);
            const auto prepared = msSince (prepareStart);

            const auto grown = residentMiB() - before;
            totalMs += created + prepared;
            totalMiB += grown;
            std::cout << "instance " << n + 1 << std::setw (17) << created << std::setw (13) << prepared
                      << std::setw (19) << grown << "\n";
            kept.push_back (std::move (instance));
        }

        std::cout << "mean: " << totalMs / instances << " ms to create and prepare, "
                  << totalMiB / instances << " MiB\n";

        for (auto& instance : kept)
            instance->releaseResources();
    }

    warm.reset();

    return 0;
}
