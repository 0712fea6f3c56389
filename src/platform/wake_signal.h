// Wakes threads that wait on sockets: a connected pair of sockets whose reading end becomes readable when
// the signal is raised, and stays so until it is drained. A pipe would do on POSIX, but Windows cannot wait
// on a pipe beside a socket, so both use sockets.
#pragma once

#include <utility>

#include "platform/sockets.h"

namespace platform {

class WakeSignal {
public:
    WakeSignal() = default;
    ~WakeSignal() { close(); }
    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;
    WakeSignal(WakeSignal&& other) noexcept
        : reading_(std::exchange(other.reading_, {})), writing_(std::exchange(other.writing_, {})) {}
    WakeSignal& operator=(WakeSignal&& other) noexcept {
        if (this != &other) {
            close();
            reading_ = std::exchange(other.reading_, {});
            writing_ = std::exchange(other.writing_, {});
        }
        return *this;
    }

    // False when the pair cannot be made (lastSocketError says why).
    [[nodiscard]] bool open();
    // Only once no thread waits on it any more.
    void close();
    // From any thread: every wait on socket() for POLLIN ends, now and until drain().
    void raise();
    // Takes back what raise() sent, so the next wait blocks again.
    void drain();
    // The end to wait on, for POLLIN.
    [[nodiscard]] SocketHandle socket() const { return reading_; }

private:
    SocketHandle reading_;
    SocketHandle writing_;
};

}  // namespace platform
