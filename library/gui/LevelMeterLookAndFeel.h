#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

// Colours and drawing of LevelMeter. A meter without this look-and-feel in
// its hierarchy draws with the defaults below.
class LevelMeterLookAndFeel : public juce::LookAndFeel_V4
{
public:
    enum ColourIds
    {
        lmTextColour = 0x2200001,
        lmTicksColour,
        lmBackgroundColour,
        lmBackgroundClipColour,
        lmMeterBackgroundColour,
        lmMeterOutlineColour,
        lmMeterGradientLowColour,
        lmMeterGradientMidColour,
        lmMeterGradientMaxColour
    };

    LevelMeterLookAndFeel();

    // One vertical bar per channel: the RMS as a filled bar over the gradient
    // (low to maximum from the bottom), the peak as a thin line.
    static void drawMeterBars (juce::Graphics&, const juce::Component& meter, juce::Rectangle<float> area,
                               const float* rms, const float* peak, const bool* clip, int numChannels);

    static constexpr float minimumDb = -60.0f, maximumDb = 6.0f;

    // Bar height fraction (0..1) of a linear level.
    static float levelToProportion (float level) noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelMeterLookAndFeel)
};
