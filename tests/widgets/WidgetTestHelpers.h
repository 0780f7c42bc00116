/*
 * Lets widget tests run the message loop, build mouse events by hand, count slider callbacks and
 * draw a component into an image. The events are meant to be passed straight to a component's
 * handlers, and results that arrive as messages show only after pumpMessages has run.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "MessagePump.h"

#include <optional>
#include <ostream>

namespace juce
{
// GoogleTest finds PrintTo by argument-dependent lookup, so both overloads have to sit in
// namespace juce. The bars show where one string of an array ends.
inline void PrintTo (const StringArray& a, std::ostream* os) { *os << "[" << a.joinIntoString ("|") << "]"; }
inline void PrintTo (const String& s, std::ostream* os)      { *os << "\"" << s << "\""; }
} // namespace juce

namespace widget_tests
{
inline void pumpMessages (int milliseconds)     { sktest::pumpFor (milliseconds); }

// A mouse event on the centre of c (or at pos) with the given modifiers.
inline juce::MouseEvent mouseEvent (juce::Component& c, juce::ModifierKeys mods = {}, int clicks = 1,
                                    std::optional<juce::Point<float>> pos = {})
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto p = pos ? *pos : c.getLocalBounds().getCentre().toFloat();
    const auto now = juce::Time::getCurrentTime();
    // Event and press share the position p and the time now, and the dragged flag is false, so the
    // event reports no distance from its press even when it serves as a drag step.
    return juce::MouseEvent (source, p, mods, juce::MouseInputSource::defaultPressure,
                             juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
                             juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY,
                             &c, &c, now, p, now, clicks, false);
}

inline const juce::ModifierKeys leftButton  { juce::ModifierKeys::leftButtonModifier };
inline const juce::ModifierKeys rightButton { juce::ModifierKeys::rightButtonModifier };
inline const juce::ModifierKeys shiftKey    { juce::ModifierKeys::shiftModifier };

// Counts the listener calls a knob sends to the window.
struct SliderCalls : juce::Slider::Listener
{
    void sliderValueChanged (juce::Slider*) override   { ++changes; }
    void sliderDragStarted (juce::Slider*) override    { ++dragStarts; }
    void sliderDragEnded (juce::Slider*) override      { ++dragEnds; }
    int changes = 0, dragStarts = 0, dragEnds = 0;
};

inline juce::Image render (juce::Component& c)
{
    return c.createComponentSnapshot (c.getLocalBounds(), false, 1.0f);
}
} // namespace widget_tests
