#pragma once

#include <juce_core/juce_core.h>

// The outcome of one SK_JsonRequest: failures are reported only here, never
// thrown or shown.
struct SK_JsonResponse
{
    juce::String result;                          // empty on success, else the error text
    juce::StringPairArray headers { true };       // response headers, keys ignore case
    juce::var json;                               // void when the body is not JSON
    juce::String body;
    int statusCode = 0;                           // 0 when no status was received
};
