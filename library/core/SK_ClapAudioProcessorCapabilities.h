#pragma once

// Stand-in for the processor capability base of clap-juce-extensions: the
// defaults of the real base (no note names, no direct event handling).
namespace clap_juce_extensions
{
    struct clap_juce_audio_processor_capabilities
    {
        virtual ~clap_juce_audio_processor_capabilities() = default;

        virtual bool supportsDirectEvent (unsigned short /*space*/, unsigned short /*type*/) { return false; }
        virtual bool supportsNoteName() const noexcept  { return false; }
        virtual bool supportsVoiceInfo() const noexcept { return false; }
    };
}
