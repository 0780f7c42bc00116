/*
 * Accepts loopback connections on one thread and serves each on a worker thread of its own, which
 * reads a single request, records it, looks up the reply and sends it. The mutex guards the
 * replies and the recorded requests, which tests read and change while workers run. The condition
 * variable is notified both when a request is recorded and when the server stops. Socket waits are
 * cut into 50 ms polls so that the threads notice the stopping flag and the destructor can join
 * them.
 */
#include "LocalHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <sstream>

namespace
{
    std::string lower (std::string s)
    {
        // The character is taken as unsigned because std::tolower is undefined for negative values
        // other than EOF.
        std::transform (s.begin(), s.end(), s.begin(), [] (unsigned char c) { return (char) std::tolower (c); });
        return s;
    }

    std::string trim (const std::string& s)
    {
        const auto b = s.find_first_not_of (" \t\r\n");
        const auto e = s.find_last_not_of (" \t\r\n");
        // Text of blanks alone gives an empty string. For " a b\r", b is 1 and e is 3, so three
        // characters, "a b", are kept.
        return b == std::string::npos ? std::string() : s.substr (b, e - b + 1);
    }

    const char* reasonFor (int status)
    {
        switch (status)
        {
            case 200: return "OK";
            case 401: return "Unauthorized";
            case 404: return "Not Found";
            case 500: return "Internal Server Error";
            default:  return "Status";
        }
    }

    void sendAll (int socket, const std::string& data)
    {
        size_t sent = 0;

        while (sent < data.size())
        {
            // send() may take just part of the data, so the loop continues from the count already
            // sent. MSG_NOSIGNAL turns a client that has hung up, as after a time-out, into an
            // error return instead of a SIGPIPE that would end the test process.
            const auto n = ::send (socket, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);

            if (n <= 0)
                return;

            sent += (size_t) n;
        }
    }
}

std::vector<std::string> LocalHttpServer::Request::values (const std::string& name) const
{
    std::vector<std::string> found;

    for (const auto& h : headers)
        if (lower (h.first) == lower (name))
            found.push_back (h.second);

    return found;
}

LocalHttpServer::LocalHttpServer()
{
    listenSocket = ::socket (AF_INET, SOCK_STREAM, 0);

    const int yes = 1;
    ::setsockopt (listenSocket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof (yes));

    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    address.sin_port = 0;   // the kernel picks a free port

    if (::bind (listenSocket, (sockaddr*) &address, sizeof (address)) == 0 && ::listen (listenSocket, 16) == 0)
    {
        socklen_t length = sizeof (address);
        ::getsockname (listenSocket, (sockaddr*) &address, &length);
        // The port is stored before the thread starts. If bind or listen fails, it stays 0 and no
        // thread exists, which is why the destructor tests joinable().
        port = ntohs (address.sin_port);
        acceptThread = std::thread ([this] { acceptLoop(); });
    }
}

LocalHttpServer::~LocalHttpServer()
{
    stopping = true;
    changed.notify_all();

    // The accept thread goes first because it adds to workers; once it has ended, the vector can
    // be walked without a lock.
    if (acceptThread.joinable())
        acceptThread.join();

    for (auto& w : workers)
        w.join();

    if (listenSocket >= 0)
        ::close (listenSocket);
}

std::string LocalHttpServer::getBaseUrl() const
{
    return "http://127.0.0.1:" + std::to_string (port);
}

void LocalHttpServer::setReply (const std::string& target, Reply reply)
{
    const std::lock_guard<std::mutex> l (mutex);
    replies[target] = std::move (reply);
}

std::vector<LocalHttpServer::Request> LocalHttpServer::getRequests() const
{
    const std::lock_guard<std::mutex> l (mutex);
    return requests;
}

bool LocalHttpServer::waitForRequests (size_t count, int timeoutMs) const
{
    std::unique_lock<std::mutex> l (mutex);
    // Counts all requests since construction, not since this call, and returns at once if enough
    // are already there. False means the time ran out.
    return changed.wait_for (l, std::chrono::milliseconds (timeoutMs), [&] { return requests.size() >= count; });
}

