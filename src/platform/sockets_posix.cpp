#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/sockets.h"

namespace platform {

void initialiseSockets() {
    // Nothing to start: BSD sockets belong to the system.
}

SocketHandle openSocket(int family, int type, int protocol) {
    return SocketHandle(::socket(family, type | SOCK_CLOEXEC, protocol));
}

bool setNonBlocking(SocketHandle socket) {
    const int flags = ::fcntl(socket.native(), F_GETFL, 0);
    return flags >= 0 && ::fcntl(socket.native(), F_SETFL, flags | O_NONBLOCK) == 0;
}

void closeSocket(SocketHandle socket) {
    if (socket.valid()) ::close(socket.native());
}

int connectSocket(SocketHandle socket, const sockaddr* address, SocketLength length) {
    return ::connect(socket.native(), address, length);
}

bool pendingError(SocketHandle socket, int& error) {
    socklen_t length = sizeof error;
    return ::getsockopt(socket.native(), SOL_SOCKET, SO_ERROR, &error, &length) == 0;
}

int waitForSocket(SocketHandle socket, short events, int timeoutMs) {
    pollfd entry{socket.native(), events, 0};
    return ::poll(&entry, 1, timeoutMs);
}

long sendSome(SocketHandle socket, const void* data, std::size_t size) {
    return ::send(socket.native(), data, size, MSG_NOSIGNAL);
}

long receiveSome(SocketHandle socket, void* data, std::size_t size) {
    return ::recv(socket.native(), data, size, 0);
}

int lastSocketError() {
    return errno;
}

void setLastSocketError(int error) {
    errno = error;
}

bool interruptedCall(int error) {
    return error == EINTR;
}

bool wouldBlock(int error) {
    return error == EAGAIN || error == EWOULDBLOCK;
}

bool connectStillRunning(int error) {
    return error == EINPROGRESS;
}

int timedOutError() {
    return ETIMEDOUT;
}

namespace {

// "Connection refused" as the middle of a sentence; an all-capitals word stays as it is.
std::string lowerFirst(const char* text) {
    std::string out = text != nullptr ? text : "";
    if (!out.empty() && out[0] >= 'A' && out[0] <= 'Z' &&
        (out.size() < 2 || !(out[1] >= 'A' && out[1] <= 'Z')))
        out[0] = static_cast<char>(out[0] - 'A' + 'a');
    return out;
}

}  // namespace

std::string socketErrorText(int error) {
    return lowerFirst(std::strerror(error));
}

std::string resolverErrorText(int code) {
    return lowerFirst(::gai_strerror(code));
}

}  // namespace platform
