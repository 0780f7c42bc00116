/*
 * Runs one blocking HTTP exchange over a juce::WebInputStream and turns the outcome into an
 * SK_JsonResponse. execute() builds the stream, publishes its address in activeStream, connects,
 * reads the body in small chunks and parses it as JSON; a broken exchange ends in fail() instead.
 * cancel() and the Watchdog thread reach the stream from other threads through
 * cancelActiveStream(), and streamLock keeps that pointer valid while they use it.
 */
#include "SK_JsonRequest.h"
#include "SK_GuardedReader.h"

#include <condition_variable>
#include <thread>

SK_JsonRequest::SK_JsonRequest (const juce::String& baseUrl)
    : url (baseUrl)
{
}

// A std::mutex cannot be copied, so the members are listed by hand. A new setting that must
// survive get() has to be added here and in operator= as well.
SK_JsonRequest::SK_JsonRequest (const SK_JsonRequest& other)
    : response (other.response),
      url (other.url),
      requestHeaders (other.requestHeaders),
      method (other.method),
      endpoint (other.endpoint),
      jsonBody (other.jsonBody),
      readTimeoutMs (other.readTimeoutMs),
      progressCallback (other.progressCallback)
{
}

// The target keeps its own cancelled flag: assigning to a cancelled request does not revive it.
SK_JsonRequest& SK_JsonRequest::operator= (const SK_JsonRequest& other)
{
    if (this != &other)
    {
        response = other.response;
        url = other.url;
        requestHeaders = other.requestHeaders;
        method = other.method;
        endpoint = other.endpoint;
        jsonBody.clear();

        // DynamicObject has no const accessor for its properties.
        jsonBody.getProperties() = const_cast<juce::DynamicObject&> (other.jsonBody).getProperties();

        readTimeoutMs = other.readTimeoutMs;
        progressCallback = other.progressCallback;
    }

    return *this;
}

SK_JsonRequest::~SK_JsonRequest() = default;

void SK_JsonRequest::setHeader (const juce::String& name, const juce::String& value)
{
    requestHeaders.set (name, value);
}

// Base URL, headers, body, time-out and callback carry over and this object stays as it was.
// Cancelling this object does not reach the returned copy.
SK_JsonRequest SK_JsonRequest::get (const juce::String& path) const
{
    SK_JsonRequest copy (*this);
    copy.method = "GET";
    copy.endpoint = path;
    return copy;
}

// Gives one line per header, the form withExtraHeaders takes: Accept with the value text/plain
// becomes "Accept: text/plain" and a newline. No headers give an empty string.
juce::String SK_JsonRequest::headersToString (const juce::StringPairArray& headers)
{
    juce::String text;

    for (const auto& key : headers.getAllKeys())
        text << key << ": " << headers[key] << "\n";

    return text;
}

void SK_JsonRequest::cancel()
{
    {
        const std::lock_guard<std::mutex> guard (streamLock);
        // The flag is set under the lock that StreamRegistration takes, so a racing execute()
        // either sees the flag or has already published its stream for the call below. The inner
        // scope must end first, because cancelActiveStream() takes the same non-recursive mutex.
        cancelled = true;
    }

    cancelActiveStream();
}

void SK_JsonRequest::cancelActiveStream()
{
    const std::lock_guard<std::mutex> guard (streamLock);

    // WebInputStream::cancel is made for this: it ends a blocking connect or
    // read on the other thread within one network poll.
    if (activeStream != nullptr)
        activeStream->cancel();
}

// Drops any body and JSON but keeps the status code and headers already received, so a caller can
// still tell how far the exchange got.
SK_JsonResponse SK_JsonRequest::fail()
{
    response.result = failureText;
    response.body = {};
    response.json = juce::var();

    if (response.statusCode < 0)
        response.statusCode = 0;

    return response;
}

// Cancels the request's stream if it is still alive after timeoutMs. With a time-out of 0 or less
// no thread is started, and the destructor has nothing to join.
struct SK_JsonRequest::Watchdog
{
    Watchdog (SK_JsonRequest& request, int timeoutMs)
    {
        if (timeoutMs <= 0)
            return;

        thread = std::thread ([this, &request, timeoutMs]
        {
            std::unique_lock<std::mutex> l (mutex);

            // The predicate covers spurious wake-ups and a finish flagged before the wait began;
            // wait_for returns false only when the time ran out with finished still unset.
            if (! wake.wait_for (l, std::chrono::milliseconds (timeoutMs), [this] { return finished; }))
                request.cancelActiveStream();
        });
    }

