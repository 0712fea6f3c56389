#include <winsock2.h>
#include <ws2tcpip.h>

#include <climits>
#include <mutex>

#include "platform/sockets.h"

namespace platform {

void initialiseSockets() {
    // Process-wide by Winsock's own rule; the flag only orders the call.
    static std::once_flag started;
    std::call_once(started, [] {
        WSADATA data{};
        (void)::WSAStartup(MAKEWORD(2, 2), &data);
    });
}

SocketHandle openSocket(int family, int type, int protocol) {
    initialiseSockets();
    return SocketHandle(
        ::WSASocketW(family, type, protocol, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT));
}

bool setNonBlocking(SocketHandle socket) {
    u_long on = 1;
    return ::ioctlsocket(socket.native(), FIONBIO, &on) == 0;
}

void closeSocket(SocketHandle socket) {
    if (socket.valid()) ::closesocket(socket.native());
}

int connectSocket(SocketHandle socket, const sockaddr* address, SocketLength length) {
    return ::connect(socket.native(), address, length) == 0 ? 0 : -1;
}

bool pendingError(SocketHandle socket, int& error) {
    int length = sizeof error;
    return ::getsockopt(socket.native(), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) == 0;
}

int waitForSocket(SocketHandle socket, short events, int timeoutMs) {
    WSAPOLLFD entry{socket.native(), events, 0};
    // A refused connect shows as an error event: ready all the same, and SO_ERROR says which.
    return ::WSAPoll(&entry, 1, timeoutMs);
}

int waitForSockets(SocketWait* entries, std::size_t count, int timeoutMs) {
    constexpr std::size_t kMost = 16;  // the servers here wait on three at most
    if (count > kMost) {
        ::WSASetLastError(WSAEINVAL);
        return -1;
    }
    // WSAPoll's rule for skipped entries (a negative descriptor) does not fit SOCKET, which is unsigned:
    // only the valid sockets are passed.
    WSAPOLLFD native[kMost];
    std::size_t indexOf[kMost];
    ULONG used = 0;
    for (std::size_t i = 0; i < count; ++i) {
        entries[i].revents = 0;
        if (!entries[i].socket.valid()) continue;
        native[used] = {entries[i].socket.native(), entries[i].events, 0};
        indexOf[used++] = i;
    }
    if (used == 0) {
        // WSAPoll refuses an empty set; nothing can become ready, so the wait is the time-out alone.
        ::Sleep(timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs));
        return 0;
    }
    const int ready = ::WSAPoll(native, used, timeoutMs);
    if (ready > 0)
        for (ULONG k = 0; k < used; ++k) entries[indexOf[k]].revents = native[k].revents;
    return ready == SOCKET_ERROR ? -1 : ready;
}

long sendSome(SocketHandle socket, const void* data, std::size_t size) {
    const int chunk = size > INT_MAX ? INT_MAX : static_cast<int>(size);
    const int sent = ::send(socket.native(), static_cast<const char*>(data), chunk, 0);
    return sent == SOCKET_ERROR ? -1 : sent;
}

long receiveSome(SocketHandle socket, void* data, std::size_t size) {
    const int chunk = size > INT_MAX ? INT_MAX : static_cast<int>(size);
    const int got = ::recv(socket.native(), static_cast<char*>(data), chunk, 0);
    return got == SOCKET_ERROR ? -1 : got;
}

namespace {

// Child processes must not inherit a socket: a started program would otherwise hold a connection open.
void keepFromChildren(SocketHandle socket) {
    ::SetHandleInformation(reinterpret_cast<HANDLE>(socket.native()), HANDLE_FLAG_INHERIT, 0);
}

sockaddr_in loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

}  // namespace

