#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace sonderik
{

// The input level of the device manager, polled 20 times a second and drawn
// as its cube root so low levels show.
class SK_SimpleDeviceManagerInputLevelMeter : public juce::Component,
                                              private juce::Timer
{
public:
    explicit SK_SimpleDeviceManagerInputLevelMeter (juce::AudioDeviceManager& m);
    ~SK_SimpleDeviceManagerInputLevelMeter() override = default;

    void paint (juce::Graphics& g) override;
    float getLevel() const noexcept                  { return level; }

private:
    void timerCallback() override;

    juce::AudioDeviceManager& manager;
    juce::AudioDeviceManager::LevelMeter::Ptr inputLevelGetter;
    float level = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SK_SimpleDeviceManagerInputLevelMeter)
};

} // namespace sonderik
