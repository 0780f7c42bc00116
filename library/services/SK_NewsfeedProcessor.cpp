#include "SK_NewsfeedProcessor.h"
#include "SK_GuardedReader.h"
#include "SK_Product.h"

namespace sonderik
{

SK_NewsfeedProcessor::SK_NewsfeedProcessor()
    : serverFile (SK_NewsfeedServer::getDefaultFile())
{
}

SK_NewsfeedProcessor::~SK_NewsfeedProcessor()
{
    stopTimer();
    thread.stop();
}

void SK_NewsfeedProcessor::setCacheFolder (const juce::String& folder)
{
    // Joined as a path, so a folder without its trailing separator still gets
    // the file inside it; a relative folder (the host's working directory)
    // gets no cache at all.
    cacheFile = juce::File::isAbsolutePath (folder) ? juce::File (folder).getChildFile ("newsfeed.xml").getFullPathName()
                                                    : juce::String();
}

void SK_NewsfeedProcessor::setProductName (const juce::String& tag)
{
    productTag = tag;
    thread.productTag = tag;
}

void SK_NewsfeedProcessor::start()
{
    const auto server = SK_NewsfeedServer::load (serverFile, SK_Product::name());

    // A tag configured for this product in the server file wins over the one
    // the processor passed in.
    if (server.productTag.isNotEmpty())
        setProductName (server.productTag);

    thread.setServer (server);
    thread.startThread();
    startTimer (500);
}

void SK_NewsfeedProcessor::timerCallback()
{
    if (! thread.isDone())
        return;

    processFetchedNews();
    stopTimer();
}

void SK_NewsfeedProcessor::processFetchedNews()
{
    fetchedNews = thread.fetchedNews;

    bool changed = false;

    if (! juce::File (cacheFile).existsAsFile())
    {
        writeCache (cacheFile);
        loadCache();
    }
    else
    {
        loadCache();

        const juce::ScopedLock sl (lock);
        const auto firstDownloaded = fetchedNews.isEmpty() ? 0 : fetchedNews.getReference (0).id;
        const auto firstCached = newsCache.isEmpty() ? 0 : newsCache.getReference (0).newsID;
        changed = fetchedNews.size() != newsCache.size() || firstDownloaded != firstCached;
    }

    countUnread (changed);
    ready = true;
}

void SK_NewsfeedProcessor::loadCache()
{
    const juce::ScopedLock sl (lock);
    const juce::File file (cacheFile);

    if (! file.existsAsFile())
        return;

    newsCache.clear();
    cacheDocument = SK_GuardedReader::parseXmlFile (file);

    if (cacheDocument == nullptr || ! cacheDocument->hasTagName ("NEWSFEED"))
        return;

    for (auto* child : cacheDocument->getChildIterator())
    {
        if (! child->hasTagName ("NEWS_ITEM"))
            continue;

        newsCache.add ({ child->getIntAttribute ("newsID", 0),
                         child->getBoolAttribute ("newsRead", false),
                         child->getBoolAttribute ("isForThisPlugin", false) });
    }
}

void SK_NewsfeedProcessor::writeCache (const juce::String& path)
{
    if (! juce::File::isAbsolutePath (path))
        return;

    const juce::ScopedLock sl (lock);
    juce::XmlElement root ("NEWSFEED");

    for (const auto& item : fetchedNews)
    {
        auto* child = root.createNewChildElement ("NEWS_ITEM");
        child->setAttribute ("newsID", item.id);
        child->setAttribute ("newsRead", item.read ? "1" : "0");
        child->setAttribute ("isForThisPlugin", item.isForThisPlugin ? "1" : "0");
    }

    root.writeTo (juce::File (path));
}

void SK_NewsfeedProcessor::countUnread (bool changed)
{
    const juce::ScopedLock sl (lock);

    if (! juce::File (cacheFile).existsAsFile())
        return;

    int count = 0;

    if (changed)
    {
        for (const auto& item : fetchedNews)
        {
            const auto known = std::any_of (newsCache.begin(), newsCache.end(),
                                            [&] (const SK_NewsCacheEntry& e) { return e.newsID == item.id; });
            if (! known)
                ++count;
        }
    }
    else
    {
        for (const auto& entry : newsCache)
            if (! entry.newsRead)
                ++count;
    }

    unreadCount = count;
    hasUnread = unreadCount > 0;
}

void SK_NewsfeedProcessor::markAllRead()
{
    const juce::ScopedLock sl (lock);

    if (! hasUnread)
        return;

    for (auto& item : fetchedNews)
        item.read = true;

    writeCache (cacheFile);
    hasUnread = false;
    loadCache();
    countUnread (false);
}

juce::Array<SK_NewsItem> SK_NewsfeedProcessor::getFetchedNews() const
{
    const juce::ScopedLock sl (lock);
    return fetchedNews;
}

juce::Array<SK_NewsCacheEntry> SK_NewsfeedProcessor::getNewsCache() const
{
    const juce::ScopedLock sl (lock);
    return newsCache;
}

} // namespace sonderik
