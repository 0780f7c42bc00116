// The plug-in's own IComponent behind an instance JUCE's VST3 hosting loaded,
// for tests that call its VST3 interfaces directly, as a host does.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace sktest
{
    // Null when the instance is not a VST3.
    inline Steinberg::Vst::IComponent* vst3ComponentOf (juce::AudioPluginInstance& instance)
    {
        struct Finder : juce::ExtensionsVisitor
        {
            void visitVST3Client (const VST3Client& client) override   { component = client.getIComponentPtr(); }
            Steinberg::Vst::IComponent* component = nullptr;
        };

        Finder finder;
        instance.getExtensions (finder);
        return finder.component;
    }
}
