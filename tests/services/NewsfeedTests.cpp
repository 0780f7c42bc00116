/*
 * Drives the newsfeed processor through whole plugin starts: it downloads a list from a loopback
 * server, filters it, compares it with the cache on disk and counts what is unread. The fixture
 * keeps the server file and the cache in a scratch folder, and each call of run() builds a new
 * processor on them, so state passes from one start to the next through the cache file alone.
 * Tests therefore often call run() once to seed the cache and again to see its effect. Separate
 * tests cover which server addresses may be used with a credential, and the destruction of an
 * owner while a reply is pending.
 */
#include "SK_NewsfeedProcessor.h"
#include "SK_PluginSettings.h"
#include "HostileInput.h"
#include "SK_JsonRequest.h"
#include "ServicesTestHelpers.h"
#include "TestProcessor.h"

#include <gtest/gtest.h>

using sonderik::SK_NewsfeedProcessor;
using services_tests::pumpUntil;
using services_tests::secondsSince;

namespace
{
const juce::String suffix = "?utm_source=z9300&utm_medium=newsfeed&utm_campaign=plugin_newsfeed";

// Tagged for this product, for everybody, for another use, with the tag in
// another case, and links the window must never open.
const char* const mixedReply = R"json([
    {"id": 30, "title": "Z9300 update", "url": "https://example.com/z9300", "tags": "z9300"},
    {"id": 20, "title": "Company news", "url": "http://example.com/post?lang=en", "tags": "news"},
    {"id": 10, "title": "Featured",     "url": "https://example.com/featured", "tags": "featured"},
    {"id": 9,  "title": "Wrong case",   "url": "https://example.com/case", "tags": "Z9300"},
    {"id": 8,  "title": "Script",       "url": "javascript:alert(1)", "tags": "news"},
    {"id": 7,  "title": "Local file",   "url": "file:///etc/passwd", "tags": "z9300"},
    {"id": 6,  "title": "No link",      "tags": "news"}
])json";

// Repeats the two items that survive from mixedReply and puts a new one in front, as a later
// download would after a fresh post.
const char* const headReply = R"json([
    {"id": 40, "title": "Brand new",    "url": "https://example.com/new", "tags": "news"},
    {"id": 30, "title": "Z9300 update", "url": "https://example.com/z9300", "tags": "z9300"},
    {"id": 20, "title": "Company news", "url": "http://example.com/post?lang=en", "tags": "news"}
])json";

