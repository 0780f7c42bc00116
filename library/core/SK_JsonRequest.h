#pragma once

#include "SK_JsonResponse.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

// One HTTP request with an optional JSON body and extra headers. execute()
// blocks the calling thread for the whole exchange, so it belongs on a
// background thread; cancel() may be called from any other thread to end a
// pending exchange promptly (the blocked execute() then returns a failure).
class SK_JsonRequest
{
public:
    explicit SK_JsonRequest (const juce::String& baseUrl);
    SK_JsonRequest (const SK_JsonRequest&);
    SK_JsonRequest& operator= (const SK_JsonRequest&);
    ~SK_JsonRequest();

    void setHeader (const juce::String& name, const juce::String& value);
    SK_JsonRequest get (const juce::String& path) const;
    SK_JsonResponse execute();

    static juce::String headersToString (const juce::StringPairArray& headers);

    // Limits the whole exchange, connecting included; 0 = only the connection
    // time-out (which also drops a server that stalls) applies.
    void setReadTimeout (int milliseconds)                         { readTimeoutMs = milliseconds; }

    // Asked before connecting and between chunks of the body; returning false
    // abandons the request.
    void setProgressCallback (std::function<bool()> keepGoing)     { progressCallback = std::move (keepGoing); }

    // Thread-safe: aborts a running execute() and any later one on this object.
    void cancel();

    static constexpr const char* failureText = "HTTP request failed, check your internet connection";
    static constexpr int connectionTimeoutMs = 5000;

    SK_JsonResponse response;
    juce::URL url;
    juce::StringPairArray requestHeaders { true };
    juce::String method;
    juce::String endpoint;
    juce::DynamicObject jsonBody;

private:
    struct Watchdog;
    SK_JsonResponse fail();
    void cancelActiveStream();

    int readTimeoutMs = 0;
    std::function<bool()> progressCallback;

    // Not copied: a copy is a new, uncancelled request.
    std::mutex streamLock;
    juce::WebInputStream* activeStream = nullptr;
    bool cancelled = false;
};
