#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <ostream>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);

inline void PrintTo (const StringArray& a, std::ostream* os) { *os << "[" << a.joinIntoString ("|") << "]"; }
inline void PrintTo (const String& s, std::ostream* os)      { *os << "\"" << s << "\""; }
} // namespace juce

namespace widget_tests
{
// Runs the message loop for the given time (modal loops are off in our builds,
// so JUCE's runDispatchLoopUntil is not available).
inline void pumpMessages (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

    do
    {
        while (juce::dispatchNextMessageOnSystemQueue (true)) {}
        juce::Thread::sleep (2);
    }
    while (juce::Time::getMillisecondCounter() < end);
}

inline juce::Image render (juce::Component& c)
{
    return c.createComponentSnapshot (c.getLocalBounds(), false, 1.0f);
}
} // namespace widget_tests
