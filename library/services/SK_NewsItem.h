#pragma once

#include <juce_core/juce_core.h>

// One item of the downloaded news list.
struct SK_NewsItem
{
    int id = 0;
    juce::String title;
    juce::String url;           // with the tracking suffix
    juce::String tags;
    bool read = false;
    bool isForThisPlugin = false;
};
