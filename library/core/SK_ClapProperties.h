#pragma once

// Stand-in for clap-juce-extensions, which is not packaged here: no CLAP
// build exists, so a processor never runs as a CLAP plug-in.
namespace clap_juce_extensions
{
    struct clap_properties
    {
        virtual ~clap_properties() = default;

        static constexpr bool building_with_clap = false;
        bool is_clap = false;
    };
}