int LocalHttpServer::findClosedPort()
{
    const int s = ::socket (AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    ::bind (s, (sockaddr*) &address, sizeof (address));
    socklen_t length = sizeof (address);
    ::getsockname (s, (sockaddr*) &address, &length);
    ::close (s);   // bound but never listening: connections are refused
    return ntohs (address.sin_port);
}

bool LocalHttpServer::sleepUnlessStopped (int ms)
{
    std::unique_lock<std::mutex> l (mutex);
    // wait_for returns the predicate's value, so the negation gives true when the full delay has
    // passed and false on stopping. The mutex is released during the wait, so other workers can go
    // on.
    return ! changed.wait_for (l, std::chrono::milliseconds (ms), [this] { return stopping.load(); });
}

void LocalHttpServer::acceptLoop()
{
    while (! stopping)
    {
        pollfd p { listenSocket, POLLIN, 0 };

        if (::poll (&p, 1, 50) <= 0)
            continue;

        const int client = ::accept (listenSocket, nullptr, nullptr);

        if (client >= 0)
            workers.emplace_back ([this, client] { serve (client); ::close (client); });
    }
}

void LocalHttpServer::serve (int socket)
{
    std::string data;
    size_t headerEnd = std::string::npos;
    char buffer[4096];

    auto receiveMore = [&]
    {
        pollfd p { socket, POLLIN, 0 };

        while (! stopping)
            if (::poll (&p, 1, 50) > 0)
            {
                const auto n = ::recv (socket, buffer, sizeof (buffer), 0);

                if (n <= 0)
                    return false;

                data.append (buffer, (size_t) n);
                return true;
            }

        return false;
    };

    // The blank line may be split between two reads, so the search covers all data received so
    // far.
    while ((headerEnd = data.find ("\r\n\r\n")) == std::string::npos)
        if (! receiveMore())
            return;

    Request request;
    std::istringstream lines (data.substr (0, headerEnd));
    std::string line;
    std::getline (lines, line);
    std::istringstream first (line);
    first >> request.method >> request.target;

    size_t contentLength = 0;

    while (std::getline (lines, line))
    {
        const auto colon = line.find (':');

        if (colon == std::string::npos)
            continue;

        const auto name = line.substr (0, colon);
        // Splitting at the first colon keeps later ones in the value, as in a host with a port.
        // trim also removes the carriage return that getline leaves.
        const auto value = trim (line.substr (colon + 1));
        request.headers.emplace_back (name, value);

        if (lower (name) == "content-length")
            contentLength = (size_t) std::stoul (value);
    }

    // The 4 covers the blank line's "\r\n\r\n". With headerEnd at 100 and a length of 20, reading
    // goes on until 124 bytes are there.
    while (data.size() < headerEnd + 4 + contentLength)
        if (! receiveMore())
            return;

    request.body = data.substr (headerEnd + 4, contentLength);

    Reply reply { 404, "{\"error\":\"not found\"}", 0 };

    {
        // Recorded before anything is sent, so a client that has its response will find its
        // request in the list. The reply is copied so that the lock isn't held during the delay.
        const std::lock_guard<std::mutex> l (mutex);
        requests.push_back (request);

        if (auto it = replies.find (request.target); it != replies.end())
            reply = it->second;
    }

    changed.notify_all();

    if (reply.delayMs > 0 && ! sleepUnlessStopped (reply.delayMs))
        return;

    std::ostringstream out;
    out << "HTTP/1.1 " << reply.status << " " << reasonFor (reply.status) << "\r\n"
        << "Content-Type: application/json\r\n"
        << "Content-Length: " << reply.body.size() << "\r\n"
        << "X-Test-Server: local\r\n"
        << "Connection: close\r\n\r\n"
        << reply.body;
    sendAll (socket, out.str());
}
