#pragma once

#include <juce_core/juce_core.h>

// A named numeric value a product keeps in its settings file.
struct SK_CustomSetting
{
    juce::String name;
    double value = 0.0;
    int index = 0;
};
