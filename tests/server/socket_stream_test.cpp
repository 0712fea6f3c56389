/*
 * Tests how SocketStream and connectWithinBudget handle time. Read time-outs must never end early
 * against a server that accepts connections but never answers. All addresses of a host share one
 * connect deadline, and a refused address hands over to the next. Most cases inject a fake connect
 * step to record the deadline each attempt receives; the last one uses the real connectAddress.
 */
#include "server/socket_stream.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace {

using namespace server;
using Clock = std::chrono::steady_clock;

// A port on 127.0.0.1 whose connections the kernel completes and nobody ever answers.
class SilentListener {
public:
    // The listener is never accepted from, so connections wait in its backlog of 16 and every read
    // finds nothing.
    SilentListener() : listener_(platform::listenOnLoopback(0, 16)) {
        if (listener_.valid()) port_ = platform::localPort(listener_);
    }
    ~SilentListener() { platform::closeSocket(listener_); }
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;
    std::uint16_t port() const { return port_; }

private:
    platform::SocketHandle listener_;
    std::uint16_t port_ = 0;
};

// Builds an IPv4 stream ResolvedAddress from a dotted literal; the EXPECT flags a literal that
// inet_pton cannot parse.
ResolvedAddress loopback(const char* ip, std::uint16_t port) {
    ResolvedAddress resolved;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    EXPECT_EQ(::inet_pton(AF_INET, ip, &address.sin_addr), 1) << ip;
    std::memcpy(&resolved.address, &address, sizeof address);
    resolved.length = sizeof address;
    resolved.family = AF_INET;
    resolved.socketType = SOCK_STREAM;
    return resolved;
}

// Every read time-out lasts at least as long as asked; a truncated time left once ended them up to 1 ms
// early, which the very first wait already showed.
TEST(SocketStreamTest, ReadTimeOutsNeverEndEarly) {
    SilentListener listener;
    ASSERT_NE(listener.port(), 0);
    constexpr int kTimeoutMs = 20;
    for (int round = 0; round < 10; ++round) {
        // A fresh connection each round, so the ten rounds repeat the first-wait case that the
        // comment above the test describes.
        SocketStream stream;
        ASSERT_TRUE(stream.connect("127.0.0.1", listener.port(), 2000));
        std::string text;
        auto start = Clock::now();
        EXPECT_EQ(stream.readUntil("\r\n", 2048, kTimeoutMs, text), SocketStream::LineStatus::timedOut);
        EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(kTimeoutMs))
            << "readUntil, round " << round;
        std::vector<std::uint8_t> chunk;
        start = Clock::now();
        // readSome reports a time-out as failed rather than as a separate status.
        EXPECT_EQ(stream.readSome(chunk, kTimeoutMs), SocketStream::ReadStatus::failed);
        EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(kTimeoutMs)) << "readSome, round " << round;
    }
}

// All addresses of a host share one deadline: a later address gets what the earlier ones left.
TEST(SocketStreamTest, AddressesShareOneConnectDeadline) {
    const std::vector<ResolvedAddress> three = {loopback("127.0.0.2", 1), loopback("127.0.0.3", 1),
                                                loopback("127.0.0.4", 1)};
    struct Case {
        const char* name;
        int succeedAt;  // index of the attempt that connects; -1 for none
        std::chrono::milliseconds budget;
        std::size_t attempts;
        platform::SocketHandle result;
    };
    // A handle with a distinctive value, compared by value and never used for I/O.
    const platform::SocketHandle connected(42);
    const Case cases[] = {
        {"all fail", -1, std::chrono::milliseconds(20000), 3, {}},
        {"second connects", 1, std::chrono::milliseconds(20000), 2, connected},
        {"budget already spent", 0, std::chrono::milliseconds(-1), 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Clock::time_point deadline = Clock::now() + c.budget;
        std::vector<Clock::time_point> given;
        const platform::SocketHandle socket =
            connectWithinBudget(three, deadline, [&](const ResolvedAddress&, Clock::time_point until) {
                given.push_back(until);
                // Success only at index succeedAt. With index 1, the loop stops after two attempts
                // and the third address is never tried.
                return static_cast<int>(given.size()) - 1 == c.succeedAt ? connected
                                                                         : platform::SocketHandle();
            });
        EXPECT_EQ(socket, c.result);
        ASSERT_EQ(given.size(), c.attempts);
        // Every attempt receives the same absolute deadline, not a per-address share of the time.
        for (const Clock::time_point until : given) EXPECT_EQ(until, deadline);
    }

    // An attempt that uses up the budget leaves nothing for the rest.
    std::size_t attempts = 0;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(5);
    EXPECT_EQ(connectWithinBudget(three, deadline,
                                  [&](const ResolvedAddress&, Clock::time_point until) {
                                      ++attempts;
                                      // This attempt sleeps until its deadline, so once it returns
                                      // the 5 ms are gone and the other two addresses are skipped.
                                      while (Clock::now() < until)
                                          std::this_thread::sleep_for(std::chrono::milliseconds(1));
                                      return platform::SocketHandle();
                                  }),
              platform::SocketHandle());
    EXPECT_EQ(attempts, 1u);
}

TEST(SocketStreamTest, RefusedAddressGivesWayToTheNext) {
    SilentListener listener;
    ASSERT_NE(listener.port(), 0);
    // The listener is bound to 127.0.0.1 only: 127.0.0.2 refuses at once.
    const std::vector<ResolvedAddress> addresses = {loopback("127.0.0.2", listener.port()),
                                                    loopback("127.0.0.1", listener.port())};
    // The real connect step must move on after the refusal and return a connected, valid socket to
    // 127.0.0.1.
    const platform::SocketHandle socket =
        connectWithinBudget(addresses, Clock::now() + std::chrono::seconds(5), connectAddress);
    EXPECT_TRUE(socket.valid());
    platform::closeSocket(socket);
}

}  // namespace
