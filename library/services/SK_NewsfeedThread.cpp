#include "SK_NewsfeedThread.h"
#include "SK_JsonRequest.h"
#include "SK_Product.h"

namespace sonderik
{

SK_NewsfeedThread::SK_NewsfeedThread()
    : juce::Thread ("Newsfeed Thread")
{
}

SK_NewsfeedThread::~SK_NewsfeedThread()
{
    stop();
}

void SK_NewsfeedThread::stop()
{
    // The request listens for the exit signal and abandons its exchange, so
    // waiting without a limit is safe and the thread is never killed.
    stopThread (-1);
}

void SK_NewsfeedThread::run()
{
    while (! threadShouldExit() && ! isDone())
    {
        fetchNews();
        wait (500);
    }
}

juce::Array<SK_NewsItem> SK_NewsfeedThread::readNewsList (const juce::var& json, const juce::String& tag)
{
    juce::Array<SK_NewsItem> items;

    if (! json.isArray())
        return items;

    const auto suffix = "?utm_source=" + tag + "&utm_medium=newsfeed&utm_campaign=plugin_newsfeed";

    for (const auto& element : *json.getArray())
    {
        SK_NewsItem item;
        item.id = (int) element["id"];
        item.title = element["title"].toString();
        item.tags = element["tags"].toString();
        item.read = false;
        item.isForThisPlugin = (item.tags == tag);

        if (item.tags != tag && item.tags != "news")
            continue;

        // The window opens these links: only web pages, never other schemes.
        const auto link = element["url"].toString();

        if (! (link.startsWithIgnoreCase ("http://") || link.startsWithIgnoreCase ("https://")))
            continue;

        item.url = link + suffix;
        items.add (item);
    }

    return items;
}

void SK_NewsfeedThread::fetchNews()
{
    juce::Array<SK_NewsItem> items;

    if (server.isUsable() && productTag.isNotEmpty())
    {
        SK_JsonRequest request (server.baseUrl);
        request.setHeader ("Content-Type", "application/json");
        request.setHeader ("User-Agent", SK_Product::name() + "/" + SK_Product::version());

        if (server.credential.isNotEmpty())
            request.setHeader ("Authorization", "Basic " + juce::Base64::toBase64 (server.credential));

        auto newsRequest = request.get (server.newsPath);
        newsRequest.setReadTimeout (readTimeoutMs);
        newsRequest.setProgressCallback ([this] { return ! threadShouldExit(); });

        // Ends a pending exchange as soon as the thread is asked to exit.
        struct ExitListener : juce::Thread::Listener
        {
            explicit ExitListener (SK_JsonRequest& r) : request (r) {}
            void exitSignalSent() override { request.cancel(); }
            SK_JsonRequest& request;
        };

        ExitListener exitListener (newsRequest);
        addListener (&exitListener);

        if (threadShouldExit())
            newsRequest.cancel();

        const auto reply = newsRequest.execute();
        removeListener (&exitListener);

        if (reply.statusCode == 200)
            items = readNewsList (reply.json, productTag);
    }

    fetchedNews = items;
    done.store (true, std::memory_order_release);
}

} // namespace sonderik
