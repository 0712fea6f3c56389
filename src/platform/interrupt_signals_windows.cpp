#include <windows.h>

#include <stdlib.h>

#include <atomic>

#include "platform/interrupt_signals.h"

namespace platform {
namespace {

std::atomic<void (*)()>& reaction() {
    static std::atomic<void (*)()> registered{nullptr};
    return registered;
}

// The system calls this on a thread it starts for the event; the reaction ends the process from there.
BOOL WINAPI onConsoleEvent(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            if (auto* react = reaction().exchange(nullptr)) react();
            return TRUE;
        default:
            return FALSE;
    }
}

}  // namespace

void callOnInterrupt(void (*onInterrupt)()) {
    reaction().store(onInterrupt);
    ::SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

void endProcessNow(int exitCode) {
    ::_exit(exitCode);
}

}  // namespace platform
