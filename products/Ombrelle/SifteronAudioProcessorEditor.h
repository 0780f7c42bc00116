#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Until Ombrelle's own window is built, its editor lists the parameters.
class SifteronAudioProcessorEditor : public juce::GenericAudioProcessorEditor
{
public:
    explicit SifteronAudioProcessorEditor (juce::AudioProcessor& owner)
        : juce::GenericAudioProcessorEditor (owner) {}
};