struct CacheRow
{
    int id;
    bool read, forThis;
    bool operator== (const CacheRow& o) const { return id == o.id && read == o.read && forThis == o.forThis; }
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// CacheRow. Failures then show the three values instead of raw bytes.
void PrintTo (const CacheRow& r, std::ostream* os) { *os << "{" << r.id << "," << r.read << "," << r.forThis << "}"; }

class NewsfeedTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        services_tests::bypassProxies();
        // A name not yet in use gives each test its own folder, so no cache is left over from
        // another test.
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("newsfeed", "");
        folder.createDirectory();
        serverFile = folder.getChildFile ("newsfeed_server.xml");
        writeServerFile ("demo-user:s3cret", "z9300");
    }

    void TearDown() override { folder.deleteRecursively(); }

    void writeServerFile (const juce::String& credential, const juce::String& tag)
    {
        juce::XmlElement root ("NEWSFEED_SERVER");
        // The port is chosen anew for each server, so the file has to be written at run time.
        root.setAttribute ("baseUrl", juce::String (server.getBaseUrl()));
        root.setAttribute ("newsPath", "v1/news");
        root.setAttribute ("credential", credential);

        // An empty tag leaves out both PRODUCT elements, which makes the processor fall back to
        // the name set on it.
        if (tag.isNotEmpty())
        {
            // The other product comes first, so a lookup that took the first element instead of
            // matching the name would get the wrong tag.
            auto* other = root.createNewChildElement ("PRODUCT");
            other->setAttribute ("name", "Dravik Morrel");
            other->setAttribute ("tag", "morrel");
            auto* product = root.createNewChildElement ("PRODUCT");
            product->setAttribute ("name", "Brontel Z9300");
            product->setAttribute ("tag", tag);
        }

        ASSERT_TRUE (root.writeTo (serverFile));
    }

    juce::File cacheFile() const { return folder.getChildFile ("newsfeed.xml"); }

    // Simulates one plugin start and returns once the list is ready. The reply and all settings
    // come before start(), which sets off the download. An existing cache is left in place, so the
    // outcome depends on earlier calls in the same test.
    std::unique_ptr<SK_NewsfeedProcessor> run (const char* reply, int status = 200)
    {
        server.setReply ("/v1/news", { status, reply, 0 });

        auto p = std::make_unique<SK_NewsfeedProcessor>();
        p->setServerFile (serverFile);
        p->setCacheFolder (folder.getFullPathName() + "/");
        // Differs from the tag in the server file, so the items kept and the links built show
        // which of the two was used.
        p->setProductName ("fallback-tag");
        p->start();

        EXPECT_TRUE (pumpUntil ([&] { return p->isReady(); }, 10000));
        EXPECT_FALSE (p->isTimerRunning());
        return p;
    }

    // Parses the file itself instead of asking the processor, so the tests see what is really on
    // disk. A missing or unparsable file gives the same empty vector as an empty cache; where that
    // matters, a test must check that the file exists.
    std::vector<CacheRow> cacheRows() const
    {
        std::vector<CacheRow> rows;

        if (auto xml = juce::parseXML (cacheFile()))
            for (auto* c : xml->getChildIterator())
                rows.push_back ({ c->getIntAttribute ("newsID"), c->getStringAttribute ("newsRead") == "1",
                                  c->getStringAttribute ("isForThisPlugin") == "1" });

        return rows;
    }

    static std::vector<int> ids (const juce::Array<SK_NewsItem>& items)
    {
        std::vector<int> v;
        for (const auto& i : items) v.push_back (i.id);
        return v;
    }

    LocalHttpServer server;
    juce::File folder, serverFile;
};
} // namespace

TEST_F (NewsfeedTest, FirstRunKeepsProductAndNewsItemsAndWritesAnUnreadCache)
{
    auto p = run (mixedReply);
    const auto news = p->getFetchedNews();

    // Of the seven items, 10 has a tag for another use, 9 has the right tag in the wrong case, 8
    // and 7 have links that are neither http nor https, and 6 has no link. That leaves 30 and 20,
    // in the order received.
    ASSERT_EQ (ids (news), (std::vector<int> { 30, 20 }));
    EXPECT_EQ (news[0].title, "Z9300 update");
    EXPECT_EQ (news[0].url, "https://example.com/z9300" + suffix);
    EXPECT_EQ (news[1].url, "http://example.com/post?lang=en" + suffix);
    // The flag follows the tag: 30 carries the product's own, while 20 is general news.
    EXPECT_TRUE (news[0].isForThisPlugin);
    EXPECT_FALSE (news[1].isForThisPlugin);
    EXPECT_FALSE (news[0].read || news[1].read);

    EXPECT_EQ (cacheRows(), (std::vector<CacheRow> { { 30, false, true }, { 20, false, false } }));
    const auto text = cacheFile().loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml"));
    EXPECT_TRUE (text.contains ("\r\n<NEWSFEED>\r\n"));
    EXPECT_EQ (p->getNewsCache().size(), 2);
    // With no earlier cache, both kept items count as unread.
    EXPECT_EQ (p->getUnreadCount(), 2);
    EXPECT_TRUE (p->getHasUnread());
}

TEST_F (NewsfeedTest, RequestCarriesJsonTypeProductAgentAndBasicCredential)
{
    run ("[]");

    const auto requests = server.getRequests();
    ASSERT_EQ (requests.size(), 1u);
    const auto& r = requests[0];
    EXPECT_EQ (r.method, "GET");
    EXPECT_EQ (r.target, "/v1/news");
    EXPECT_EQ (r.values ("Content-Type"), std::vector<std::string> { "application/json" });
    EXPECT_EQ (r.values ("User-Agent"), std::vector<std::string> { "Brontel Z9300/1.3" });
    // HTTP Basic authentication sends the base64 form of the user:password text, here the
    // credential written to the server file by SetUp().
    EXPECT_EQ (r.values ("Authorization"), std::vector<std::string> { "Basic ZGVtby11c2VyOnMzY3JldA==" });
}

