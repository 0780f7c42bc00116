#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "SK_PluginSettings.h"
#include "SK_PresetMenu.h"

#include <functional>
#include <memory>

// Small layout and parameter helpers shared by the product windows.

// Keeps x, width and height; centres the component vertically on the reference.
void centreVerticallyOn (juce::Component& component, const juce::Component& reference);

// begin gesture, set, notify, end gesture: one host gesture for one change.
void setParameterAsGesture (juce::AudioProcessorParameter& parameter, float value);

// The "Save Preset" chooser of the asynchronous save form.
std::unique_ptr<juce::FileChooser> makeSavePresetChooser (const juce::String& initialFile,
                                                          const juce::String& pattern = "*.skp");

// A test hook that stands in for the file chooser: gets the start file and the callback.
using SaveFileChooserHook = std::function<void (const juce::File& start, std::function<void (const juce::File&)>)>;

// Asks for a preset file to save to (through the hook when set, else an asynchronous
// chooser kept in saveChooser); onChosen is called only for a real choice.
void launchSavePresetDialog (const SaveFileChooserHook& chooseSaveFile,
                             std::unique_ptr<juce::FileChooser>& saveChooser,
                             const juce::File& start,
                             std::function<void (const juce::File&)> onChosen);

// A test hook that stands in for the OK/Cancel box: gets title, message and the answer callback.
using ConfirmHook = std::function<void (const juce::String& title, const juce::String& message, std::function<void (bool)>)>;

// Asks OK/Cancel through the hook when set, else with an asynchronous box over parent.
void askOkCancel (const ConfirmHook& confirm, juce::MessageBoxIconType icon, const juce::String& title,
                  const juce::String& message, juce::Component* parent, std::function<void (bool)> whenAnswered);

// Selects the processor's preset in the menu: the init preset while nothing was loaded yet.
// displayedName and currentPresetIndex are set before the menu moves, as its handlers read them.
void syncPresetMenuTo (sonderik::SK_PresetMenu& menu, juce::String& displayedName, float& currentPresetIndex,
                       const juce::String& currentName, const juce::String& initPresetName,
                       const SK_PluginSettings& settings);
