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
