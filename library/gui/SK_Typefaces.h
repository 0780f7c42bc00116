#pragma once

#include <juce_graphics/juce_graphics.h>

// The embedded typefaces of every window: the text face in regular and bold
// (PT Sans, called "My Font" by the windows) and the FontAwesome icon font.
// Each is created once, on first use, and shared by every window of the
// deliverable; each call returns a new reference.
juce::Typeface::Ptr getTypefaceRegular();
juce::Typeface::Ptr getTypefaceBold();
juce::Typeface::Ptr getTypefaceIcons();

// A font of the given face and height.
juce::Font makeFont (juce::Typeface::Ptr face, float height);
