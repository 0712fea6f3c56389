#include "platform/sockets.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// A port nobody listens on: bound, never listened to, then closed; a connect to it is refused.
sockaddr_in refusingAddress() {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const platform::SocketHandle probe = platform::openSocket(AF_INET, SOCK_STREAM, 0);
    platform::SocketLength length = sizeof address;
    if (probe.valid() && ::bind(probe.native(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
        (void)::getsockname(probe.native(), reinterpret_cast<sockaddr*>(&address), &length);
    platform::closeSocket(probe);
    return address;
}

// The cause of a failed connect reads as a sentence on every platform; Windows' C runtime has no text for
// Winsock's codes ("unknown error").
TEST(SocketsTest, ARefusedConnectNamesItsCause) {
    const sockaddr_in address = refusingAddress();
    ASSERT_NE(address.sin_port, 0);
    const platform::SocketHandle socket = platform::openSocket(AF_INET, SOCK_STREAM, 0);
    ASSERT_TRUE(socket.valid());
    ASSERT_TRUE(platform::setNonBlocking(socket));
    int error = 0;
    if (platform::connectSocket(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        error = platform::lastSocketError();
        if (platform::connectStillRunning(error)) {
            ASSERT_GT(platform::waitForSocket(socket, POLLOUT, 10000), 0);
            ASSERT_TRUE(platform::pendingError(socket, error));
        }
    }
    platform::closeSocket(socket);
    ASSERT_NE(error, 0);
    const std::string text = platform::socketErrorText(error);
    EXPECT_NE(text.find("refused"), std::string::npos) << text;
    EXPECT_EQ(text.find("nknown error"), std::string::npos) << text;
}

// The text is the middle of a sentence ("cannot connect to ...: connection timed out"): the system's own
// message on Windows ends in a full stop and a line break, which must not reach the cause.
TEST(SocketsTest, ATimeOutReadsAsTheMiddleOfASentence) {
    const std::string text = platform::socketErrorText(platform::timedOutError());
    ASSERT_FALSE(text.empty());
    EXPECT_FALSE(text.front() >= 'A' && text.front() <= 'Z') << text;
    EXPECT_NE(text.back(), '.') << text;
    EXPECT_NE(text.back(), '\n') << text;
}

}  // namespace
