#pragma once

#include "SK_NewsCacheEntry.h"
#include "SK_NewsfeedThread.h"

#include <juce_events/juce_events.h>

namespace sonderik
{

// Each product processor owns one. Typical use in the processor constructor:
//
//   newsfeed.setCacheFolder (settings->getSettingsPath());
//   newsfeed.setProductName (tag);   // used unless the server file names one
//   newsfeed.start();
//
// start() reads the server file (SK_NewsfeedServer); the thread then makes at
// most one request, and the 500 ms timer (message thread) merges the result
// with the cache file newsfeed.xml and publishes the unread count.
// Destroying it while a reply is pending returns within about a second.
class SK_NewsfeedProcessor : public juce::Timer
{
public:
    SK_NewsfeedProcessor();
    ~SK_NewsfeedProcessor() override;

    void setCacheFolder (const juce::String& folder);      // absolute; the separator at the end is optional
    void setProductName (const juce::String& tag);
    void setServerFile (const juce::File& file)            { serverFile = file; }
    void start();

    void timerCallback() override;

    void processFetchedNews();
    void loadCache();
    void writeCache (const juce::String& path);
    void countUnread (bool changed);
    void markAllRead();

    // Copies for the window (message thread).
    juce::Array<SK_NewsItem> getFetchedNews() const;
    juce::Array<SK_NewsCacheEntry> getNewsCache() const;
    bool isReady() const noexcept                          { return ready; }
    bool getHasUnread() const noexcept                     { return hasUnread; }
    int getUnreadCount() const noexcept                    { return unreadCount; }

    juce::CriticalSection lock;
    SK_NewsfeedThread thread;
    juce::Array<SK_NewsItem> fetchedNews;
    juce::Array<SK_NewsCacheEntry> newsCache;
    juce::String cacheFile;
    juce::String productTag;
    int unreadCount = 0;
    bool hasUnread = false;
    bool ready = false;
    std::unique_ptr<juce::XmlElement> cacheDocument;

private:
    juce::File serverFile;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SK_NewsfeedProcessor)
};

} // namespace sonderik