SocketHandle listenOnLoopback(std::uint16_t port, int backlog) {
    const SocketHandle socket = openSocket(AF_INET, SOCK_STREAM, 0);
    if (!socket.valid()) return {};
    // SO_REUSEADDR would let another program bind the port while it is in use; this keeps it ours.
    const BOOL yes = TRUE;
    ::setsockopt(socket.native(), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes),
                 sizeof yes);
    const sockaddr_in address = loopback(port);
    if (::bind(socket.native(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(socket.native(), backlog) != 0) {
        const int error = ::WSAGetLastError();
        closeSocket(socket);
        ::WSASetLastError(error);
        return {};
    }
    return socket;
}

SocketHandle acceptConnection(SocketHandle listener) {
    const SocketHandle connection(::accept(listener.native(), nullptr, nullptr));
    if (!connection.valid()) return {};
    keepFromChildren(connection);
    if (!setNonBlocking(connection)) {
        const int error = ::WSAGetLastError();
        closeSocket(connection);
        ::WSASetLastError(error);
        return {};
    }
    return connection;
}

SocketHandle stopListening(SocketHandle listener) {
    // Windows keeps accepting on a listening socket whose receiving side is shut down: only closing it makes
    // the port refuse. The port is free meanwhile; listenAgain binds it anew.
    closeSocket(listener);
    return {};
}

SocketHandle listenAgain(SocketHandle stopped, std::uint16_t port, int backlog) {
    closeSocket(stopped);
    return listenOnLoopback(port, backlog);
}

bool shutdownSocket(SocketHandle socket, ShutdownSide side) {
    const int how = side == ShutdownSide::receiving ? SD_RECEIVE
                    : side == ShutdownSide::sending ? SD_SEND
                                                    : SD_BOTH;
    return ::shutdown(socket.native(), how) == 0;
}

void resetAndClose(SocketHandle socket) {
    const linger reset{1, 0};
    ::setsockopt(socket.native(), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&reset), sizeof reset);
    closeSocket(socket);
}

bool openConnectedPair(SocketHandle& first, SocketHandle& second) {
    // No socketpair on Windows: a listener on a free loopback port takes one connection and is closed.
    first = second = {};
    const SocketHandle listener = listenOnLoopback(0, 1);
    const sockaddr_in address = loopback(localPort(listener));
    SocketHandle client = openSocket(AF_INET, SOCK_STREAM, 0);
    SocketHandle server;
    if (listener.valid() && client.valid() &&
        ::connect(client.native(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        server = SocketHandle(::accept(listener.native(), nullptr, nullptr));
        // Another local program could have connected first: the pair is only ours when the accepted
        // peer is our client.
        sockaddr_in clientAddress{}, peerAddress{};
        int clientLength = sizeof clientAddress, peerLength = sizeof peerAddress;
        if (server.valid() &&
            (::getsockname(client.native(), reinterpret_cast<sockaddr*>(&clientAddress), &clientLength) !=
                 0 ||
             ::getpeername(server.native(), reinterpret_cast<sockaddr*>(&peerAddress), &peerLength) != 0 ||
             clientAddress.sin_port != peerAddress.sin_port)) {
            closeSocket(server);
            server = {};
        }
    }
    const int error = ::WSAGetLastError();
    closeSocket(listener);
    if (!server.valid()) {
        closeSocket(client);
        ::WSASetLastError(error != 0 ? error : WSAECONNREFUSED);
        return false;
    }
    keepFromChildren(server);
    first = client;
    second = server;
    return true;
}

int lastSocketError() {
    return ::WSAGetLastError();
}

void setLastSocketError(int error) {
    ::WSASetLastError(error);
}

bool interruptedCall(int error) {
    return error == WSAEINTR;
}

bool wouldBlock(int error) {
    return error == WSAEWOULDBLOCK;
}

bool connectStillRunning(int error) {
    return error == WSAEWOULDBLOCK || error == WSAEINPROGRESS;
}

bool connectionReset(int error) {
    return error == WSAECONNRESET;
}

int timedOutError() {
    return WSAETIMEDOUT;
}

std::string socketErrorText(int error) {
    // The C runtime's strerror knows no Winsock codes; the system's message table does.
    char text[256] = {};
    const DWORD length = ::FormatMessageA(
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, static_cast<DWORD>(error),
        MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT), text, sizeof text, nullptr);
    std::string out(text, length);
    while (!out.empty() &&
           (out.back() == '\n' || out.back() == '\r' || out.back() == '.' || out.back() == ' '))
        out.pop_back();
    if (out.empty()) return "socket error " + std::to_string(error);
    if (out[0] >= 'A' && out[0] <= 'Z' && (out.size() < 2 || !(out[1] >= 'A' && out[1] <= 'Z')))
        out[0] = static_cast<char>(out[0] - 'A' + 'a');
    return out;
}

std::string resolverErrorText(int code) {
    // getaddrinfo's codes are Winsock errors (WSAHOST_NOT_FOUND, ...).
    return socketErrorText(code);
}

}  // namespace platform
