// What both systems' sockets share: the same calls, with the length type sockets.h names for each.
#include "platform/sockets.h"

namespace platform {

std::uint16_t localPort(SocketHandle socket) {
    sockaddr_storage address{};
    SocketLength length = sizeof address;
    if (::getsockname(socket.native(), reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
    if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    return 0;
}

}  // namespace platform
