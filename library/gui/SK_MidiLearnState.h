#pragma once

#include <juce_core/juce_core.h>

// The record a parameter menu's "MIDI Learn..." item arms. Owned by whatever
// offers MIDI learn; resolving the learn (binding a controller) is its job.
struct SK_MidiLearnState
{
    bool learning = false;
    juce::String targetId;
    int controller = -1;
};
