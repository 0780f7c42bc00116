#include "SK_WindowHelpers.h"

void centreVerticallyOn (juce::Component& component, const juce::Component& reference)
{
    component.setTopLeftPosition (component.getX(),
                                  reference.getY() + reference.getHeight() / 2 - component.getHeight() / 2);
}

void setParameterAsGesture (juce::AudioProcessorParameter& parameter, float value)
{
    parameter.beginChangeGesture();
    parameter.setValue (value);
    parameter.sendValueChangedMessageToListeners (value);
    parameter.endChangeGesture();
}

std::unique_ptr<juce::FileChooser> makeSavePresetChooser (const juce::String& initialFile, const juce::String& pattern)
{
    return std::make_unique<juce::FileChooser> ("Save Preset", juce::File (initialFile),
                                                pattern.isEmpty() ? juce::String ("*") : pattern, true);
}