// Pins two ways of counting. If the downloaded list starts with the same id as the cache, the
// unread entries of the cache count; if it starts with another id, the items above the known ones
// count.
TEST_F (NewsfeedTest, LaterRunsCountUnreadFromTheCacheOrOnlyTheNewItems)
{
    run (mixedReply);
    const auto firstCache = cacheFile().loadFileAsString();

    // Same list again, menu never opened: nothing changed, both still unread.
    auto second = run (mixedReply);
    EXPECT_EQ (second->getUnreadCount(), 2);
    EXPECT_EQ (cacheFile().loadFileAsString(), firstCache);

    // A new item at the head: only it counts, and the cache stays as it was.
    auto third = run (headReply);
    EXPECT_EQ (ids (third->getFetchedNews()), (std::vector<int> { 40, 30, 20 }));
    // Items 30 and 20 are still unread on disk, yet the count is 1 and not 3, because 40 alone is
    // new.
    EXPECT_EQ (third->getUnreadCount(), 1);
    EXPECT_TRUE (third->getHasUnread());
    EXPECT_EQ (cacheFile().loadFileAsString(), firstCache);
}

TEST_F (NewsfeedTest, MarkAllReadRewritesTheCacheOnceWithEveryItemRead)
{
    run (mixedReply);
    auto p = run (headReply);
    ASSERT_TRUE (p->getHasUnread());

    p->markAllRead();

    // The two cached rows are replaced by the three downloaded ones in download order. Marking
    // them read leaves isForThisPlugin alone: it stays set for 30.
    EXPECT_EQ (cacheRows(), (std::vector<CacheRow> { { 40, true, false }, { 30, true, true }, { 20, true, false } }));
    EXPECT_EQ (p->getUnreadCount(), 0);
    EXPECT_FALSE (p->getHasUnread());
    EXPECT_EQ (p->getNewsCache().size(), 3);

    // The next start finds everything read.
    EXPECT_EQ (run (headReply)->getUnreadCount(), 0);

    // Nothing left unread: a second call touches no file.
    ASSERT_TRUE (cacheFile().deleteFile());
    // With the file deleted beforehand, any write by this call would show up as a new file.
    p->markAllRead();
    EXPECT_FALSE (cacheFile().exists());
}

TEST_F (NewsfeedTest, CacheIsReadIgnoringTagCaseSkippingOtherChildrenAndMissingAttributes)
{
    cacheFile().replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                                 "<newsfeed>\r\n"
                                 "  <news_item newsID=\"40\" newsRead=\"yes\" isForThisPlugin=\"0\"/>\r\n"
                                 "  <OTHER newsID=\"99\"/>\r\n"
                                 "  <NEWS_ITEM newsID=\"30\" newsRead=\" 0\"/>\r\n"
                                 "  <News_Item/>\r\n"
                                 "</newsfeed>\r\n");

    SK_NewsfeedProcessor p;
    p.setCacheFolder (folder.getFullPathName() + "/");
    p.loadCache();

    const auto cache = p.getNewsCache();
    // Four children are in the file and three are kept: the element name is matched ignoring case,
    // and OTHER is dropped.
    ASSERT_EQ (cache.size(), 3);
    EXPECT_EQ (cache[0].newsID, 40);
    // The attribute need not be "1" to count as read: "yes" does too, while " 0" with its leading
    // blank below counts as unread.
    EXPECT_TRUE (cache[0].newsRead);
    EXPECT_EQ (cache[1].newsID, 30);
    EXPECT_FALSE (cache[1].newsRead);
    EXPECT_FALSE (cache[1].isForThisPlugin);
    // An entry without attributes still takes its place in the list, with id 0.
    EXPECT_EQ (cache[2].newsID, 0);

    // Three downloaded items headed by 40: unchanged, two unread entries.
    server.setReply ("/v1/news", { 200, headReply, 0 });
    // The cached head is 40, as in the download, so the cache is counted: 40 is read, while 30 and
    // the entry without attributes are not, which makes 2.
    EXPECT_EQ (run (headReply)->getUnreadCount(), 2);
}

