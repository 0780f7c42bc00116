#pragma once

#include "LocalHttpServer.h"

#include <juce_events/juce_events.h>

#include <cstdlib>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace services_tests
{
// libcurl honours proxy variables; requests to the local server must not
// leave the machine.
inline void bypassProxies()
{
    setenv ("no_proxy", "127.0.0.1,localhost", 1);
    setenv ("NO_PROXY", "127.0.0.1,localhost", 1);
}

// Runs the message loop until the condition holds or the time is up (modal
// loops are off in our builds, so runDispatchLoopUntil is not available).
template <typename Condition>
bool pumpUntil (Condition condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        while (juce::dispatchNextMessageOnSystemQueue (true)) {}
        juce::Thread::sleep (5);
    }

    return true;
}

inline double secondsSince (juce::uint32 startMs)
{
    return (juce::Time::getMillisecondCounter() - startMs) / 1000.0;
}
} // namespace services_tests
