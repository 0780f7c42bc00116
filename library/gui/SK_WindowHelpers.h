#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// Small layout and parameter helpers shared by the product windows.

// Keeps x, width and height; centres the component vertically on the reference.
void centreVerticallyOn (juce::Component& component, const juce::Component& reference);

// begin gesture, set, notify, end gesture: one host gesture for one change.
void setParameterAsGesture (juce::AudioProcessorParameter& parameter, float value);

// The "Save Preset" chooser of the asynchronous save form.
std::unique_ptr<juce::FileChooser> makeSavePresetChooser (const juce::String& initialFile,
                                                          const juce::String& pattern = "*.skp");