    ~Watchdog()
    {
        if (! thread.joinable())
            return;

        {
            const std::lock_guard<std::mutex> l (mutex);
            finished = true;
        }

        wake.notify_all();
        // After the join the thread can no longer touch the request, which it holds by reference.
        thread.join();
    }

    std::mutex mutex;
    std::condition_variable wake;
    bool finished = false;
    std::thread thread;
};

SK_JsonResponse SK_JsonRequest::execute()
{
    response = {};

    auto target = url.getChildURL (endpoint);
    const auto hasBody = jsonBody.getProperties().size() > 0;

    if (hasBody)
    {
        juce::MemoryOutputStream json;
        jsonBody.writeAsJSON (json, 0, false, 20);
        target = target.withPOSTData (json.toString());
    }

    // The stream is made here rather than by URL::createInputStream so that
    // cancel() can reach it while it is still connecting.
    // Without a body this is a plain request: no POST machinery, no
    // Content-Length.
    juce::WebInputStream stream (target, hasBody);

    const auto extraHeaders = headersToString (requestHeaders);

    if (extraHeaders.isNotEmpty())
        stream.withExtraHeaders (extraHeaders);

    stream.withConnectionTimeout (connectionTimeoutMs);
    stream.withNumRedirectsToFollow (5);

    // An empty method leaves the verb to the stream: POST when hasBody is set, otherwise GET.
    if (method.isNotEmpty())
        stream.withCustomRequestCommand (method);

    // Publishes the stream for as long as this object lives and reads the cancelled flag in the
    // same locked step, so no cancel() can slip in between the two.
    struct StreamRegistration
    {
        StreamRegistration (SK_JsonRequest& r, juce::WebInputStream& s) : request (r)
        {
            const std::lock_guard<std::mutex> guard (request.streamLock);
            wasCancelled = request.cancelled;
            request.activeStream = &s;
        }

        ~StreamRegistration()
        {
            const std::lock_guard<std::mutex> guard (request.streamLock);
            request.activeStream = nullptr;
        }

        SK_JsonRequest& request;
        bool wasCancelled = false;
    };

    // Declared after the stream and before the watchdog, so on every return the watchdog is joined
    // first, then activeStream is cleared, and only then is the stream destroyed.
    const StreamRegistration registration (*this, stream);

    if (registration.wasCancelled || (progressCallback && ! progressCallback()))
        return fail();

    // A blocked connect or read cannot look at the clock, so a watchdog ends
    // the exchange when the time is up.
    Watchdog watchdog (*this, readTimeoutMs);

    const auto connected = stream.connect (nullptr);
    response.statusCode = juce::jmax (0, stream.getStatusCode());
    response.headers = stream.getResponseHeaders();

    if (! connected || stream.isError())
        return fail();

    juce::MemoryOutputStream bodyBytes;
    char buffer[1024];

    while (! stream.isExhausted())
    {
        if (progressCallback && ! progressCallback())
            return fail();

        const auto numRead = stream.read (buffer, (int) sizeof (buffer));

        // An end of data and an error both stop the loop here; the isError() check after it tells
        // them apart.
        if (numRead <= 0)
            break;

        bodyBytes.write (buffer, (size_t) numRead);

        // A reply larger than any we expect is not read on.
        if ((juce::int64) bodyBytes.getDataSize() > SK_GuardedReader::maxReplyBytes)
        {
            // fail() clears the partial results, then its general text is replaced by the specific
            // one.
            fail();
            response.result = "The reply is too large";
            return response;
        }
    }

    // A transfer that broke off (cancelled, stalled, reset) is not a reply.
    if (stream.isError())
        return fail();

    response.result = {};
    response.body = bodyBytes.toString();
    // An empty message means success. Text that does not parse sets result, while body, headers
    // and status stay available.
    response.result = SK_GuardedReader::parseJson (response.body, response.json).getErrorMessage();
    return response;
}
