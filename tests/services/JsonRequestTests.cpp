/*
 * Runs the JSON request class against a real HTTP server on the loopback address and checks both
 * ends of each exchange. A test configures a reply for a target, executes a request, then compares
 * the returned response with that reply and, where the sent side matters, reads back what the
 * server recorded. Replies must be set before the request goes out, since an unknown target is
 * answered with 404. The later tests cover the ways an exchange ends early: a refused connection,
 * a cancel from another thread, a read time-out and a progress callback that returns false.
 */
#include "SK_JsonRequest.h"
#include "ServicesTestHelpers.h"

#include <gtest/gtest.h>

#include <thread>

using services_tests::secondsSince;

namespace
{
class JsonRequestTest : public ::testing::Test
{
protected:
    void SetUp() override { services_tests::bypassProxies(); }

    SK_JsonResponse fetch (const std::string& path)
    {
        return SK_JsonRequest (server.getBaseUrl()).get (path).execute();
    }

    // GoogleTest builds a new fixture for each test, so the list of recorded requests starts empty
    // and a test can expect an exact count.
    LocalHttpServer server;
};

struct ReplyCase
{
    const char* name;
    int status;
    const char* body;
    // Selects the branch of expectations. It is independent of the status: the 404 row carries
    // valid JSON and must still give an empty result text.
    bool validJson;
};

constexpr ReplyCase replyCases[] = {
    { "json list",        200, R"([{"id":1,"title":"A"},{"id":2,"title":"B"}])", true  },
    { "json object",      200, R"({"id":7})",                                    true  },
    { "not json",         200, "<html>maintenance</html>",                       false },
    { "truncated json",   200, R"([{"id":1,"title":"A")",                        false },
    { "not found",        404, R"({"error":"no such path"})",                    true  },
    { "server error",     500, "oops",                                           false },
};
} // namespace

TEST_F (JsonRequestTest, RepliesGiveStatusBodyAndParsedJsonAsReceived)
{
    for (const auto& c : replyCases)
    {
        SCOPED_TRACE (c.name);
        // Each pass replaces the reply for the same target. The server matches the target with its
        // leading slash, while the endpoint is given to the client without one.
        server.setReply ("/v1/case", { c.status, c.body, 0 });

        const auto r = fetch ("v1/case");

        EXPECT_EQ (r.statusCode, c.status);
        EXPECT_EQ (r.body, juce::String (c.body));
        EXPECT_EQ (r.headers["x-test-server"], "local");   // keys ignore case

        juce::var expected;
        // JUCE's own parser supplies the expected value and error text, so the test does not
        // depend on the wording of its messages.
        const auto parse = juce::JSON::parse (c.body, expected);

        if (c.validJson)
        {
            EXPECT_TRUE (r.result.isEmpty()) << r.result;
            // Compared as text because var compares objects by identity, and two separate parses
            // give two distinct objects.
            EXPECT_TRUE (juce::JSON::toString (r.json) == juce::JSON::toString (expected));
        }
        else
        {
            EXPECT_TRUE (r.json.isVoid());
            EXPECT_EQ (r.result, parse.getErrorMessage());
            EXPECT_TRUE (r.result.isNotEmpty());
        }
    }
}

TEST_F (JsonRequestTest, NoServerGivesTheConnectionFailure)
{
    const auto closedPort = LocalHttpServer::findClosedPort();
    SK_JsonRequest request ("http://127.0.0.1:" + juce::String (closedPort));

    const auto r = request.get ("news").execute();

    EXPECT_EQ (r.result, "HTTP request failed, check your internet connection");
    EXPECT_EQ (r.statusCode, 0);
    EXPECT_TRUE (r.body.isEmpty());
    EXPECT_TRUE (r.json.isVoid());
    EXPECT_EQ (request.get ("news").execute().statusCode, 0);
}

TEST_F (JsonRequestTest, SendsGetWithExactlyTheGivenHeadersAndNoBody)
{
    server.setReply ("/api/items", { 200, "[]", 0 });

    SK_JsonRequest base (server.getBaseUrl());
    base.setHeader ("content-type", "text/plain");
    base.setHeader ("Content-Type", "application/json");    // replaces, ignoring case
    base.setHeader ("User-Agent", "Brontel Z9300/1.3");

    const auto r = base.get ("api/items").execute();
    ASSERT_EQ (r.statusCode, 200);

    const auto requests = server.getRequests();
    ASSERT_EQ (requests.size(), 1u);
    const auto& received = requests[0];
    EXPECT_EQ (received.method, "GET");
    EXPECT_EQ (received.target, "/api/items");
    EXPECT_TRUE (received.body.empty());
    // values() returns one entry per header line received, so equality with a one-element vector
    // also proves that text/plain was not sent beside its replacement.
    EXPECT_EQ (received.values ("Content-Type"), std::vector<std::string> { "application/json" });
    EXPECT_EQ (received.values ("User-Agent"), std::vector<std::string> { "Brontel Z9300/1.3" });
    EXPECT_TRUE (received.values ("Content-Length").empty());
}

