#pragma once

// Stand-in for the parameter capability base of clap-juce-extensions. A CLAP
// host's monophonic modulation reaches a parameter through
// applyMonophonicModulation; polyphonic modulation is not supported.
namespace clap_juce_extensions
{
    struct clap_juce_parameter_capabilities
    {
        virtual ~clap_juce_parameter_capabilities() = default;

        virtual bool supportsMonophonicModulation()  { return false; }
        virtual bool supportsPolyphonicModulation()  { return false; }
        virtual void applyMonophonicModulation (double /*offset*/) {}
        virtual void applyPolyphonicModulation (int /*noteId*/, int /*port*/, int /*channel*/, int /*key*/, double /*offset*/) {}
    };
}
