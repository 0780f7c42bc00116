#pragma once

#include "SK_NewsItem.h"
#include "SK_NewsfeedServer.h"

#include <atomic>

namespace sonderik
{

// Downloads the news list once per start. `done` hands the finished list to
// the message thread (release here, acquire there).
class SK_NewsfeedThread : public juce::Thread
{
public:
    SK_NewsfeedThread();
    ~SK_NewsfeedThread() override;

    void run() override;
    void fetchNews();

    // Set before startThread().
    void setServer (const SK_NewsfeedServer& newServer)    { server = newServer; }

    bool isDone() const noexcept                           { return done.load (std::memory_order_acquire); }

    // The kept items of a reply, in order: only those tagged with the product
    // tag or "news", and only with an http(s) link.
    static juce::Array<SK_NewsItem> readNewsList (const juce::var& json, const juce::String& productTag);

    // Asks a running request to stop and waits for the thread without ever
    // killing it; a pending reply is abandoned within about a second.
    void stop();

    juce::Array<SK_NewsItem> fetchedNews;
    juce::String productTag;
    std::atomic<bool> done { false };

    static constexpr int readTimeoutMs = 10000;

private:
    SK_NewsfeedServer server;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SK_NewsfeedThread)
};

} // namespace sonderik
