// The listening side of the socket module: a port on 127.0.0.1 that is ours alone, connections accepted
// without blocking, a port that refuses for a while and listens again, and a wait on several sockets.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/sockets.h"

namespace {

using platform::SocketHandle;

constexpr int kBacklog = 8;
// Long enough for a loaded machine; each wait below ends by an event long before it.
constexpr int kEventWaitMs = 30000;

sockaddr_in loopbackAddress(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A blocking connect to 127.0.0.1:port: 0 when connected, else the socket error.
int connectTo(std::uint16_t port, SocketHandle& socket) {
    socket = platform::openSocket(AF_INET, SOCK_STREAM, 0);
    if (!socket.valid()) return platform::lastSocketError();
    const sockaddr_in address = loopbackAddress(port);
    if (platform::connectSocket(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        return 0;
    const int error = platform::lastSocketError();
    platform::closeSocket(socket);
    socket = {};
    return error;
}

// The next connection on the listener, once one is there.
SocketHandle acceptWaiting(SocketHandle listener) {
    platform::SocketWait entry{listener, POLLIN};
    if (platform::waitForSockets(&entry, 1, kEventWaitMs) <= 0) return {};
    return platform::acceptConnection(listener);
}

bool sendText(SocketHandle socket, const std::string& text) {
    return platform::sendSome(socket, text.data(), text.size()) == static_cast<long>(text.size());
}

// What arrives on the socket next (waiting for it), empty when the peer closed or on error.
std::string receiveText(SocketHandle socket) {
    platform::SocketWait entry{socket, POLLIN};
    if (platform::waitForSockets(&entry, 1, kEventWaitMs) <= 0) return {};
    char buffer[256];
    const long got = platform::receiveSome(socket, buffer, sizeof buffer);
    return got > 0 ? std::string(buffer, static_cast<std::size_t>(got)) : std::string();
}

TEST(ListeningSocketsTest, AcceptedConnectionsCarryBytesBothWaysAndNeverBlock) {
    const SocketHandle listener = platform::listenOnLoopback(0, kBacklog);
    ASSERT_TRUE(listener.valid()) << platform::socketErrorText(platform::lastSocketError());
    const std::uint16_t port = platform::localPort(listener);
    ASSERT_NE(port, 0);
    SocketHandle client;
    ASSERT_EQ(connectTo(port, client), 0);
    const SocketHandle accepted = acceptWaiting(listener);
    ASSERT_TRUE(accepted.valid());

    // Nothing sent yet: a read says "would block" instead of waiting, as the server's workers expect.
    char byte = 0;
    EXPECT_EQ(platform::receiveSome(accepted, &byte, 1), -1);
    EXPECT_TRUE(platform::wouldBlock(platform::lastSocketError()));

    ASSERT_TRUE(sendText(client, "GET"));
    EXPECT_EQ(receiveText(accepted), "GET");
    ASSERT_TRUE(sendText(accepted, "200"));
    EXPECT_EQ(receiveText(client), "200");

    // The sending side's end reaches the peer as the end of the stream.
    EXPECT_TRUE(platform::shutdownSocket(accepted, platform::ShutdownSide::sending));
    EXPECT_EQ(receiveText(client), "");
    for (const SocketHandle socket : {client, accepted, listener}) platform::closeSocket(socket);
}

// The port is ours while we listen: no other socket binds it, even one that asks to share addresses
// (on Windows SO_REUSEADDR alone would let it take the port).
TEST(ListeningSocketsTest, NoOtherSocketTakesTheListeningPort) {
    const SocketHandle listener = platform::listenOnLoopback(0, kBacklog);
    ASSERT_TRUE(listener.valid());
    const std::uint16_t port = platform::localPort(listener);

    const SocketHandle second = platform::listenOnLoopback(port, kBacklog);
    EXPECT_FALSE(second.valid());
    platform::closeSocket(second);

    const SocketHandle intruder = platform::openSocket(AF_INET, SOCK_STREAM, 0);
    ASSERT_TRUE(intruder.valid());
    const int yes = 1;
    (void)::setsockopt(intruder.native(), SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&yes),
                       sizeof yes);
    const sockaddr_in address = loopbackAddress(port);
    EXPECT_NE(::bind(intruder.native(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    platform::closeSocket(intruder);
    platform::closeSocket(listener);
}

// The stand-in server's "refuse" fault: the port refuses connections (a refused connect, not one that is
// accepted and then dropped), then listens again on the same port, also after connections were served.
TEST(ListeningSocketsTest, AStoppedListenerRefusesAndListensAgainOnItsPort) {
    SocketHandle listener = platform::listenOnLoopback(0, kBacklog);
    ASSERT_TRUE(listener.valid());
    const std::uint16_t port = platform::localPort(listener);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        SocketHandle client;
        ASSERT_EQ(connectTo(port, client), 0);
        const SocketHandle served = acceptWaiting(listener);
        ASSERT_TRUE(served.valid());
        // The server ends first, as the stand-in does: its side waits out TIME_WAIT on the port.
        (void)platform::shutdownSocket(served, platform::ShutdownSide::sending);
        EXPECT_EQ(receiveText(client), "");
        platform::closeSocket(served);
        platform::closeSocket(client);

        listener = platform::stopListening(listener);
        const int error = connectTo(port, client);
        EXPECT_NE(error, 0);
        EXPECT_NE(platform::socketErrorText(error).find("refused"), std::string::npos)
            << platform::socketErrorText(error);
        platform::closeSocket(client);

        listener = platform::listenAgain(listener, port, kBacklog);
        ASSERT_TRUE(listener.valid()) << platform::socketErrorText(platform::lastSocketError());
        EXPECT_EQ(platform::localPort(listener), port);
    }
    platform::closeSocket(listener);
}

// A connection the server cannot take is closed at once, with a reset where the system sends one: the
// client's read ends without a byte, and an error it gets names the reset. (Wine ends the connection in
// order instead; Linux and Windows send the reset.)
TEST(ListeningSocketsTest, AResetCloseEndsThePeersReadWithoutAByte) {
    const SocketHandle listener = platform::listenOnLoopback(0, kBacklog);
    ASSERT_TRUE(listener.valid());
    SocketHandle client;
    ASSERT_EQ(connectTo(platform::localPort(listener), client), 0);
    const SocketHandle accepted = acceptWaiting(listener);
    ASSERT_TRUE(accepted.valid());
    ASSERT_TRUE(sendText(client, "GET"));  // unread by the server when it closes
    platform::resetAndClose(accepted);

    platform::SocketWait entry{client, POLLIN};
    ASSERT_GT(platform::waitForSockets(&entry, 1, kEventWaitMs), 0);
    char byte = 0;
    const long got = platform::receiveSome(client, &byte, 1);
    EXPECT_LE(got, 0);
    if (got < 0) {
        const std::string text = platform::socketErrorText(platform::lastSocketError());
        EXPECT_NE(text.find("reset"), std::string::npos) << text;
    }
    platform::closeSocket(client);
    platform::closeSocket(listener);
}

// The stand-in server makes room by shutting down the connection that has waited longest for its request:
// its client sees the end at once, not at the server's request deadline. (The worker's own wait is ended by
// a wake signal: on Windows a shutdown from another thread does not end a wait on the socket.)
TEST(ListeningSocketsTest, AShutDownConnectionEndsForThePeerAtOnce) {
    const SocketHandle listener = platform::listenOnLoopback(0, kBacklog);
    ASSERT_TRUE(listener.valid());
    SocketHandle client;
    ASSERT_EQ(connectTo(platform::localPort(listener), client), 0);
    const SocketHandle accepted = acceptWaiting(listener);
    ASSERT_TRUE(accepted.valid());
    EXPECT_TRUE(platform::shutdownSocket(accepted, platform::ShutdownSide::both));

    platform::SocketWait entry{client, POLLIN};
    ASSERT_GT(platform::waitForSockets(&entry, 1, kEventWaitMs), 0) << "the end did not reach the client";
    char byte = 0;
    EXPECT_LE(platform::receiveSome(client, &byte, 1), 0);
    for (const SocketHandle socket : {client, accepted, listener}) platform::closeSocket(socket);
}

TEST(ListeningSocketsTest, AWaitOnSeveralSocketsSaysWhichIsReadyAndSkipsInvalidOnes) {
    SocketHandle ends[2][2];
    for (auto& pair : ends) ASSERT_TRUE(platform::openConnectedPair(pair[0], pair[1]));
    ASSERT_TRUE(sendText(ends[1][0], "x"));
    platform::SocketWait entries[3] = {{ends[0][1], POLLIN}, {SocketHandle(), POLLIN}, {ends[1][1], POLLIN}};
    entries[1].revents = 7;  // stale: must be cleared
    EXPECT_EQ(platform::waitForSockets(entries, 3, kEventWaitMs), 1);
    EXPECT_EQ(entries[0].revents, 0);
    EXPECT_EQ(entries[1].revents, 0);
    EXPECT_NE(entries[2].revents & POLLIN, 0);

    // Nothing ready: a zero time-out says so at once.
    platform::SocketWait quiet[2] = {{ends[0][1], POLLIN}, {SocketHandle(), POLLIN}};
    EXPECT_EQ(platform::waitForSockets(quiet, 2, 0), 0);

    // A pair carries bytes both ways.
    ASSERT_TRUE(sendText(ends[0][1], "back"));
    EXPECT_EQ(receiveText(ends[0][0]), "back");
    for (auto& pair : ends)
        for (const SocketHandle socket : pair) platform::closeSocket(socket);
}

}  // namespace
