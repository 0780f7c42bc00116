#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace sonderik
{
    // Layout-edit nudge shared by every movable widget: an arrow key with none
    // of Shift, Ctrl and Alt moves the component by one pixel. Returns whether
    // the key was used.
    bool nudgeWithArrowKey (const juce::KeyPress& key, juce::Component* component);

    // Keeps a dragged widget wholly inside its parent.
    void keepInsideParent (juce::ComponentBoundsConstrainer& constrainer, const juce::Component& widget);
}
