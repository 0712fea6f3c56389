// TCP sockets behind one seam: BSD sockets on POSIX, Winsock on Windows. The handle is a type of its own (an
// int descriptor on POSIX, a pointer-sized SOCKET on Windows), errors are the system's codes with a text of
// their own (the Windows C runtime has none for Winsock's).
#pragma once

#include <cstddef>
#include <string>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netdb.h>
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
// Bytes sent or received, 0 when the peer closed (receive), -1 on error; never raises SIGPIPE.
[[nodiscard]] long sendSome(SocketHandle socket, const void* data, std::size_t size);
[[nodiscard]] long receiveSome(SocketHandle socket, void* data, std::size_t size);

// The last socket error of this thread, and setting it (so a caller can report a cause it chose).
[[nodiscard]] int lastSocketError();
void setLastSocketError(int error);
[[nodiscard]] bool interruptedCall(int error);
[[nodiscard]] bool wouldBlock(int error);
[[nodiscard]] bool connectStillRunning(int error);
[[nodiscard]] int timedOutError();
// The error as the middle of a sentence: "connection refused".
[[nodiscard]] std::string socketErrorText(int error);
// A getaddrinfo failure the same way: "name or service not known".
[[nodiscard]] std::string resolverErrorText(int code);

}  // namespace platform
