// A server on 127.0.0.1 that answers every request with a fixed beginning and then misbehaves: a body
// that never ends, or one byte at a time. It counts what it managed to send, so a test can tell how much a
// client took before it hung up. Each body is bounded (maxBytes), so a client that never hangs up still
// ends its test.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/sockets.h"
#include "platform/wake_signal.h"

namespace testsupport {

class HostileServer {
public:
    struct Behaviour {
        std::string prefix;                  // sent first: reply head, status block, ...
        std::uint64_t maxBytes = 32u << 20;  // body bytes after the prefix, at most
        int pauseMs = 0;                     // 0: as fast as the client takes them; else one byte per pause
    };

    explicit HostileServer(Behaviour behaviour) : behaviour_(std::move(behaviour)) {
        listener_ = platform::listenOnLoopback(0, 8);
        if (!listener_.valid() || !stop_.open()) return;
        port_ = platform::localPort(listener_);
        acceptor_ = std::thread([this] { acceptLoop(); });
    }
    ~HostileServer() {
        stopping_ = true;
        stop_.raise();
        if (acceptor_.joinable()) acceptor_.join();
        for (std::thread& thread : connections_) thread.join();
        platform::closeSocket(listener_);
    }
    HostileServer(const HostileServer&) = delete;
    HostileServer& operator=(const HostileServer&) = delete;

    std::uint16_t port() const { return port_; }
    // Body bytes sent on all connections so far.
    std::uint64_t bodyBytesSent() const { return sent_; }
    // Waits until a connection has ended (the client hung up or the body was all sent).
    void waitForAnEnd() {
        std::unique_lock lock(mutex_);
        ended_.wait(lock, [this] { return ends_ > 0; });
    }

private:
    // Waits until the socket is ready for events, or the server stops (false).
    bool waitFor(platform::SocketHandle socket, short events) const {
        for (;;) {
            platform::SocketWait entries[2] = {{socket, events}, {stop_.socket(), POLLIN}};
            const int ready = platform::waitForSockets(entries, 2, -1);
            if (ready < 0 && platform::interruptedCall(platform::lastSocketError())) continue;
            return ready > 0 && entries[1].revents == 0;
        }
    }

    void acceptLoop() {
        while (waitFor(listener_, POLLIN)) {
            const platform::SocketHandle connection = platform::acceptConnection(listener_);
            if (!connection.valid()) continue;
            connections_.emplace_back([this, connection] { serve(connection); });
        }
    }

    // Reads the request head and as much body as Content-Length says, then answers.
    void readRequest(platform::SocketHandle socket) {
        std::string request;
        char buffer[4096];
        std::size_t wanted = std::string::npos;
        while (request.size() < wanted) {
            if (!waitFor(socket, POLLIN)) return;
            const long got = platform::receiveSome(socket, buffer, sizeof buffer);
            if (got < 0 && platform::wouldBlock(platform::lastSocketError())) continue;
            if (got <= 0) return;
            request.append(buffer, static_cast<std::size_t>(got));
            const std::size_t headEnd = request.find("\r\n\r\n");
            if (headEnd == std::string::npos || wanted != std::string::npos) continue;
            std::size_t length = 0;
            for (const char* name : {"Content-Length: ", "content-length: "})
                if (const std::size_t at = request.find(name); at != std::string::npos)
                    length = std::stoul(request.substr(at + std::string(name).size()));
            wanted = headEnd + 4 + length;
        }
    }

    void serve(platform::SocketHandle socket) {
        readRequest(socket);
        if (send(socket, behaviour_.prefix.data(), behaviour_.prefix.size())) {
            const std::vector<char> chunk(behaviour_.pauseMs > 0 ? 1 : 65536, 'x');
            std::uint64_t body = 0;
            while (!stopping_ && body < behaviour_.maxBytes) {
                const std::size_t size = static_cast<std::size_t>(
                    std::min<std::uint64_t>(chunk.size(), behaviour_.maxBytes - body));
                if (!send(socket, chunk.data(), size)) break;
                body += size;
                sent_ += size;
                if (behaviour_.pauseMs > 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(behaviour_.pauseMs));
            }
        }
        platform::closeSocket(socket);
        std::lock_guard lock(mutex_);
        ++ends_;
        ended_.notify_all();
    }

    // Sends it all, waiting while the client does not take more; false once it hung up or the server stops.
    bool send(platform::SocketHandle socket, const char* data, std::size_t size) const {
        while (size > 0) {
            if (!waitFor(socket, POLLOUT)) return false;
            const long done = platform::sendSome(socket, data, size);
            if (done < 0 && platform::wouldBlock(platform::lastSocketError())) continue;
            if (done <= 0) return false;
            data += done;
            size -= static_cast<std::size_t>(done);
        }
        return true;
    }

    Behaviour behaviour_;
    platform::SocketHandle listener_;
    platform::WakeSignal stop_;  // raised once the server ends: every wait of every thread ends
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<std::uint64_t> sent_{0};
    std::thread acceptor_;
    std::vector<std::thread> connections_;
    std::mutex mutex_;
    std::condition_variable ended_;
    int ends_ = 0;
};

// The reply head the raw path wants, then a status block announcing this many bytes.
inline std::string rawReplyPrefix(std::int64_t announced) {
    return "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n1\r\n" + std::to_string(announced) + "||\r\n";
}

}  // namespace testsupport
