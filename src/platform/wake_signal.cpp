#include "platform/wake_signal.h"

namespace platform {

bool WakeSignal::open() {
    close();
    if (!openConnectedPair(reading_, writing_)) return false;
    // Neither end may block: a raise whose byte finds the buffer full has nothing left to do (the reading
    // end is readable already), and a drain ends when nothing is left.
    if (setNonBlocking(reading_) && setNonBlocking(writing_)) return true;
    const int error = lastSocketError();
    close();
    setLastSocketError(error);
    return false;
}

void WakeSignal::close() {
    closeSocket(reading_);
    closeSocket(writing_);
    reading_ = writing_ = {};
}

void WakeSignal::raise() {
    const char byte = 1;
    long sent = 0;
    do {
        sent = sendSome(writing_, &byte, 1);
    } while (sent < 0 && interruptedCall(lastSocketError()));
}

void WakeSignal::drain() {
    char sink[64];
    for (;;) {
        const long got = receiveSome(reading_, sink, sizeof sink);
        if (got > 0) continue;
        if (got < 0 && interruptedCall(lastSocketError())) continue;
        return;
    }
}

}  // namespace platform
