/*
 * Shared helpers for the widget tests: hand-made mouse events, names for the two buttons, and a
 * message loop run for a given time.
 */
#pragma once

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "MessagePump.h"

namespace sk_gui_test
{
    // A synthetic mouse event on a component that is not on the desktop.
    inline juce::MouseEvent mouseEvent (juce::Component& c, juce::Point<float> pos, juce::ModifierKeys mods,
                                        juce::Point<float> downPos = {})
    {
        // downPos defaults to (0, 0), not to pos, so a drag test must pass it to get the right
        // distance.
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (source, pos, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, downPos, now, 1, false);
    }

    inline const juce::ModifierKeys leftButton  { juce::ModifierKeys::leftButtonModifier };
    inline const juce::ModifierKeys rightButton { juce::ModifierKeys::rightButtonModifier };

    inline void pump (int milliseconds)     { sktest::pumpFor (milliseconds); }
}
