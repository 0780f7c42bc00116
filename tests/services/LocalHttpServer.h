#pragma once

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A small HTTP/1.1 server on 127.0.0.1 for the client tests: it listens on a
// free port, answers each path with a configured reply (404 otherwise), can
// hold a reply back, and records every request it received.
class LocalHttpServer
{
public:
    struct Reply
    {
        int status = 200;
        std::string body;
        int delayMs = 0;            // silence before the reply is sent
    };

    struct Request
    {
        std::string method, target;
        std::vector<std::pair<std::string, std::string>> headers;   // as received
        std::string body;

        // Every value of a header, name compared ignoring case.
        std::vector<std::string> values (const std::string& name) const;
    };

    LocalHttpServer();
    ~LocalHttpServer();

    int getPort() const noexcept            { return port; }
    std::string getBaseUrl() const;

    void setReply (const std::string& target, Reply reply);
    std::vector<Request> getRequests() const;
    bool waitForRequests (size_t count, int timeoutMs) const;

    // A port on 127.0.0.1 that nothing listens on.
    static int findClosedPort();

private:
    void acceptLoop();
    void serve (int socket);
    bool sleepUnlessStopped (int ms);

    int listenSocket = -1;
    int port = 0;
    std::atomic<bool> stopping { false };

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::map<std::string, Reply> replies;
    std::vector<Request> requests;

    std::vector<std::thread> workers;
    std::thread acceptThread;
};
