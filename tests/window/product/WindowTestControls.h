#pragma once

#include "SK_Plugin_Window.h"

// The test window's own widgets: one knob page and one switch page.
struct SK_ProductWindowControls
{
    std::unique_ptr<sonderik::FilmStripKnob> driveKnob;
    std::unique_ptr<sonderik::SK_ImageButton> hqSwitch;
    std::unique_ptr<juce::Slider> freeSlider;   // drives no parameter
};
