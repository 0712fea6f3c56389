/*
 * Turns SIGINT and SIGTERM into a call on a detached thread: the signals are blocked in the
 * caller, whose later threads inherit the mask, and only that thread takes them, through sigwait.
 */
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <thread>

#include "platform/interrupt_signals.h"

namespace platform {
namespace {

sigset_t interruptSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

}  // namespace

void callOnInterrupt(void (*onInterrupt)()) {
    const sigset_t set = interruptSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread([onInterrupt] {
        const sigset_t waited = interruptSignals();
        int signal = 0;
        // sigwait returns an error number rather than 0 when it fails, and the loop waits again.
        while (sigwait(&waited, &signal) != 0) {
        }
        onInterrupt();
    }).detach();
}

void endProcessNow(int exitCode) {
    ::_exit(exitCode);
}

}  // namespace platform
