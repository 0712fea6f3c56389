// A server on 127.0.0.1 that answers every request with a fixed beginning and then misbehaves: a body
// that never ends, or one byte at a time. It counts what it managed to send, so a test can tell how much a
// client took before it hung up. Each body is bounded (maxBytes), so a client that never hangs up still
// ends its test.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class HostileServer {
public:
    struct Behaviour {
        std::string prefix;                  // sent first: reply head, status block, ...
        std::uint64_t maxBytes = 32u << 20;  // body bytes after the prefix, at most
        int pauseMs = 0;                     // 0: as fast as the client takes them; else one byte per pause
    };

    explicit HostileServer(Behaviour behaviour) : behaviour_(std::move(behaviour)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 8) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
        acceptor_ = std::thread([this] { acceptLoop(); });
    }
    ~HostileServer() {
        stopping_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        if (acceptor_.joinable()) acceptor_.join();
        for (std::thread& thread : connections_) thread.join();
        ::close(listener_);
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
    void acceptLoop() {
        while (!stopping_) {
            pollfd entry{listener_, POLLIN, 0};
            if (::poll(&entry, 1, 100) <= 0) continue;
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            connections_.emplace_back([this, fd] { serve(fd); });
        }
    }

    // Reads the request head and as much body as Content-Length says, then answers.
    void readRequest(int fd) {
        std::string request;
        char buffer[4096];
        std::size_t wanted = std::string::npos;
        while (request.size() < wanted) {
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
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

    void serve(int fd) {
        readRequest(fd);
        if (send(fd, behaviour_.prefix.data(), behaviour_.prefix.size())) {
            const std::vector<char> chunk(behaviour_.pauseMs > 0 ? 1 : 65536, 'x');
            std::uint64_t body = 0;
            while (!stopping_ && body < behaviour_.maxBytes) {
                const std::size_t size = static_cast<std::size_t>(
                    std::min<std::uint64_t>(chunk.size(), behaviour_.maxBytes - body));
                if (!send(fd, chunk.data(), size)) break;
                body += size;
                sent_ += size;
                if (behaviour_.pauseMs > 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(behaviour_.pauseMs));
            }
        }
        ::close(fd);
        std::lock_guard lock(mutex_);
        ++ends_;
        ended_.notify_all();
    }

    static bool send(int fd, const char* data, std::size_t size) {
        while (size > 0) {
            const ssize_t done = ::send(fd, data, size, MSG_NOSIGNAL);
            if (done <= 0) return false;
            data += done;
            size -= static_cast<std::size_t>(done);
        }
        return true;
    }

    Behaviour behaviour_;
    int listener_ = -1;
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