TEST_F (JsonRequestTest, JsonBodyIsPostedAndTravelsWithCopies)
{
    server.setReply ("/submit", { 200, R"({"ok":true})", 0 });

    SK_JsonRequest request (server.getBaseUrl());
    request.jsonBody.setProperty ("name", "Brontel");
    request.jsonBody.setProperty ("gain", 2.5);

    SK_JsonRequest copy (request);
    // No method is chosen here: a request holding JSON properties is expected to go out as POST.
    copy.endpoint = "submit";
    // Changed after copying and before sending. If both objects shared their properties, the
    // server would receive 9 instead of 2.5.
    request.jsonBody.setProperty ("gain", 9);      // the copy keeps its own properties

    const auto r = copy.execute();
    EXPECT_EQ (r.statusCode, 200);
    EXPECT_TRUE ((bool) r.json["ok"]);

    const auto requests = server.getRequests();
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].method, "POST");

    juce::var sent;
    ASSERT_TRUE (juce::JSON::parse (juce::String (requests[0].body), sent).wasOk());
    EXPECT_EQ (sent["name"].toString(), "Brontel");
    EXPECT_DOUBLE_EQ ((double) sent["gain"], 2.5);
}

TEST_F (JsonRequestTest, HeadersToStringGivesOneLinePerKey)
{
    juce::StringPairArray headers (true);
    EXPECT_EQ (SK_JsonRequest::headersToString (headers), "");

    headers.set ("Content-Type", "application/json");
    headers.set ("User-Agent", "Brontel Z9300/1.3");

    EXPECT_EQ (SK_JsonRequest::headersToString (headers),
               "Content-Type: application/json\nUser-Agent: Brontel Z9300/1.3\n");
}

TEST_F (JsonRequestTest, CancelFromAnotherThreadEndsAPendingReplyPromptly)
{
    // The reply is held back for 8 seconds, far beyond the 2.5 second limit below, so a prompt
    // return can't come from the reply.
    server.setReply ("/slow", { 200, "[]", 8000 });
    SK_JsonRequest request = SK_JsonRequest (server.getBaseUrl()).get ("slow");

    std::thread canceller ([&]
    {
        // The server records a request before it starts the delay, so the cancel arrives while
        // execute() is waiting for the reply.
        server.waitForRequests (1, 5000);
        request.cancel();
    });

    const auto start = juce::Time::getMillisecondCounter();
    const auto r = request.execute();
    // Joined before the lambda's captured request leaves scope; destroying a std::thread that is
    // still joinable would end the program.
    canceller.join();

    EXPECT_LT (secondsSince (start), 2.5);
    EXPECT_EQ (r.result, SK_JsonRequest::failureText);
    EXPECT_EQ (r.statusCode, 0);

    // Once cancelled, it stays cancelled and asks nothing more.
    EXPECT_EQ (request.execute().result, SK_JsonRequest::failureText);
    EXPECT_EQ (server.getRequests().size(), 1u);
}

TEST_F (JsonRequestTest, ReadTimeoutAndProgressCallbackEndTheExchange)
{
    server.setReply ("/slow", { 200, "[]", 8000 });

    {
        auto request = SK_JsonRequest (server.getBaseUrl()).get ("slow");
        request.setReadTimeout (400);

        const auto start = juce::Time::getMillisecondCounter();
        const auto r = request.execute();
        EXPECT_LT (secondsSince (start), 2.5);
        EXPECT_EQ (r.result, SK_JsonRequest::failureText);

        // The time-out ends one exchange, not the request: a fast reply works.
        server.setReply ("/slow", { 200, "[1]", 0 });
        EXPECT_EQ (request.execute().statusCode, 200);
    }

    {
        auto request = SK_JsonRequest (server.getBaseUrl()).get ("slow");
        request.setProgressCallback ([] { return false; });
        // The block above has already left requests on the server, so the check compares with this
        // count rather than with zero.
        const auto before = server.getRequests().size();

        EXPECT_EQ (request.execute().result, SK_JsonRequest::failureText);
        EXPECT_EQ (server.getRequests().size(), before);
    }
}
