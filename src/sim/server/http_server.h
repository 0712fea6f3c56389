// A small HTTP/1.1 server on 127.0.0.1: one thread per connection (bounded), one request per connection.
// A client that is slow to send its request cannot hold a connection past the request deadline, and when
// every connection is taken the one that has waited longest for its request makes room for the newcomer.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/sockets.h"
#include "platform/wake_signal.h"

namespace sim {

struct HttpRequest {
    std::string method;
    std::string target;   // path and query as sent
    std::string version;  // "HTTP/1.0" or "HTTP/1.1"
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    std::string header(const std::string& name) const;  // case-insensitive; empty when absent
};

// The response side of one connection, handed to the request handler.
class ResponseWriter {
public:
    ResponseWriter(platform::SocketHandle socket, platform::SocketHandle stopSignal, int timeoutMs)
        : socket_(socket), stopSignal_(stopSignal), timeoutMs_(timeoutMs) {}
    [[nodiscard]] bool write(const void* data, std::size_t size);
    [[nodiscard]] bool write(const std::string& text) { return write(text.data(), text.size()); }
    // Blocks until the peer closes, the server stops or timeoutMs passes (the "kept open" fault).
    void holdOpen(int timeoutMs);
    // Sleeps up to delayMs, returning early when the server stops.
    void pause(int delayMs);

private:
    platform::SocketHandle socket_;
    platform::SocketHandle stopSignal_;  // readable once the server stops
    int timeoutMs_;
};

using RequestHandler = std::function<void(const HttpRequest& request, ResponseWriter& response)>;

struct HttpServerLimits {
    std::size_t maxConnections = 64;
    std::size_t maxHeadBytes = std::size_t{16} * 1024;
    std::size_t maxBodyBytes = std::size_t{1} << 20;  // requests are documents of a few hundred bytes
    int ioTimeoutMs = 10000;                          // each read and write of an answer
    int requestDeadlineMs = 5000;  // the whole request, head and body, must arrive within it
};

using ServerLog = std::function<void(const std::string& line)>;

class HttpServer {
public:
    explicit HttpServer(RequestHandler handler, HttpServerLimits limits = {}, ServerLog log = {});
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Listens on 127.0.0.1:port (0 picks a free port). False when the port cannot be bound.
    [[nodiscard]] bool start(std::uint16_t port);
    void stop();
    std::uint16_t port() const { return port_; }

    // While set, the port refuses connections; it is in force when this returns.
    void setRefuseConnections(bool refuse);

private:
    struct Worker {
        std::thread thread;
        std::atomic<bool> done{false};
        platform::SocketHandle socket;  // guarded by workersMutex_: invalid once the worker closes it
        bool reading = true;            // guarded by workersMutex_: still waiting for its request
        std::uint64_t order = 0;        // accept order: the lowest has waited longest
        platform::WakeSignal evict;     // raised to end its wait for the request when room is made
    };

    void acceptLoop();
    void serve(Worker& worker, platform::SocketHandle socket);
    // Called by the accept loop with listenMutex_ held: brings the listener in line with refuse_.
    void applyRefusal();
    void reapFinished();
    // Ends the connection that has waited longest for its request; false when every one is answering.
    bool makeRoom();

    RequestHandler handler_;
    HttpServerLimits limits_;
    ServerLog log_;
    std::uint64_t accepted_ = 0;
    // Only the accept loop changes it once the loop runs, so no thread closes a socket another waits on.
    platform::SocketHandle listener_;
    platform::WakeSignal stopSignal_;  // raised once at stop: wakes every wait of every thread
    platform::WakeSignal kickSignal_;  // wakes the accept loop when the refusal switch changes
    std::mutex listenMutex_;
    std::condition_variable refusalApplied_;
    std::uint16_t port_ = 0;
    bool refuse_ = false;       // guarded by listenMutex_: what was asked
    bool refusing_ = false;     // guarded by listenMutex_: what the listener does
    bool loopRunning_ = false;  // guarded by listenMutex_
    std::thread acceptThread_;
    std::mutex workersMutex_;
    std::list<Worker> workers_;
};

}  // namespace sim
