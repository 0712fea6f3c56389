/*
 * Implements the platform socket layer on POSIX directly over BSD calls: each function returns the
 * system call's result and leaves errno holding any failure, which the error predicates and text
 * helpers then classify. Sockets this file opens are close-on-exec, and accepted connections are
 * also non-blocking. Listeners bind only the IPv4 loopback address, and stopListening followed by
 * listenAgain replaces a listener without freeing its port in between. Where a failure is cleaned
 * up, errno is saved around closeSocket so the caller still sees the original cause.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/sockets.h"

namespace platform {

void initialiseSockets() {
    // Nothing to start: BSD sockets belong to the system.
}

SocketHandle openSocket(int family, int type, int protocol) {
    // Or-ing SOCK_CLOEXEC into type makes the descriptor close-on-exec from creation, so a program
    // started through exec never inherits it.
    return SocketHandle(::socket(family, type | SOCK_CLOEXEC, protocol));
}

bool setNonBlocking(SocketHandle socket) {
    // The current flags are read first so that adding O_NONBLOCK keeps the others; if that read
    // fails, nothing is written.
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
    // The true result only means the option was read; error itself is 0 when the socket has no
    // pending failure.
    socklen_t length = sizeof error;
    return ::getsockopt(socket.native(), SOL_SOCKET, SO_ERROR, &error, &length) == 0;
}

int waitForSocket(SocketHandle socket, short events, int timeoutMs) {
    pollfd entry{socket.native(), events, 0};
    return ::poll(&entry, 1, timeoutMs);
}

int waitForSockets(SocketWait* entries, std::size_t count, int timeoutMs) {
    constexpr std::size_t kMost = 16;  // the servers here wait on three at most
    if (count > kMost) {
        errno = EINVAL;
        return -1;
    }
    pollfd native[kMost];
    for (std::size_t i = 0; i < count; ++i) {
        // poll skips a negative descriptor, which an invalid handle is.
        native[i] = {entries[i].socket.native(), entries[i].events, 0};
    }
    const int ready = ::poll(native, count, timeoutMs);
    // When poll returns 0 or -1, every revents is cleared, so callers can test revents without
    // checking ready first.
    for (std::size_t i = 0; i < count; ++i) entries[i].revents = ready > 0 ? native[i].revents : 0;
    return ready;
}

long sendSome(SocketHandle socket, const void* data, std::size_t size) {
    // MSG_NOSIGNAL turns a send to a closed peer into an EPIPE failure instead of a SIGPIPE; fewer
    // than size bytes may be sent.
    return ::send(socket.native(), data, size, MSG_NOSIGNAL);
}

long receiveSome(SocketHandle socket, void* data, std::size_t size) {
    return ::recv(socket.native(), data, size, 0);
}

namespace {

// Shared by listenOnLoopback and listenAgain. Port 0 lets the system choose a free port; on
// failure the socket is closed and errno still holds the bind or listen error.
SocketHandle boundToLoopback(std::uint16_t port, int backlog) {
    const SocketHandle socket = openSocket(AF_INET, SOCK_STREAM, 0);
    if (!socket.valid()) return {};
    const int yes = 1;
    ::setsockopt(socket.native(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(socket.native(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(socket.native(), backlog) != 0) {
        // closeSocket may change errno, so the bind or listen cause is saved and put back.
        const int error = errno;
        closeSocket(socket);
        errno = error;
        return {};
    }
    return socket;
}

}  // namespace

SocketHandle listenOnLoopback(std::uint16_t port, int backlog) {
    return boundToLoopback(port, backlog);
}

SocketHandle acceptConnection(SocketHandle listener) {
    // accept4 sets close-on-exec and non-blocking atomically on the new descriptor; the peer's
    // address is not asked for.
    return SocketHandle(::accept4(listener.native(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
}

SocketHandle stopListening(SocketHandle listener) {
    // Linux takes a listening socket out of the listening state when its receiving side is shut down.
    ::shutdown(listener.native(), SHUT_RD);
    return listener;
}

SocketHandle listenAgain(SocketHandle stopped, std::uint16_t port, int backlog) {
    // The fresh socket binds while the old one still holds the port (SO_REUSEADDR on both allows it, as the
    // old one no longer listens), so the port is never free for another program in between.
    const SocketHandle fresh = boundToLoopback(port, backlog);
    // The old listener is closed whether or not the rebind worked, and errno keeps the rebind's
    // cause.
    const int error = errno;
    closeSocket(stopped);
    errno = error;
    return fresh;
}

bool shutdownSocket(SocketHandle socket, ShutdownSide side) {
    const int how = side == ShutdownSide::receiving ? SHUT_RD
                    : side == ShutdownSide::sending ? SHUT_WR
                                                    : SHUT_RDWR;
    return ::shutdown(socket.native(), how) == 0;
}

void resetAndClose(SocketHandle socket) {
    // Linger on with a zero time makes close drop unsent data and reset the connection instead of
    // closing it normally.
    const linger reset{1, 0};
    ::setsockopt(socket.native(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    closeSocket(socket);
}

bool openConnectedPair(SocketHandle& first, SocketHandle& second) {
    int ends[2] = {-1, -1};
    // A local (AF_UNIX) stream pair; on failure both outputs become invalid handles and errno says
    // why.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        first = second = {};
        return false;
    }
    first = SocketHandle(ends[0]);
    second = SocketHandle(ends[1]);
    return true;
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
    // EAGAIN and EWOULDBLOCK may or may not be equal on a given system, so both are tested.
    return error == EAGAIN || error == EWOULDBLOCK;
}

bool connectStillRunning(int error) {
    return error == EINPROGRESS;
}

bool connectionReset(int error) {
    return error == ECONNRESET;
}

int timedOutError() {
    return ETIMEDOUT;
}

namespace {

// "Connection refused" as the middle of a sentence; an all-capitals word stays as it is.
std::string lowerFirst(const char* text) {
    // A null text gives an empty string instead of building a string from a null pointer.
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