TEST_F (NewsfeedTest, CacheFolderIsJoinedAsAPathAndARelativeFolderGetsNoCache)
{
    // The working directory is a scratch folder, so a cache put there is seen.
    const auto previous = juce::File::getCurrentWorkingDirectory();
    const auto cwd = folder.getChildFile ("cwd");
    cwd.createDirectory();
    cwd.setAsCurrentWorkingDirectory();

    const auto settings = folder.getChildFile ("Settings");
    settings.createDirectory();

    struct Row { const char* name; juce::String folderText; juce::File expected; };
    const Row rows[] = {
        { "slashed",            settings.getFullPathName() + "/", settings.getChildFile ("newsfeed.xml") },
        { "unslashed",          settings.getFullPathName(),       settings.getChildFile ("newsfeed.xml") },
        { "relative",           "Settings/",                      {} },
        { "relative unslashed", "Settings",                       {} },
        { "empty",              "",                               {} },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        SK_NewsfeedProcessor p;
        p.setCacheFolder (row.folderText);
        // A default-constructed juce::File has an empty path, so the last three rows expect no
        // cache path at all.
        EXPECT_EQ (p.cacheFile, row.expected.getFullPathName());

        // Called directly, without start(), so no download takes part: the empty list alone is
        // enough to make the processor write its cache.
        p.processFetchedNews();
        p.markAllRead();

        // Covers both kinds of row: the first two need the file to exist, while for the others
        // both sides are false.
        EXPECT_EQ (row.expected.existsAsFile(), row.expected != juce::File());
        // The first two rows share one path, so the second has to create the file itself.
        row.expected.deleteFile();
        // A relative folder must not be resolved against the working directory, where the host's
        // current folder would decide the place.
        EXPECT_EQ (cwd.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
        // This is where the file would land if "Settings" and the file name were joined as plain
        // text without a separator.
        EXPECT_FALSE (folder.getChildFile ("Settingsnewsfeed.xml").exists());
    }

    // The working directory belongs to the whole process, so later tests would inherit it, and
    // TearDown() is about to delete this one.
    previous.setAsCurrentWorkingDirectory();
}

TEST_F (NewsfeedTest, UnusableRepliesGiveAnEmptyListAndZeroUnread)
{
    struct Case { const char* name; int status; const char* body; };
    // The first row has a body that would give two items, so the status must outweigh it. The
    // object row has a matching tag and link, so it fails just because the top level is not a
    // list.
    const Case cases[] = {
        { "server error", 500, mixedReply },
        { "not found",    404, "[]" },
        { "not json",     200, "<html/>" },
        { "json object",  200, R"({"id": 30, "tags": "z9300", "url": "https://example.com"})" },
        { "no match",     200, R"([{"id": 1, "tags": "featured", "url": "https://example.com"}])" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        run (mixedReply);   // a cache with two unread entries

        auto p = run (c.body, c.status);
        EXPECT_TRUE (p->getFetchedNews().isEmpty());
        EXPECT_EQ (p->getUnreadCount(), 0);
        EXPECT_FALSE (p->getHasUnread());
        EXPECT_EQ (cacheRows().size(), 2u);   // kept until marked read
        // Removed so that the next pass seeds its cache from nothing.
        cacheFile().deleteFile();
    }

    // No cache yet: an empty one is written.
    run ("oops", 500);
    // Checked apart from the rows, because cacheRows() is empty for a missing file as well.
    EXPECT_TRUE (cacheFile().existsAsFile());
    EXPECT_TRUE (cacheRows().empty());
}

// A reply, server file or cache nested 100,000 deep, of 50 MB or with 10,000
// attributes is refused as one that does not parse: no crash, no news, the
// cache and the settings as they were.
TEST_F (NewsfeedTest, HostileRepliesServerFilesAndCachesAreRefusedLikeUnparsableOnes)
{
    // Has the product's tag and an https link, so it would pass the filter; an empty list can't be
    // put down to the item itself.
    const juce::String item = R"({"id": 50, "title": "Hostile", "url": "https://example.com/h", "tags": "z9300"})";

    const auto garbageServer = folder.getChildFile ("garbage_server.xml");
    garbageServer.replaceWithText ("not xml");
    // Serves as the yardstick: whatever loading a file that is not XML gives, the hostile files
    // below must give too.
    const auto unparsableServer = SK_NewsfeedServer::load (garbageServer, "Brontel Z9300");
    ASSERT_TRUE (unparsableServer.baseUrl.isEmpty());

    for (const auto& row : hostile::kinds)
    {
        SCOPED_TRACE (row.name);

        // The reply itself, through the real HTTP exchange.
        server.setReply ("/v1/hostile", { 200, hostile::jsonText (row.kind, item).toStdString(), 0 });
        const auto reply = SK_JsonRequest (server.getBaseUrl()).get ("v1/hostile").execute();
        EXPECT_TRUE (reply.json.isVoid());
        EXPECT_TRUE (reply.result.isNotEmpty());

        // The newsfeed given that reply: as with "not json", an empty list and
        // the cache of two unread entries kept.
        run (mixedReply);
        // The text is a temporary that lives until the end of this statement. That is long enough,
        // because run() copies it into the server's reply.
        auto p = run (hostile::jsonText (row.kind, item).toRawUTF8());
        EXPECT_TRUE (p->getFetchedNews().isEmpty());
        EXPECT_EQ (p->getUnreadCount(), 0);
        EXPECT_EQ (cacheRows().size(), 2u);
        p.reset();

        // A hostile cache reads as an unreadable one: empty.
        hostile::writeXml (row.kind, cacheFile(), "NEWSFEED", "newsID=\"1\"");
        SK_NewsfeedProcessor cacheReader;
        cacheReader.setCacheFolder (folder.getFullPathName() + "/");
        cacheReader.loadCache();
        EXPECT_TRUE (cacheReader.getNewsCache().isEmpty());
        // Removes the hostile cache, so the next kind starts again with a cache written by its own
        // first run.
        cacheFile().deleteFile();

        // A hostile server file names no server.
        const auto hostileServer = folder.getChildFile ("hostile_server.xml");
        // The attributes name the running server correctly, so an empty result must come from the
        // refusal and not from missing values.
        hostile::writeXml (row.kind, hostileServer, "NEWSFEED_SERVER",
                           "baseUrl=\"" + juce::String (server.getBaseUrl()) + "\" newsPath=\"v1/news\"");
        const auto loaded = SK_NewsfeedServer::load (hostileServer, "Brontel Z9300");
        EXPECT_EQ (loaded.baseUrl, unparsableServer.baseUrl);
        EXPECT_EQ (loaded.newsPath, unparsableServer.newsPath);
    }
}

TEST_F (NewsfeedTest, WithoutAServerFileNoRequestIsMadeAndTheListIsEmpty)
{
    serverFile.deleteFile();
    const auto start = juce::Time::getMillisecondCounter();

    // The server holds a reply that would give two items, so the empty list shows that it was not
    // asked.
    auto p = run (mixedReply);

    EXPECT_LT (secondsSince (start), 2.0);
    EXPECT_TRUE (p->getFetchedNews().isEmpty());
    EXPECT_EQ (p->getUnreadCount(), 0);
    EXPECT_TRUE (server.getRequests().empty());
}

TEST_F (NewsfeedTest, ProcessorTagIsUsedWhenTheServerFileNamesNone)
{
    writeServerFile ("demo-user:s3cret", {});
    auto p = run (R"([{"id": 3, "tags": "fallback-tag", "url": "https://example.com/a"},
                      {"id": 2, "tags": "z9300", "url": "https://example.com/b"}])");

    const auto news = p->getFetchedNews();
    // The item tagged z9300 is now the one dropped, which shows that the tag is not fixed in the
    // processor. Item 3 has no title and is kept all the same.
    ASSERT_EQ (ids (news), std::vector<int> { 3 });
    EXPECT_TRUE (news[0].url.endsWith ("?utm_source=fallback-tag&utm_medium=newsfeed&utm_campaign=plugin_newsfeed"));
}

TEST (NewsfeedServer, CredentialNeverTravelsInClearAcrossTheNetwork)
{
    struct Case { const char* baseUrl; const char* credential; bool usable; };
    // A credential needs https, whose scheme is matched ignoring case, or a loopback host, where
    // the text does not leave the machine. Plain http to another host is usable without a
    // credential. Other schemes, a missing scheme and an empty address are refused even with none.
    const Case cases[] = {
        { "https://news.example.com",      "user:pw", true  },
        { "http://news.example.com",       "",        true  },
        { "http://news.example.com",       "user:pw", false },
        { "http://127.0.0.1:8080",         "user:pw", true  },
        { "http://localhost:8080",         "user:pw", true  },
        { "HTTPS://News.Example.com/api",  "user:pw", true  },
        { "ftp://news.example.com",        "",        false },
        { "file:///tmp/news.json",         "",        false },
        { "news.example.com",              "",        false },
        { "",                              "",        false },
    };

    for (const auto& c : cases)
    {
        SK_NewsfeedServer s;
        s.baseUrl = c.baseUrl;
        s.credential = c.credential;
        EXPECT_EQ (s.isUsable(), c.usable) << c.baseUrl << " / " << c.credential;
    }
}

namespace
{
// Owns its newsfeed the way a product processor does: settings first, then
// the newsfeed with the settings folder, started from the constructor.
struct NewsOwner : TestProcessor
{
    NewsOwner()
    {
        // Comes first because the next line asks the settings for their path.
        settings.initialise();
        newsfeed->setCacheFolder (settings.getSettingsPath());
        newsfeed->setProductName ("z9300");
        newsfeed->start();
    }

    // Members are destroyed in reverse order of declaration, so settings would go before newsfeed.
    // Resetting here ends the newsfeed while the settings and the processor base still exist.
    ~NewsOwner() override { newsfeed.reset(); }

    std::unique_ptr<SK_NewsfeedProcessor> newsfeed = std::make_unique<SK_NewsfeedProcessor>();
    SK_PluginSettings settings;
};
} // namespace

TEST (NewsfeedLifetime, OwnerDestroyedDuringASlowReplyReturnsQuickly)
{
    services_tests::bypassProxies();
    LocalHttpServer server;
    server.setReply ("/v1/news", { 200, "[]", 8000 });

    // The server file lives in the maker's Settings folder, as shipped.
    const auto serverFile = SK_NewsfeedServer::getDefaultFile();
    serverFile.getParentDirectory().createDirectory();
    ASSERT_TRUE (serverFile.replaceWithText ("<NEWSFEED_SERVER baseUrl=\"" + juce::String (server.getBaseUrl())
                                             + "\" newsPath=\"v1/news\" credential=\"demo-user:s3cret\"/>"));

    for (int round = 0; round < 3; ++round)
    {
        auto owner = std::make_unique<NewsOwner>();
        // The server's count runs over all rounds, so round 0 waits for 1 request, round 1 for 2
        // and round 2 for 3. Once it is reached, the reply is being held back and the download is
        // under way.
        ASSERT_TRUE (server.waitForRequests ((size_t) round + 1, 5000));
        EXPECT_TRUE (owner->newsfeed->thread.isThreadRunning());

        const auto start = juce::Time::getMillisecondCounter();
        owner.reset();
        // The reply takes 8 seconds, so staying under 2 shows that destruction ends the download
        // instead of waiting for it.
        EXPECT_LT (secondsSince (start), 2.0) << "round " << round;
    }

    // The default location is outside any scratch folder and would be found by later newsfeeds
    // that use it.
    serverFile.deleteFile();
}
