// TCP sockets behind one seam: BSD sockets on POSIX, Winsock on Windows. The handle is a type of its own (an
// int descriptor on POSIX, a pointer-sized SOCKET on Windows), errors are the system's codes with a text of
// their own (the Windows C runtime has none for Winsock's).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#endif

namespace platform {

#ifdef _WIN32
using NativeSocket = SOCKET;
inline constexpr NativeSocket kNoNativeSocket = INVALID_SOCKET;
using SocketLength = int;
#else
using NativeSocket = int;
inline constexpr NativeSocket kNoNativeSocket = -1;
using SocketLength = socklen_t;
#endif

class SocketHandle {
public:
    SocketHandle() = default;
    explicit SocketHandle(NativeSocket native) : native_(native) {}
    [[nodiscard]] bool valid() const { return native_ != kNoNativeSocket; }
    [[nodiscard]] NativeSocket native() const { return native_; }
    friend bool operator==(SocketHandle, SocketHandle) = default;

private:
    NativeSocket native_ = kNoNativeSocket;
};

// Starts the socket library once per process (Winsock needs it); every function below calls it.
void initialiseSockets();

// A socket that child processes do not inherit; invalid on failure (lastSocketError says why).
[[nodiscard]] SocketHandle openSocket(int family, int type, int protocol);
[[nodiscard]] bool setNonBlocking(SocketHandle socket);
void closeSocket(SocketHandle socket);

// 0 when connected, else -1 (lastSocketError: connectStillRunning for a non-blocking connect under way).
[[nodiscard]] int connectSocket(SocketHandle socket, const sockaddr* address, SocketLength length);
// The socket's pending error (SO_ERROR) after a non-blocking connect; false when it cannot be read.
[[nodiscard]] bool pendingError(SocketHandle socket, int& error);

// Waits up to timeoutMs for events (POLLIN, POLLOUT) on one socket: >0 ready, 0 time-out, <0 error.
[[nodiscard]] int waitForSocket(SocketHandle socket, short events, int timeoutMs);
// One socket of a wait on several: an invalid socket is skipped (its revents stay 0).
struct SocketWait {
    SocketHandle socket;
    short events = 0;   // POLLIN, POLLOUT
    short revents = 0;  // what happened: POLLIN, POLLOUT, POLLHUP, POLLERR
};
// Waits up to timeoutMs (-1: no end) until one of the sockets is ready: >0 ready, 0 time-out, <0 error.
[[nodiscard]] int waitForSockets(SocketWait* entries, std::size_t count, int timeoutMs);

// Bytes sent or received, 0 when the peer closed (receive), -1 on error; never raises SIGPIPE.
[[nodiscard]] long sendSome(SocketHandle socket, const void* data, std::size_t size);
[[nodiscard]] long receiveSome(SocketHandle socket, void* data, std::size_t size);

// The listening side, on 127.0.0.1 only. The port is the listener's alone: on POSIX SO_REUSEADDR only lets a
// new listener take a port whose old connections wait out TIME_WAIT; on Windows that option would let another
// program take the port, so SO_EXCLUSIVEADDRUSE is set there instead.
// A socket listening on 127.0.0.1:port (0 picks a free port); invalid on failure (lastSocketError says why).
[[nodiscard]] SocketHandle listenOnLoopback(std::uint16_t port, int backlog);
// The port the socket is bound to; 0 when it cannot be read.
[[nodiscard]] std::uint16_t localPort(SocketHandle socket);
// A connection waiting on the listener, non-blocking and not inherited by child processes; invalid when
// none is waiting or it failed (lastSocketError says why).
[[nodiscard]] SocketHandle acceptConnection(SocketHandle listener);
// Makes the port refuse connections until listenAgain. Returns what is left of the listener: on POSIX the
// same socket, shut down (Linux then refuses) yet still bound, so no other program takes the port; on
// Windows nothing, as a listening socket there refuses only once it is closed.
[[nodiscard]] SocketHandle stopListening(SocketHandle listener);
// Listens on 127.0.0.1:port again and closes what stopListening left; invalid when the port cannot be had.
[[nodiscard]] SocketHandle listenAgain(SocketHandle stopped, std::uint16_t port, int backlog);

enum class ShutdownSide { receiving, sending, both };
// Ends one or both directions; a wait on the socket in another thread then sees the end.
bool shutdownSocket(SocketHandle socket, ShutdownSide side);
// Closes with a reset (RST) instead of the orderly end: the peer sees its exchange refused.
void resetAndClose(SocketHandle socket);

// Two sockets connected to each other, not inherited by child processes (a wake-up for a wait on sockets:
// Windows cannot wait on a pipe beside a socket). False on failure, both then invalid.
[[nodiscard]] bool openConnectedPair(SocketHandle& first, SocketHandle& second);

// The last socket error of this thread, and setting it (so a caller can report a cause it chose).
[[nodiscard]] int lastSocketError();
void setLastSocketError(int error);
[[nodiscard]] bool interruptedCall(int error);
[[nodiscard]] bool wouldBlock(int error);
[[nodiscard]] bool connectStillRunning(int error);
[[nodiscard]] bool connectionReset(int error);
[[nodiscard]] int timedOutError();
// The error as the middle of a sentence: "connection refused".
[[nodiscard]] std::string socketErrorText(int error);
// A getaddrinfo failure the same way: "name or service not known".
[[nodiscard]] std::string resolverErrorText(int code);

}  // namespace platform
