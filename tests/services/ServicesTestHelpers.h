#pragma once

#include "LocalHttpServer.h"

#include "MessagePump.h"

#include <cstdlib>

namespace services_tests
{
// libcurl honours proxy variables; requests to the local server must not
// leave the machine.
inline void bypassProxies()
{
    setenv ("no_proxy", "127.0.0.1,localhost", 1);
    setenv ("NO_PROXY", "127.0.0.1,localhost", 1);
}

using sktest::pumpUntil;

inline double secondsSince (juce::uint32 startMs)
{
    return (juce::Time::getMillisecondCounter() - startMs) / 1000.0;
}
} // namespace services_tests
